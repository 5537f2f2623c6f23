/*
 * Builds, joins and inverts rigid frames and converts them to and from the 12-value exchange form.
 * The matrix columns are the frame's axes, and the exchange form stores one axis after another, so
 * element 5 is rotation(2, 1), the Z component of the Y axis.
 */
#include "vendorlibs/kinematics/base/frame.h"

#include <Eigen/Geometry>

namespace kinematics {

Frame Frame::FromXyzRxRyRz(double x, double y, double z, double rxDeg, double ryDeg, double rzDeg)
{
    const double toRad = EIGEN_PI / 180.0;
    Frame frame;
    // The rightmost factor acts first, which gives rx, ry, rz about fixed axes. With rx = rz = 90,
    // unit Y ends on Z; the reverse order would put it on -X.
    frame.rotation = (Eigen::AngleAxisd(rzDeg * toRad, Eigen::Vector3d::UnitZ()) *
                      Eigen::AngleAxisd(ryDeg * toRad, Eigen::Vector3d::UnitY()) *
                      Eigen::AngleAxisd(rxDeg * toRad, Eigen::Vector3d::UnitX()))
                         .toRotationMatrix();
    frame.translation = Eigen::Vector3d(x, y, z);
    return frame;
}

Frame Frame::FromExchange(std::span<const double, 12> values)
{
    Frame frame;
    for (int axis = 0; axis < 3; ++axis)
        for (int row = 0; row < 3; ++row)
            frame.rotation(row, axis) = values[static_cast<size_t>(3 * axis + row)];
    frame.translation = Eigen::Vector3d(values[9], values[10], values[11]);
    return frame;
}

std::array<double, 9> Frame::AxesRowByRow() const
{
    std::array<double, 9> axes{};
    for (int axis = 0; axis < 3; ++axis)
        for (int row = 0; row < 3; ++row) axes[static_cast<size_t>(3 * axis + row)] = rotation(row, axis);
    return axes;
}

std::array<double, 12> Frame::ToExchange() const
{
    std::array<double, 12> values{};
    const std::array<double, 9> axes = AxesRowByRow();
    std::copy(axes.begin(), axes.end(), values.begin());
    values[9] = translation.x();
    values[10] = translation.y();
    values[11] = translation.z();
    return values;
}

Frame Frame::operator*(const Frame& child) const
{
    Frame result;
    result.rotation = rotation * child.rotation;
    result.translation = rotation * child.translation + translation;
    return result;
}

Frame Frame::Inverse() const
{
    Frame result;
    // The transpose equals the inverse only while the rotation is orthonormal, which FromExchange
    // does not check.
    result.rotation = rotation.transpose();
    result.translation = -(result.rotation * translation);
    return result;
}

}  // namespace kinematics
