#pragma once
// The arm behind the arm library's stand-in. The library asks it for its state
// and tells it what the caller asked for; whoever installs one (tests, the demo,
// through veskControl_SetArm) decides how it behaves. Calls come from the
// library's callers' threads, one at a time except ConfigArm, which may run
// while other calls are made.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vendorlibs/vesk/vesk.h"

struct sVeskArmInfo {
    uint32_t dwFirstWord = 0;
    uint32_t dwBoardType = 0;
    uint32_t dwSerialNumber = 0;
    uint32_t dwCounters = 6;  // axes, one counter each
    uint32_t dwProbes = 0;
    std::array<double, kVeskMaxProbes> dDiameters{};
    std::array<uint32_t, kVeskProbeTypeSlots> dwProbeTypes{};
};

inline constexpr int kVeskMaxAxes = 8;
inline constexpr int kVeskMaxReadings = 8;

// What the arm reads at one moment.
struct sVeskSample {
    uint32_t dwButtons = 0;  // bits 0-2: buttons 0-2 pressed
    std::array<double, kVeskPointValues> dPoint{};
    std::array<double, kVeskExtraValues> dExtra{};
    double dTemperature = 0;  // °C
    // Counts per axis and reading; a live read uses reading 0.
    std::array<std::array<int32_t, kVeskMaxReadings>, kVeskMaxAxes> lCounts{};
    bool bOverLimit = false;  // an encoder is beyond its range
};

class IVeskArm {
public:
    virtual ~IVeskArm() = default;
    virtual int32_t Connect() = 0;  // 0 or a result code
    virtual void Disconnect() = 0;
    virtual int32_t ResetDisplayed(int32_t request) = 0;
    virtual int32_t SelectProbe(int32_t index) = 0;
    virtual int32_t ProbeIndex() = 0;
    virtual int32_t ProbeType() = 0;  // the library's probe type
    virtual double ProbeDiameter() = 0;
    virtual int32_t NewProbe() = 0;
    virtual sVeskArmInfo Info() = 0;
    virtual sVeskSample Sample() = 0;
    virtual void Sound(int32_t frequency, int32_t durationMs) = 0;
    virtual void MouseMode(int32_t on, bool extended) = 0;
    virtual int32_t ConfigArm() = 0;  // may block until the operator closes it
    virtual int32_t VideoSerialNumber() = 0;
    virtual std::array<double, 2> CameraInfo() = 0;  // x video size, video probe value
    // The video points measured since the last call, three values each.
    virtual std::vector<std::array<double, 3>> TakeVideoPoints() = 0;
    virtual int32_t VertexId() = 0;
    virtual std::u16string SpecsHeader() = 0;
};
