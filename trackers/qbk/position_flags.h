#pragma once
// What one main-loop cycle makes of a dequeued tracker measurement: its position
// flags for the current probe type and the button press that asks for a
// stationary measurement.

#include <array>
#include <cstdint>

#include "trackers/qbk/measurement_record.h"

// Probe types of the tracker's targets.
inline constexpr int32_t kProbeTypeReflector = 20;
inline constexpr int32_t kProbeType6DoF = 21;
inline constexpr int32_t kProbeType6DoFOther = 23;
inline constexpr int32_t kProbeTypeTrackerScanner = 24;

// Bits 0 (valid) and 1 for a measurement, not a read-out, of the kind the probe
// measures: a reflector positions (Type 0, 2), a six-degree-of-freedom probe poses
// (Type 1, 3); 0 otherwise.
uint32_t MeasurementPositionFlags(int32_t probeType, const sQBKMeasurementRecord& record);

// Whether a position of this probe type may stay valid after the cycle; other types
// have the valid bit cleared.
bool ProbeTypeKeepsValidBit(int32_t probeType);

// Button A or B set now and clear in the previous cycle.
bool IsButtonPress(const std::array<uint8_t, 4>& buttons, const std::array<uint8_t, 4>& previous);
