// Time per fit of each shape on 100,000 noisy points, for the system's fits and
// for the Eigen reference fits of the same points, and their ratio.

#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/ratio_main.h"
#include "references/fits/circle_sphere_fit.h"
#include "references/fits/line_fit.h"
#include "references/fits/plane_fit.h"
#include "references/fits/round_slot_fit.h"
#include "tests/support/eigen_fits/eigen_reference_fits.h"
#include "tests/references/synthetic_shapes.h"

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
BENCHMARK(Kelt_Plane)->Unit(benchmark::kMillisecond);
BENCHMARK(Eigen_Plane)->Unit(benchmark::kMillisecond);
BENCHMARK(Kelt_Circle)->Unit(benchmark::kMillisecond);
BENCHMARK(Eigen_Circle)->Unit(benchmark::kMillisecond);
BENCHMARK(Kelt_Sphere)->Unit(benchmark::kMillisecond);
BENCHMARK(Eigen_Sphere)->Unit(benchmark::kMillisecond);
BENCHMARK(Kelt_RoundSlot)->Unit(benchmark::kMillisecond);
BENCHMARK(Eigen_RoundSlot)->Unit(benchmark::kMillisecond);

void PrintRatios(const benchsupport::RunTimes& milliseconds)
{
    std::printf("\n%-10s %14s %14s %8s\n", "shape", "kelt ms/fit", "eigen ms/fit", "ratio");
    for (const char* shape : {"Line", "Plane", "Circle", "Sphere", "RoundSlot"}) {
        const auto kelt = milliseconds.find(std::string("Kelt_") + shape);
        const auto eigen = milliseconds.find(std::string("Eigen_") + shape);
        if (kelt == milliseconds.end() || eigen == milliseconds.end()) continue;
        std::printf("%-10s %14.3f %14.3f %8.2f\n", shape, kelt->second, eigen->second,
                    kelt->second / eigen->second);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunAndPrintRatios(argc, argv, PrintRatios);
}
