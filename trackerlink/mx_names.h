#pragma once
// The steps of the link's initialisation state machine, the measurement profiles
// and the profiles each probe kind allows, with the names the tracker widget shows.

#include <cstdint>
#include <span>
#include <string>

enum eMXStep : int32_t {
    MX_STEP_UNKNOWN = 0,
    MX_STEP_ERROR = 1,
    MX_STEP_READY = 2,
    MX_STEP_INITIALIZING = 3,
    MX_STEP_WAITING = 4,
    MX_STEP_CONFIGURING = 5,
    MX_STEP_PROBE_CHANGED = 6,
    MX_STEP_EXIT_THREAD = 7,
};

// Probe kinds the tracker reports (the fourth value of the probe information).
enum eMXProbeKind : int32_t {
    MX_PROBE_NONE = 0,
    MX_PROBE_REFLECTOR = 1,
    MX_PROBE_WAND = 2,
    MX_PROBE_MAST = 4,
    MX_PROBE_MAST_5 = 5,
};

inline constexpr int32_t kMXLastProfile = 7;

// "Unknown", "Error", "Ready", ...; empty for a value outside 0..7.
std::string MXStepName(int32_t step);
// "Unknown", "Reflector stationary", ...; empty for a value outside 0..7.
std::string MXMeasurementProfileName(int32_t profile);
// The profiles allowed for a probe kind, its default first; empty for kinds 0, 3
// and unknown kinds.
std::span<const int32_t> MXAllowedProfiles(int32_t probeKind);
