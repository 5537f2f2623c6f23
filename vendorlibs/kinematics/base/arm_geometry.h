#pragma once
// The arm's geometry as a value: one Denavit-Hartenberg link per axis (standard
// convention: rotation theta about z, offset d along z, length a along x, twist
// alpha about x), the encoder resolution and counting direction of each axis, its
// joint limits, the frame of the arm's base in the measuring frame and the frame of
// the probe mount on the last link. geometry_vars.h reads and writes it as the
// arm component's parameters.

#include <cstdint>
#include <vector>

#include "vendorlibs/kinematics/base/frame.h"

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

}  // namespace kinematics
