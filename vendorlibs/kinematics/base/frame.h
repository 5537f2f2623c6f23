#pragma once
// A rigid frame: a rotation and a translation (millimetres). A frame maps points of
// its own coordinates into the coordinates of its parent: p_parent = R p + t.
//
// Exchange form (12 doubles, also the 96-byte solver outputs): elements 0-2 are the
// frame's X axis, 3-5 its Y axis, 6-8 its Z axis, each in the parent's coordinates
// (so 6-8 is the probe direction I, J, K of a probe frame), then 9-11 its origin.

#include <array>
#include <span>

#include <Eigen/Core>

namespace kinematics {

struct Frame {
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
    Eigen::Vector3d translation = Eigen::Vector3d::Zero();

    static Frame Identity() { return Frame{}; }
    // Translation x, y, z (mm) and the fixed-axis rotations rx, then ry, then rz (degrees).
    static Frame FromXyzRxRyRz(double x, double y, double z, double rxDeg, double ryDeg, double rzDeg);
    static Frame FromExchange(std::span<const double, 12> values);

    std::array<double, 12> ToExchange() const;
    // The 3 x 3 part of the exchange form (the axes) and the origin.
    std::array<double, 9> AxesRowByRow() const;

    Frame operator*(const Frame& child) const;
    Eigen::Vector3d operator*(const Eigen::Vector3d& point) const { return rotation * point + translation; }
    Frame Inverse() const;
};

}  // namespace kinematics
