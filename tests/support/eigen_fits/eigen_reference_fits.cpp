#include "tests/support/eigen_fits/eigen_reference_fits.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Dense>
#include <Eigen/Geometry>

namespace eigenref {

namespace {

Eigen::MatrixX3d ToMatrix(std::span<const sGeoPoint> points)
{
    Eigen::MatrixX3d m(static_cast<Eigen::Index>(points.size()), 3);
    for (Eigen::Index i = 0; i < m.rows(); ++i) m.row(i) = ToEigen(points[static_cast<std::size_t>(i)]);
    return m;
}

// Right singular vectors of the centred points, largest singular value first.
// Every fit here uses the SVD of the same matrix type: each type's SVD takes long
// to compile.
Eigen::Matrix3d PrincipalAxes(const Eigen::MatrixXd& centred)
{
    Eigen::BDCSVD<Eigen::MatrixXd> svd(centred, Eigen::ComputeFullV);
    return svd.matrixV();
}

// Geometric fit of a circle or sphere in `dims` dimensions to the rows of m.
template <int Dims>
void FitRound(const Eigen::Matrix<double, Eigen::Dynamic, Dims>& m, Eigen::Matrix<double, Dims, 1>& centre,
              double& radius)
{
    using Vec = Eigen::Matrix<double, Dims, 1>;
    const Eigen::Index n = m.rows();
    // Algebraic fit: |p|² = 2 c·p + k, with k = r² - |c|².
    Eigen::MatrixXd a(n, Dims + 1);
    a.leftCols(Dims) = 2.0 * m;
    a.col(Dims).setOnes();
    const Eigen::VectorXd b = m.rowwise().squaredNorm();
    const Eigen::VectorXd x = a.bdcSvd(Eigen::ComputeThinU | Eigen::ComputeThinV).solve(b);
    centre = x.head(Dims);
    radius = std::sqrt(x(Dims) + centre.squaredNorm());
    // Gauss-Newton on the residuals |p - c| - r.
    Eigen::MatrixXd jacobian(n, Dims + 1);
    Eigen::VectorXd residual(n);
    for (int iteration = 0; iteration < 50; ++iteration) {
        for (Eigen::Index i = 0; i < n; ++i) {
            const Vec d = m.row(i).transpose() - centre;
            const double distance = d.norm();
            residual(i) = distance - radius;
            jacobian.row(i).head(Dims) = -(d / distance).transpose();
            jacobian(i, Dims) = -1.0;
        }
        const Eigen::VectorXd step =
            jacobian.bdcSvd(Eigen::ComputeThinU | Eigen::ComputeThinV).solve(-residual);
        centre += step.head(Dims);
        radius += step(Dims);
        if (step.norm() < 1e-13 * (1.0 + radius)) break;
    }
}

// Distance from q to the obround with centre (p0, p1), direction angle p2, half
// length p3 and radius p4, in the plane.
double ObroundResidual(const Eigen::Matrix<double, 5, 1>& p, const Eigen::Vector2d& q)
{
    const Eigen::Vector2d d(std::cos(p(2)), std::sin(p(2)));
    const Eigen::Vector2d v = q - p.head<2>();
    const double along = std::clamp(v.dot(d), -p(3), p(3));
    return (v - along * d).norm() - p(4);
}

}  // namespace

Line FitLine(std::span<const sGeoPoint> points)
{
    const Eigen::MatrixX3d m = ToMatrix(points);
    const Eigen::Vector3d c = m.colwise().mean();
    return {c, PrincipalAxes(m.rowwise() - c.transpose()).col(0)};
}

Plane FitPlane(std::span<const sGeoPoint> points)
{
    const Eigen::MatrixX3d m = ToMatrix(points);
    const Eigen::Vector3d c = m.colwise().mean();
    return {c, PrincipalAxes(m.rowwise() - c.transpose()).col(2)};
}

Sphere FitSphere(std::span<const sGeoPoint> points)
{
    const Eigen::MatrixX3d m = ToMatrix(points);
    Sphere s;
    FitRound<3>(m, s.centre, s.radius);
    return s;
}

Circle FitCircle(std::span<const sGeoPoint> points)
{
    const Eigen::MatrixX3d m = ToMatrix(points);
    const Eigen::Vector3d c = m.colwise().mean();
    const Eigen::Matrix3d axes = PrincipalAxes(m.rowwise() - c.transpose());
    const Eigen::MatrixX2d inPlane = (m.rowwise() - c.transpose()) * axes.leftCols(2);
    Eigen::Vector2d centre2;
    Circle circle;
    FitRound<2>(inPlane, centre2, circle.radius);
    circle.centre = c + axes.leftCols(2) * centre2;
    circle.normal = axes.col(2);
    return circle;
}

// The obround by Gauss-Newton steps on the distances to its outline (numerical derivatives),
// started from the principal axes and extents of the projections.
RoundSlot FitRoundSlot(std::span<const sGeoPoint> points)
{
    const Eigen::MatrixX3d m = ToMatrix(points);
    const Eigen::Vector3d c = m.colwise().mean();
    const Eigen::Matrix3d axes = PrincipalAxes(m.rowwise() - c.transpose());
    const Eigen::MatrixX2d q = (m.rowwise() - c.transpose()) * axes.leftCols(2);
    const Eigen::Index n = q.rows();

    Eigen::Matrix<double, 5, 1> p;
    const double halfWidth = (q.col(1).maxCoeff() - q.col(1).minCoeff()) / 2;
    p << 0, 0, 0, (q.col(0).maxCoeff() - q.col(0).minCoeff()) / 2 - halfWidth, halfWidth;
    Eigen::MatrixXd jacobian(n, 5);
    Eigen::VectorXd residual(n);
    for (int iteration = 0; iteration < 100; ++iteration) {
        for (Eigen::Index i = 0; i < n; ++i) {
            const Eigen::Vector2d qi = q.row(i).transpose();
            residual(i) = ObroundResidual(p, qi);
            for (int k = 0; k < 5; ++k) {
                Eigen::Matrix<double, 5, 1> dp = Eigen::Matrix<double, 5, 1>::Zero();
                dp(k) = 1e-7 * (1.0 + std::fabs(p(k)));
                jacobian(i, k) = (ObroundResidual(p + dp, qi) - ObroundResidual(p - dp, qi)) / (2 * dp(k));
            }
        }
        const Eigen::VectorXd step =
            jacobian.bdcSvd(Eigen::ComputeThinU | Eigen::ComputeThinV).solve(-residual);
        p += step;
        if (step.norm() < 1e-12 * (1.0 + p(3) + p(4))) break;
    }
    RoundSlot slot;
    slot.centre = c + axes.leftCols(2) * p.head<2>();
    slot.direction = axes.leftCols(2) * Eigen::Vector2d(std::cos(p(2)), std::sin(p(2)));
    slot.normal = axes.col(2);
    slot.length = 2 * p(3);
    slot.radius = p(4);
    return slot;
}

Eigen::Matrix4d AlignRigid(std::span<const sGeoPoint> from, std::span<const sGeoPoint> to)
{
    return Eigen::umeyama(ToMatrix(from).transpose(), ToMatrix(to).transpose(), false);
}

}  // namespace eigenref
