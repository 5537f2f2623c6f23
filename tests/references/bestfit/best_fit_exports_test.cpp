/*
 * Calls the five fitting functions through the built shared library, looked up by name, so it
 * tests the exported names and record layouts as well as the numbers. The suite loads the library
 * once and keeps the handle and function pointers in static members that the tests share. Most
 * tests fit points with a known answer; the others check what a call leaves alone, such as
 * reserved bytes, or the output records after a failure.
 */
#include "references/bestfit/best_fit_exports.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "tests/references/synthetic_shapes.h"

namespace {

constexpr double kPi = std::numbers::pi;

using LineFunction = int (*)(sBestFitPoint*, int32_t, sBestFitStatistics*, sBestFitLine*);
using PlaneFunction = int (*)(const sBestFitPoint*, int32_t, sBestFitStatistics*, sBestFitPlane*);
using CircleFunction = int (*)(const sBestFitPoint*, int32_t, sBestFitStatistics*, sBestFitCircle*);
using SphereFunction = int (*)(const sBestFitPoint*, int32_t, sBestFitStatistics*, sBestFitSphere*);
using SlotFunction = int (*)(const sBestFitPoint*, int32_t, sBestFitLine*, sBestFitCircle*);

// The shared library, loaded at run time as another program would load it.
class BestFitExportsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // RTLD_NOW resolves every undefined symbol at load time, so a missing dependency fails
        // here and not in the middle of a test. RTLD_LOCAL keeps the library's symbols out of
        // later lookups by other libraries.
        s_library = dlopen(KELT_BESTFIT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_library, nullptr) << dlerror();
        s_line = Find<LineFunction>("ZydeBuildBestFitLine");
        s_plane = Find<PlaneFunction>("ZydeBuildBestFitPlane");
        s_circle = Find<CircleFunction>("ZydeBuildBestFitCircle");
        s_sphere = Find<SphereFunction>("ZydeBuildBestFitSphere");
        s_slot = Find<SlotFunction>("ZydeBuildBestRoundSlotFromPoints");
    }
    static void TearDownTestSuite()
    {
        if (s_library) dlclose(s_library);
        s_library = nullptr;
    }
    void SetUp() override
    {
        // An ASSERT that fails in SetUpTestSuite leaves that function early, so each test checks
        // again before it calls through a null pointer.
        ASSERT_NE(s_library, nullptr);
        ASSERT_TRUE(s_line && s_plane && s_circle && s_sphere && s_slot);
    }

    // The cast trusts the caller: dlsym knows nothing of types, so the alias must match the
    // exported function. An unknown name gives null, which SetUp catches.
    template <class Function>
    static Function Find(const char* name)
    {
        return reinterpret_cast<Function>(dlsym(s_library, name));
    }

    // A statistics record whose every byte is 0x5A, to see which bytes are written.
    static sBestFitStatistics Marked()
    {
        sBestFitStatistics s;
        std::memset(&s, 0x5A, sizeof s);
        return s;
    }

    static std::vector<sBestFitPoint> ToRecords(const std::vector<sGeoPoint>& points)
    {
        std::vector<sBestFitPoint> records;
        for (const sGeoPoint& p : points) records.push_back({p.x, p.y, p.z});
        return records;
    }

    // Static because SetUpTestSuite runs once, before there is any fixture object.
    static void* s_library;
    static LineFunction s_line;
    static PlaneFunction s_plane;
    static CircleFunction s_circle;
    static SphereFunction s_sphere;
    static SlotFunction s_slot;
};

void* BestFitExportsTest::s_library = nullptr;
LineFunction BestFitExportsTest::s_line = nullptr;
PlaneFunction BestFitExportsTest::s_plane = nullptr;
CircleFunction BestFitExportsTest::s_circle = nullptr;
SphereFunction BestFitExportsTest::s_sphere = nullptr;
SlotFunction BestFitExportsTest::s_slot = nullptr;

// Looks at six offsets of a record made by Marked. A function that cleared the whole record before
// filling it would wipe the 0x5A there and fail.
bool ReservedBytesKept(const sBestFitStatistics& s)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&s);
    for (std::size_t i : {16u, 20u, 24u, 31u, 36u, 39u})
        if (bytes[i] != 0x5A) return false;
    return true;
}

TEST_F(BestFitExportsTest, OnlyTheFiveFunctionsAreExported)
{
    // The geometry library inside stays internal.
    EXPECT_EQ(dlsym(s_library, "_Z11GeoDistanceRK9sGeoPointS1_"), nullptr);
}

TEST_F(BestFitExportsTest, LineOfTwoPointsIsTheirSegment)
{
    // The points differ by (0, 3, 4), so the length is 5, the middle has y = 2.5 and the direction
    // has z = 4 / 5 = 0.8.
    std::vector<sBestFitPoint> points = {{1, 1, 1}, {1, 4, 5}};
    sBestFitStatistics s = Marked();
    sBestFitLine line{};
    ASSERT_EQ(s_line(points.data(), 2, &s, &line), 1);
    EXPECT_DOUBLE_EQ(line.length, 5.0);
    EXPECT_DOUBLE_EQ(line.midPoint[1], 2.5);
    EXPECT_DOUBLE_EQ(line.direction[2], 0.8);
    EXPECT_EQ(s.maximum, 0.0);
    EXPECT_EQ(s.statistic, 0.0);
    EXPECT_TRUE(ReservedBytesKept(s));
    EXPECT_EQ(points[1].z, 5.0);
}

TEST_F(BestFitExportsTest, LineProjectsTheCallersPoints)
{
    const sGeoPoint direction = synthetic::Unit({1, 2, 2});
    synthetic::Sampler sampler(0.05);
    // Kept non-const because the line function writes to the caller's points: it moves them onto
    // the fitted line.
    std::vector<sBestFitPoint> points = ToRecords(sampler.Line({3, 2, 1}, direction, 90, 10));
    sBestFitStatistics s = Marked();
    sBestFitLine line{};
    ASSERT_EQ(s_line(points.data(), 10, &s, &line), 1);
    EXPECT_GT(s.maximum, 0.0);
    // The index counts from 1 after a fit. A failed call leaves 0 there, as the failure test below
    // checks.
    EXPECT_GE(s.index, 1);
    EXPECT_TRUE(ReservedBytesKept(s));
    // Every point now lies on the fitted line.
    for (const sBestFitPoint& p : points) {
        const double v[3] = {p.x - line.midPoint[0], p.y - line.midPoint[1], p.z - line.midPoint[2]};
        const double along = v[0] * line.direction[0] + v[1] * line.direction[1] + v[2] * line.direction[2];
        // The distance from the line by Pythagoras: the squared distance to the middle less the
        // squared part along the line. Rounding can push that difference slightly below zero, so
        // fabs keeps the root from giving NaN.
        const double off = std::sqrt(std::fabs(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] - along * along));
        EXPECT_LT(off, 1e-6);
    }
}

TEST_F(BestFitExportsTest, PlaneThroughThreePoints)
{
    // The edges from the first point are (3, 0, 0) and (0, 3, 3). Their cross product (0, -9, 9)
    // has the unit form (0, -0.707, 0.707), and the mean z is (1 + 1 + 4) / 3 = 2.
    const std::vector<sBestFitPoint> points = {{0, 0, 1}, {3, 0, 1}, {0, 3, 4}};
    sBestFitStatistics s = Marked();
    sBestFitPlane plane{};
    ASSERT_EQ(s_plane(points.data(), 3, &s, &plane), 1);
    EXPECT_NEAR(plane.normal[1], -std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(plane.normal[2], std::sqrt(0.5), 1e-15);
    EXPECT_DOUBLE_EQ(plane.point[2], 2.0);
    EXPECT_EQ(s.maximum, 0.0);
    EXPECT_TRUE(ReservedBytesKept(s));
}

TEST_F(BestFitExportsTest, CircleNormalFollowsTheCallersSign)
{
    synthetic::Sampler sampler;
    const std::vector<sBestFitPoint> points =
        ToRecords(sampler.Circle({2, 3, 7}, {0, 0, 1}, 12, 2 * kPi, 24));
    for (double sign : {-1.0, 1.0}) {
        sBestFitCircle circle{};
        // The normal is input as well as output: its sign on entry picks which of the two opposite
        // normals comes back.
        circle.normal[2] = sign;
        circle.radius = 999;  // not read
        sBestFitStatistics s = Marked();
        ASSERT_EQ(s_circle(points.data(), 24, &s, &circle), 1);
        EXPECT_NEAR(circle.normal[2], sign, 1e-12);
        EXPECT_NEAR(circle.centre[0], 2, 1e-9);
        EXPECT_NEAR(circle.centre[2], 7, 1e-9);
        EXPECT_NEAR(circle.radius, 12, 1e-9);
        EXPECT_EQ(circle.value, 0.0);
        EXPECT_LT(s.maximum, 1e-9);
        EXPECT_TRUE(ReservedBytesKept(s));
    }
}

TEST_F(BestFitExportsTest, Sphere)
{
    synthetic::Sampler sampler;
    const std::vector<sBestFitPoint> points =
        ToRecords(sampler.Sphere({-5, 6, 1}, 9.5, {0, 0, 1}, kPi / 2, 50));
    // The record starts far from the true sphere, and the result must not depend on that.
    sBestFitSphere sphere = {{100, 100, 100}, 3};
    sBestFitStatistics s = Marked();
    ASSERT_EQ(s_sphere(points.data(), 50, &s, &sphere), 1);
    EXPECT_NEAR(sphere.centre[0], -5, 1e-9);
    EXPECT_NEAR(sphere.centre[1], 6, 1e-9);
    EXPECT_NEAR(sphere.radius, 9.5, 1e-9);
    EXPECT_TRUE(ReservedBytesKept(s));
}

TEST_F(BestFitExportsTest, RoundSlot)
{
    synthetic::Sampler sampler;
    const std::vector<sBestFitPoint> points =
        ToRecords(sampler.RoundSlot({0, 0, 0}, {30, 0, 0}, {0, 0, 1}, 5, 0.5));
    sBestFitLine axis{};
    sBestFitCircle form{};
    ASSERT_EQ(s_slot(points.data(), static_cast<int32_t>(points.size()), &axis, &form), 1);
    // The axis joins the two end points given to the sampler, so it is 30 long and the form is
    // centred halfway, at x = 15.
    EXPECT_NEAR(axis.length, 30, 1e-9);
    // Either direction along the axis is a right answer, so the sign is dropped, as it is for the
    // normal below.
    EXPECT_NEAR(std::fabs(axis.direction[0]), 1, 1e-12);
    EXPECT_NEAR(form.radius, 5, 1e-9);
    EXPECT_NEAR(form.centre[0], 15, 1e-9);
    EXPECT_NEAR(std::fabs(form.normal[2]), 1, 1e-12);
    EXPECT_EQ(form.value, 100.0);
}

TEST_F(BestFitExportsTest, FailuresLeaveTheRecordsAndZeroTheStatistics)
{
    // The fourth point holds a NaN, so a count of 4 must fail, while a count of up to 3 stays
    // clear of it.
    std::vector<sBestFitPoint> points = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {NAN, 0, 0}};
    // The sevens are markers: a failed call that wrote to a record would change them.
    sBestFitLine line = {{7, 7, 7}, {7, 7, 7}, 7};
    sBestFitPlane plane = {{7, 7, 7}, {7, 7, 7}, 7};
    sBestFitCircle circle = {{7, 7, 7}, {7, 7, 7}, 7, 7};
    sBestFitSphere sphere = {{7, 7, 7}, 7};
    sBestFitStatistics s = Marked();

    EXPECT_EQ(s_line(points.data(), 1, &s, &line), 0);  // one point
    EXPECT_EQ(line.length, 7);
    EXPECT_EQ(s.maximum, 0.0);
    EXPECT_EQ(s.index, 0);
    EXPECT_TRUE(ReservedBytesKept(s));
    EXPECT_EQ(s_circle(points.data(), 2, &s, &circle), 0);  // two points
    EXPECT_EQ(s_sphere(points.data(), 3, &s, &sphere), 0);  // three points
    EXPECT_EQ(s_sphere(points.data(), 4, &s, &sphere), 0);  // not a number
    EXPECT_EQ(s_plane(points.data(), 4, &s, &plane), 0);
    EXPECT_EQ(s_line(points.data(), 4, &s, &line), 0);
    // The line function can move points, so this checks that its failed call left the array as it
    // was.
    EXPECT_EQ(points[0].x, 1.0);
    // Bad records: no array, negative count, no output record.
    EXPECT_EQ(s_line(nullptr, 3, &s, &line), 0);
    EXPECT_EQ(s_plane(points.data(), -3, &s, &plane), 0);
    EXPECT_EQ(s_circle(points.data(), 3, &s, nullptr), 0);
    EXPECT_EQ(s_slot(points.data(), 3, nullptr, &circle), 0);
    EXPECT_EQ(s_slot(points.data(), 2, &line, &circle), 0);
    // Statistics are optional.
    EXPECT_EQ(s_plane(points.data(), 3, nullptr, &plane), 1);

    EXPECT_EQ(line.length, 7);
    EXPECT_EQ(circle.radius, 7);
    EXPECT_EQ(sphere.radius, 7);
}

}  // namespace
