// Time per fit of each shape on 100,000 noisy points, for the system's fits, for
// the Eigen SVD reference fits of the same points and for tight one-pass fits
// (a scatter matrix and a 3 x 3 symmetric eigen solver for lines and planes,
// Gauss-Newton on the 4 x 4 or 3 x 3 normal equations for spheres and circles),
// and the ratios of the system's fits to both.

#include <cstdio>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <Eigen/Dense>

#include "bench/support/ratio_main.h"
#include "references/fits/circle_sphere_fit.h"
#include "references/fits/line_fit.h"
#include "references/fits/plane_fit.h"
#include "references/fits/round_slot_fit.h"
#include "tests/references/synthetic_shapes.h"
#include "tests/support/eigen_fits/eigen_reference_fits.h"

namespace {

constexpr int kPoints = 100000;
constexpr double kNoise = 0.01;
constexpr double kPi = std::numbers::pi;

const std::vector<sGeoPoint>& LinePoints()
{
    static const auto points =
        synthetic::Sampler(kNoise).Line({1, 2, 3}, synthetic::Unit({1, 2, 0.5}), 500, kPoints);
    return points;
}
const std::vector<sGeoPoint>& PlanePoints()
{
    static const auto points =
        synthetic::Sampler(kNoise).Plane({10, 0, 5}, synthetic::Unit({0.1, -0.3, 1}), 300, 200, kPoints);
    return points;
}
const std::vector<sGeoPoint>& CirclePoints()
{
    static const auto points =
        synthetic::Sampler(kNoise).Circle({5, 5, 5}, synthetic::Unit({1, 0, 1}), 40, 2 * kPi, kPoints);
    return points;
}
const std::vector<sGeoPoint>& SpherePoints()
{
    static const auto points = synthetic::Sampler(kNoise).Sphere({1, -2, 3}, 25, {0, 0, 1}, kPi, kPoints);
    return points;
}
// Noise-free: the end seeds take the three nearest points of each end, which
// noise as large as their spacing makes meaningless.
const std::vector<sGeoPoint>& SlotPoints()
{
    static const auto points = [] {
        // Outline length 2·60 + 2π·10 ≈ 182.8, so this spacing gives about 100,000 points.
        auto all = synthetic::Sampler().RoundSlot({0, 0, 0}, {60, 0, 0}, {0, 0, 1}, 10, 182.83 / kPoints);
        all.resize(std::min<std::size_t>(all.size(), kPoints));
        return all;
    }();
    return points;
}

// The tight fits: every pass over the points accumulates a few sums, and the
// solving works on 3 x 3 or 4 x 4 matrices.
namespace tight {

struct Moments {
    Eigen::Vector3d mean;
    Eigen::Matrix3d scatter;  // about the mean
};

// Sums and products in one pass; the scatter about the mean follows from them.
Moments MomentsOf(std::span<const sGeoPoint> points)
{
    double sx = 0, sy = 0, sz = 0, xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
    for (const sGeoPoint& p : points) {
        sx += p.x;
        sy += p.y;
        sz += p.z;
        xx += p.x * p.x;
        xy += p.x * p.y;
        xz += p.x * p.z;
        yy += p.y * p.y;
        yz += p.y * p.z;
        zz += p.z * p.z;
    }
    const double n = static_cast<double>(points.size());
    Moments m;
    m.mean = Eigen::Vector3d(sx, sy, sz) / n;
    m.scatter << xx, xy, xz, xy, yy, yz, xz, yz, zz;
    m.scatter -= n * m.mean * m.mean.transpose();
    return m;
}

// Eigenvectors of the scatter, smallest eigenvalue first.
Eigen::Matrix3d Axes(const Moments& m)
{
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver;
    solver.computeDirect(m.scatter);
    return solver.eigenvectors();
}

eigenref::Line FitLine(std::span<const sGeoPoint> points)
{
    const Moments m = MomentsOf(points);
    return {m.mean, Axes(m).col(2)};
}

eigenref::Plane FitPlane(std::span<const sGeoPoint> points)
{
    const Moments m = MomentsOf(points);
    return {m.mean, Axes(m).col(0)};
}

// Geometric fit of a circle (Dims 2) or sphere (Dims 3): the algebraic fit
// |p|² = 2 c·p + k from one pass of normal equations, then Gauss-Newton steps on
// |p - c| - r, each one pass that sums the normal equations. `at` gives the
// coordinates of point i.
template <int Dims, class At>
void FitRound(std::size_t n, const At& at, Eigen::Matrix<double, Dims, 1>& centre, double& radius)
{
    using Vec = Eigen::Matrix<double, Dims, 1>;
    using Row = Eigen::Matrix<double, Dims + 1, 1>;
    using Normal = Eigen::Matrix<double, Dims + 1, Dims + 1>;
    // Adds row a (weight b) to the normal equations, element by element.
    const auto add = [](Normal& ata, Row& atb, const double(&a)[Dims + 1], double b) {
        for (int r = 0; r <= Dims; ++r) {
            for (int c = 0; c <= r; ++c) ata(r, c) += a[r] * a[c];
            atb(r) += a[r] * b;
        }
    };
    Normal ata = Normal::Zero();
    Row atb = Row::Zero();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec p = at(i);
        double a[Dims + 1];
        for (int k = 0; k < Dims; ++k) a[k] = 2.0 * p(k);
        a[Dims] = 1.0;
        add(ata, atb, a, p.squaredNorm());
    }
    const Row x = ata.template selfadjointView<Eigen::Lower>().ldlt().solve(atb);
    centre = x.template head<Dims>();
    radius = std::sqrt(x(Dims) + centre.squaredNorm());
    for (int iteration = 0; iteration < 50; ++iteration) {
        Normal jtj = Normal::Zero();
        Row jtr = Row::Zero();
        for (std::size_t i = 0; i < n; ++i) {
            const Vec d = at(i) - centre;
            const double distance = d.norm();
            double j[Dims + 1];
            for (int k = 0; k < Dims; ++k) j[k] = -d(k) / distance;
            j[Dims] = -1.0;
            add(jtj, jtr, j, distance - radius);
        }
        const Row step = jtj.template selfadjointView<Eigen::Lower>().ldlt().solve(-jtr);
        centre += step.template head<Dims>();
        radius += step(Dims);
        if (step.norm() < 1e-10 * (1.0 + radius)) break;
    }
}

eigenref::Sphere FitSphere(std::span<const sGeoPoint> points)
{
    eigenref::Sphere s;
    FitRound<3>(
        points.size(), [&](std::size_t i) { return eigenref::ToEigen(points[i]); }, s.centre, s.radius);
    return s;
}

// The plane from the scatter, then the circle of the points' coordinates in it.
eigenref::Circle FitCircle(std::span<const sGeoPoint> points)
{
    const Moments m = MomentsOf(points);
    const Eigen::Matrix3d axes = Axes(m);
    const Eigen::Matrix<double, 3, 2> inPlane = axes.rightCols<2>();
    const auto at = [&](std::size_t i) -> Eigen::Vector2d {
        return inPlane.transpose() * (eigenref::ToEigen(points[i]) - m.mean);
    };
    Eigen::Vector2d centre2;
    eigenref::Circle circle;
    FitRound<2>(points.size(), at, centre2, circle.radius);
    circle.centre = m.mean + inPlane * centre2;
    circle.normal = axes.col(0);
    return circle;
}

}  // namespace tight

void Require(bool ok, const char* what)
{
    if (!ok) throw std::runtime_error(std::string(what) + " failed");
}

void Kelt_Line(benchmark::State& state)
{
    std::vector<sGeoPoint> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = LinePoints();
        state.ResumeTiming();
        sGeoAxis line;
        sBestFitStatistics s;
        Require(GeoFitLine(work, line, 1e-7, &s) == 1, "line fit");
        benchmark::DoNotOptimize(line);
    }
}
void Eigen_Line(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(eigenref::FitLine(LinePoints()));
}
void Tight_Line(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(tight::FitLine(LinePoints()));
}
void Kelt_Plane(benchmark::State& state)
{
    for (auto _ : state) {
        sGeoAxis plane;
        sBestFitStatistics s;
        Require(GeoFitPlane(PlanePoints(), plane, 1e-7, &s) == 1, "plane fit");
        benchmark::DoNotOptimize(plane);
    }
}
void Eigen_Plane(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(eigenref::FitPlane(PlanePoints()));
}
void Tight_Plane(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(tight::FitPlane(PlanePoints()));
}
void Kelt_Circle(benchmark::State& state)
{
    for (auto _ : state) {
        sGeoShape circle;
        sBestFitStatistics s;
        Require(GeoFitCircleOrSphere(kGeoCircle, CirclePoints(), circle, true, 1e-5, &s) == 1, "circle fit");
        benchmark::DoNotOptimize(circle);
    }
}
void Eigen_Circle(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(eigenref::FitCircle(CirclePoints()));
}
void Tight_Circle(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(tight::FitCircle(CirclePoints()));
}
void Kelt_Sphere(benchmark::State& state)
{
    for (auto _ : state) {
        sGeoShape sphere;
        sBestFitStatistics s;
        Require(GeoFitCircleOrSphere(kGeoSphere, SpherePoints(), sphere, true, 1e-5, &s) == 1, "sphere fit");
        benchmark::DoNotOptimize(sphere);
    }
}
void Eigen_Sphere(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(eigenref::FitSphere(SpherePoints()));
}
void Tight_Sphere(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(tight::FitSphere(SpherePoints()));
}
void Kelt_RoundSlot(benchmark::State& state)
{
    for (auto _ : state) {
        sGeoAxis axis;
        sGeoShape form;
        Require(GeoFitRoundSlot(SlotPoints(), axis, form) == 1, "round-slot fit");
        benchmark::DoNotOptimize(form);
    }
}
void Eigen_RoundSlot(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(eigenref::FitRoundSlot(SlotPoints()));
}

BENCHMARK(Kelt_Line)->Unit(benchmark::kMillisecond);
BENCHMARK(Eigen_Line)->Unit(benchmark::kMillisecond);
BENCHMARK(Tight_Line)->Unit(benchmark::kMillisecond);
BENCHMARK(Kelt_Plane)->Unit(benchmark::kMillisecond);
BENCHMARK(Eigen_Plane)->Unit(benchmark::kMillisecond);
BENCHMARK(Tight_Plane)->Unit(benchmark::kMillisecond);
BENCHMARK(Kelt_Circle)->Unit(benchmark::kMillisecond);
BENCHMARK(Eigen_Circle)->Unit(benchmark::kMillisecond);
BENCHMARK(Tight_Circle)->Unit(benchmark::kMillisecond);
BENCHMARK(Kelt_Sphere)->Unit(benchmark::kMillisecond);
BENCHMARK(Eigen_Sphere)->Unit(benchmark::kMillisecond);
BENCHMARK(Tight_Sphere)->Unit(benchmark::kMillisecond);
BENCHMARK(Kelt_RoundSlot)->Unit(benchmark::kMillisecond);
BENCHMARK(Eigen_RoundSlot)->Unit(benchmark::kMillisecond);

void PrintRatios(const benchsupport::RunTimes& milliseconds)
{
    const auto time = [&](const char* kind, const char* shape) {
        const auto it = milliseconds.find(std::string(kind) + "_" + shape);
        return it == milliseconds.end() ? 0.0 : it->second;
    };
    std::printf("\n%-10s %10s %10s %10s %12s %12s\n", "shape", "kelt ms", "eigen ms", "tight ms",
                "kelt/eigen", "kelt/tight");
    for (const char* shape : {"Line", "Plane", "Circle", "Sphere", "RoundSlot"}) {
        const double kelt = time("Kelt", shape);
        const double eigen = time("Eigen", shape);
        const double tight = time("Tight", shape);
        if (kelt == 0.0 || eigen == 0.0) continue;
        if (tight == 0.0)
            std::printf("%-10s %10.3f %10.3f %10s %12.2f %12s\n", shape, kelt, eigen, "-", kelt / eigen, "-");
        else
            std::printf("%-10s %10.3f %10.3f %10.3f %12.2f %12.2f\n", shape, kelt, eigen, tight, kelt / eigen,
                        kelt / tight);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunAndPrintRatios(argc, argv, PrintRatios);
}
