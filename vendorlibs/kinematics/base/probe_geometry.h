#pragma once
// A probe's geometry as a value: its sensor type, the frame of its tip or sensor on
// the flange, its ball or beam diameter, its expansion coefficient and its values by
// index. geometry_vars.h reads it from the probe's parameters.

#include <cstdint>
#include <vector>

#include "vendorlibs/kinematics/base/frame.h"

namespace kinematics {

inline constexpr uint8_t kMaxSensorType = 7;
inline constexpr uint32_t kFirstProbeValueIndex = 6;

struct ProbeGeometry {
    uint8_t sensorType = 0;
    Frame mount;                        // the probe frame (tip or sensor) in the flange frame
    double diameter = 0.0;              // ball or beam diameter, mm
    double expansionCoefficient = 0.0;  // per kelvin
    std::vector<double> values;         // GetValue(kFirstProbeValueIndex + i)
};

// Sensor types 0 (ball) and 2 (touch-trigger) touch the part; 3 to 7 are laser scanners.
inline bool IsContactSensor(uint8_t sensorType)
{
    return sensorType == 0 || sensorType == 2;
}
inline bool IsScannerSensor(uint8_t sensorType)
{
    return sensorType >= 3 && sensorType <= kMaxSensorType;
}

}  // namespace kinematics
