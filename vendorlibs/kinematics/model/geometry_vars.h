#pragma once
// The geometry values read from and written to vars blocks: the arm's geometry from
// the arm component, a probe's geometry and common data from its parameters.
//
// Parameters of the arm component (a vars block; lengths in mm, angles in degrees):
//   AxisCount                   0 to 8
//   Base.X Base.Y Base.Z Base.RX Base.RY Base.RZ          optional, 0
//   Flange.X ... Flange.RZ                                optional, 0
//   Axis<n>.A  Axis<n>.Alpha  Axis<n>.D  Axis<n>.Theta    the link of axis n (1-based)
//   Axis<n>.Encoder             optional, 0: the axis's encoder counts lines (sub-type 0
//                               boards); 1: it reports an absolute raw angle (the ZT
//                               boards, sub-types 1 and 2)
//   Axis<n>.Resolution          encoder 0: lines per turn, 1 to 16383 (4 counts a line);
//                               encoder 1: counts per turn, 1 to 2^29 (ZT boards: 2^29)
//   Axis<n>.Direction           1 or -1, optional, 1
//   Axis<n>.LowerLimit  Axis<n>.UpperLimit   optional; both 0 = no limit
// A profile component may carry any of these keys; they replace the arm's values
// while its assembly is selected.
//
// Parameters of a probe (a vars block: the probe component, a probe template file or
// the probe's memory; lengths in mm, angles in degrees):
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

#include "vendorlibs/kinematics/base/arm_geometry.h"
#include "vendorlibs/kinematics/base/frame.h"
#include "vendorlibs/kinematics/base/probe_geometry.h"
#include "vendorlibs/kinematics/model/records.h"
#include "vendorlibs/kinematics/model/vars_block.h"
#include "vendorlibs/kinematics/result.h"

namespace kinematics {

// kInvalidSpecs with the reason (naming the key) when a parameter is missing or
// out of range.
ResultCode ArmGeometryFromVars(const VarsBlock& vars, ArmGeometry& geometry, std::string& error);
// The vars block of a geometry (written by the specs tools and tests).
VarsBlock ArmGeometryToVars(const ArmGeometry& geometry);

// Reads "<prefix>.X" ... "<prefix>.RZ" (optional, 0).
Frame FrameFromVars(VarsReader& reader, const std::string& prefix);
void FrameToVars(const Frame& frame, const std::string& prefix, VarsBlock& vars);

// kInvalidSpecs with the reason when a key is missing or out of range.
ResultCode ProbeGeometryFromVars(const VarsBlock& vars, ProbeGeometry& geometry, std::string& error);
// The common data of the probe (valid, version 1). Texts are cut to their fields.
sProbeCommonData ProbeCommonDataFromVars(const VarsBlock& vars);
// The calculation engine of a probe component of that sensor type.
uint32_t EngineOfSensorType(uint8_t sensorType);

}  // namespace kinematics
