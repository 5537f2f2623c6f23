#pragma once
// The arm's geometry as a value: one Denavit-Hartenberg link per axis (standard
// convention: rotation theta about z, offset d along z, length a along x, twist
// alpha about x), the encoder resolution and counting direction of each axis, its
// joint limits, the frame of the arm's base in the measuring frame and the frame of
// the probe mount on the last link.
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

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vendorlibs/kinematics/model/vars_block.h"
#include "vendorlibs/kinematics/result.h"
#include "vendorlibs/kinematics/solve/frame.h"

namespace kinematics {

inline constexpr uint32_t kMaxAxes = 8;
inline constexpr uint32_t kMaxEncoderResolution = 16383;       // lines per turn of a line-counting encoder
inline constexpr uint32_t kZtEncoderCountsPerTurn = 1u << 29;  // raw angle of a ZT encoder

// The kinds of encoder the arm link decodes.
enum class EncoderKind : uint32_t {
    Lines = 0,     // sub-type 0 boards: a position count, 4 counts a line
    RawAngle = 1,  // ZT boards (sub-types 1 and 2): an absolute raw angle
};

struct AxisGeometry {
    double a = 0.0;               // mm
    double alphaDeg = 0.0;        // link twist
    double d = 0.0;               // mm
    double thetaOffsetDeg = 0.0;  // added to the joint angle
    EncoderKind encoder = EncoderKind::Lines;
    uint32_t resolution = 0;  // lines per turn (Lines) or counts per turn (RawAngle)
    int direction = 1;        // +1 or -1
    double lowerLimit = 0.0;  // degrees
    double upperLimit = 0.0;  // degrees

    // Joint angle in degrees for an encoder count, and back.
    double CountsToDegrees(double counts) const
    {
        return encoder == EncoderKind::RawAngle ? direction * counts * 360.0 / resolution
                                                : direction * counts * 90.0 / resolution;
    }
    double DegreesToCounts(double degrees) const
    {
        return encoder == EncoderKind::RawAngle ? direction * degrees * resolution / 360.0
                                                : direction * degrees * resolution / 90.0;
    }
};

struct ArmGeometry {
    std::vector<AxisGeometry> axes;
    Frame base;    // the arm's base in the measuring frame
    Frame flange;  // the probe mount in the frame of the last link
};

// kInvalidSpecs with the reason (naming the key) when a parameter is missing or
// out of range.
ResultCode ArmGeometryFromVars(const VarsBlock& vars, ArmGeometry& geometry, std::string& error);
// The vars block of a geometry (written by the specs tools and tests).
VarsBlock ArmGeometryToVars(const ArmGeometry& geometry);

// Reads "<prefix>.X" ... "<prefix>.RZ" (optional, 0).
Frame FrameFromVars(VarsReader& reader, const std::string& prefix);
void FrameToVars(const Frame& frame, const std::string& prefix, VarsBlock& vars);

}  // namespace kinematics
