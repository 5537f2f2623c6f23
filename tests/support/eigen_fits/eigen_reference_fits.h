#pragma once
// Independent reference fits for the tests and the benchmark, built on Eigen's
// SVD: the principal axes of the centred points give lines and planes; circles
// and spheres start from the algebraic (linear) fit and are refined to the
// geometric least-squares fit with Gauss-Newton steps solved by SVD; a round
// slot is fitted the same way to the distances to its outline; a rigid
// alignment of two point sets is the least-squares one (Umeyama). The heavy
// Eigen templates are instantiated once, in eigen_reference_fits.cpp.

#include <span>

#include <Eigen/Core>

#include "references/geometry/geometry_types.h"

namespace eigenref {

struct Line {
    Eigen::Vector3d point;      // centroid
    Eigen::Vector3d direction;  // unit
};

struct Plane {
    Eigen::Vector3d point;   // centroid
    Eigen::Vector3d normal;  // unit
};

struct Circle {
    Eigen::Vector3d centre;
    Eigen::Vector3d normal;
    double radius = 0.0;
};

struct Sphere {
    Eigen::Vector3d centre;
    double radius = 0.0;
};

struct RoundSlot {
    Eigen::Vector3d centre;     // midpoint of the two end-arc centres
    Eigen::Vector3d direction;  // unit, along the slot
    Eigen::Vector3d normal;     // of the slot's plane
    double length = 0.0;        // distance between the end-arc centres
    double radius = 0.0;        // half width
};

inline Eigen::Vector3d ToEigen(const sGeoPoint& p)
{
    return {p.x, p.y, p.z};
}

Line FitLine(std::span<const sGeoPoint> points);
Plane FitPlane(std::span<const sGeoPoint> points);
Sphere FitSphere(std::span<const sGeoPoint> points);
// The plane of the points, then the circle of their projections into it.
Circle FitCircle(std::span<const sGeoPoint> points);
// The plane of the points, then the obround of their projections into it.
RoundSlot FitRoundSlot(std::span<const sGeoPoint> points);
// The rigid motion (4 x 4, homogeneous) that carries `from` onto `to` in the
// least-squares sense.
Eigen::Matrix4d AlignRigid(std::span<const sGeoPoint> from, std::span<const sGeoPoint> to);

}  // namespace eigenref
