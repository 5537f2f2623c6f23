#pragma once
// A probe's geometry and identity as values, read from the probe's parameters (a
// vars block: the probe component, a probe template file or the probe's memory).
//
// Keys (lengths in mm, angles in degrees):
//   SensorType             0 ball, 1 non-contact, 2 touch-trigger, 3 to 7 laser scanners
//   Description            the probe description (at most 31 bytes are kept)
//   EventManagement  ProbeManagement  NumberOfReadings (1 to 8)  DelayBetweenReadings
//   PLOC  PCOD  SerialNumber  HardwareVersion  FirmwareVersion  Flags    optional
//   ExpansionCoefficient   per kelvin, optional (0: no temperature compensation)
//   contact probes (0, 2): Dx  Dy (optional, 0)  Dz  Diameter  - the ball centre in
//                          the flange frame and the ball diameter
//   non-contact (1):       Dz  B1RX B2RX B1MX B2MX B1MY B2MY B1MZ B2MZ B1RY B2RY B1RZ
//                          B2RZ (optional, 0)  BDiameter
//   scanners (3 to 7):     Dx Dy Dz (the sensor origin), RX RY RZ (optional, 0)
//
// GetValue indices: contact 6 Dx, 7 Dy, 8 Dz, 9 Diameter; non-contact 6 Dz, 7 to 18
// the beam values in the order above, 19 BDiameter; scanners 6 Dx, 7 Dy, 8 Dz,
// 9 RX, 10 RY, 11 RZ.

#include <cstdint>
#include <string>
#include <vector>

#include "vendorlibs/kinematics/model/records.h"
#include "vendorlibs/kinematics/model/vars_block.h"
#include "vendorlibs/kinematics/result.h"
#include "vendorlibs/kinematics/solve/frame.h"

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

bool IsContactSensor(uint8_t sensorType);
bool IsScannerSensor(uint8_t sensorType);
// The calculation engine of a probe component of that sensor type.
uint32_t EngineOfSensorType(uint8_t sensorType);

// kInvalidSpecs with the reason when a key is missing or out of range.
ResultCode ProbeGeometryFromVars(const VarsBlock& vars, ProbeGeometry& geometry, std::string& error);
// The common data of the probe (valid, version 1). Texts are cut to their fields.
sProbeCommonData ProbeCommonDataFromVars(const VarsBlock& vars);

}  // namespace kinematics
