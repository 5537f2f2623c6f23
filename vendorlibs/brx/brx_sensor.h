#pragma once
// IBrXSensor: the sensor behind the scanner kit. The kit keeps no sensor state of
// its own: every answer, setting and measurement comes from here, and the kit
// only adds its error texts and the acquisition bookkeeping. The sensor link is
// in process; the kit never opens a network connection.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vendorlibs/brx/brx_kit_records.h"

namespace brxkit {

// One calibrated scan mode of a sensor.
struct sBrXMode {
    bool bCalibrated = true;
    std::string sName;
    // Width, pitch, points per line, lines per second, angle, minimum free latch frequency.
    double dParameters[kModeParameterCount] = {};
    int32_t iHighDefinition = 1;
    BRXSCANPM CalculatedParameters{};
};

struct sBrXSensitivity {
    bool bCalibrated = true;
    std::string sName;
};

// What a sensor says about itself.
struct sBrXSensorDescription {
    int32_t iType = 12;
    std::string sVersion;     // the kit library's version
    std::string sSysVersion;  // the sensor system's version
    int32_t iSysFunction = 0;
    double dZBaseOffset = 0, dZOffset = 0, dZNear = 0, dZFar = 0;
    double dMaxKeyStone[4] = {};
    double dKeyStone[4] = {};
    int32_t iKeyStoneMode = 0;
    int32_t iUseKeyStone = 0;
    std::vector<sBrXMode> modes;
    std::vector<sBrXSensitivity> sensitivities;
    int32_t iMaxParameters = 5;
    uint32_t dwFilterTypes = 2;
    std::string sErrorText1 = "Sensor error";
    std::string sErrorText2 = "See the sensor's log";
    int32_t iSensorErrorCode = 0;
};

class IBrXSensor {
public:
    virtual ~IBrXSensor() = default;
    // The answer chosen for the next kit call of this name (0: the call runs).
    virtual int32_t InjectedCode(std::string_view call) = 0;
    // 0 when the sensor took the connection, kCodeNotReady while it starts.
    virtual int32_t Connect(const std::string& address, uint16_t port, bool powerOn) = 0;
    virtual void Release() = 0;
    virtual bool IsConnected() const = 0;
    virtual void SetPower(bool on) = 0;
    virtual const sBrXSensorDescription& Description() const = 0;
    // Settings by name; a setting never set reads 0.
    virtual int32_t Setting(std::string_view name) const = 0;
    virtual void SetSetting(std::string_view name, int32_t value) = 0;
    virtual void SetRealSetting(std::string_view name, double value) = 0;
    // Acquisition: the latches the trigger source gave since the start.
    virtual void StartAcquisition() = 0;
    virtual void EndAcquisition() = 0;
    virtual int32_t LatchesSeen() const = 0;
    // A latch matrix as the kit received it (rotation transposed, then translation).
    virtual void LatchAdded(int32_t latch, const double* matrix) = 0;
    // Measures the stripe of latch `latch` (its first) from the sensor pose the kit
    // has for that latch (rotation row by row, then translation); fills `count` points.
    virtual void MeasureStripe(int32_t latch, const double* pose, BRXSCANPT* points, uint32_t count) = 0;
    virtual void ReadLocalData(uint8_t* buffer, std::size_t size) const = 0;
    virtual void WriteLocalData(const uint8_t* buffer, std::size_t size) = 0;
};

}  // namespace brxkit
