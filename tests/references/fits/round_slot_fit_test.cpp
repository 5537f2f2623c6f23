#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "references/fits/round_slot_fit.h"
#include "references/geometry/geometry_vectors.h"
#include "tests/references/synthetic_shapes.h"
#include "tests/support/eigen_fits/eigen_reference_fits.h"

namespace {

using synthetic::Add;
using synthetic::Dot;
using synthetic::Sampler;
using synthetic::Scale;
using synthetic::Unit;

struct Slot {
    sGeoPoint c1;
    sGeoPoint axis;  // from the centre of end 1 to that of end 2
    sGeoPoint normal;
    double radius;
};

const Slot kSlot = {{30, -12, 4}, {40, 24, -6}, Unit({-0.3, 0.4, 1.0}), 6.0};

// The slot's normal must be perpendicular to its axis.
Slot Orthogonalised(Slot slot)
{
    const sGeoPoint d = Unit(slot.axis);
    const sGeoPoint n = slot.normal;
    slot.normal = Unit(synthetic::Add(n, synthetic::Scale(d, -synthetic::Dot(n, d))));
    return slot;
}

void ExpectSlot(const sGeoAxis& axis, const sGeoShape& form, const Slot& slot, double tolerance)
{
    const double length = std::sqrt(synthetic::Dot(slot.axis, slot.axis));
    const sGeoPoint centre = Add(slot.c1, synthetic::Scale(slot.axis, 0.5));
    EXPECT_NEAR(axis.value, length, tolerance);
    EXPECT_LT(GeoDistance(axis.point, centre), tolerance);
    EXPECT_NEAR(synthetic::Dot(axis.vector, Unit(slot.axis)) * synthetic::Dot(axis.vector, Unit(slot.axis)),
                1.0, tolerance);
    EXPECT_NEAR(std::fabs(synthetic::Dot(form.vector, slot.normal)), 1.0, tolerance);
    EXPECT_LT(GeoDistance(form.point, centre), tolerance);
    EXPECT_NEAR(form.radius, slot.radius, tolerance);
    EXPECT_EQ(form.value, 100.0);
}

TEST(RoundSlotFitTest, ExactOutlineIsRecovered)
{
    const Slot slot = Orthogonalised(kSlot);
    Sampler sampler;
    const std::vector<sGeoPoint> points =
        sampler.RoundSlot(slot.c1, slot.axis, slot.normal, slot.radius, 0.5);
    sGeoAxis axis;
    sGeoShape form;
    ASSERT_EQ(GeoFitRoundSlot(points, axis, form), 1);
    ExpectSlot(axis, form, slot, 1e-9 * 50);
}

TEST(RoundSlotFitTest, ClosedContourUsesItsFirstPointOnce)
{
    const Slot slot = Orthogonalised(kSlot);
    Sampler sampler;
    std::vector<sGeoPoint> points = sampler.RoundSlot(slot.c1, slot.axis, slot.normal, slot.radius, 0.5);
    // The repeated first point sits on a side, where a second copy would pull
    // the side line; the result must equal the open contour's.
    points.push_back(Add(points.front(), {0.001, 0, 0}));
    sGeoAxis axis;
    sGeoShape form;
    ASSERT_EQ(GeoFitRoundSlot(points, axis, form), 1);
    ExpectSlot(axis, form, slot, 1e-9 * 50);
}

TEST(RoundSlotFitTest, NoisyOutlineStaysWithinTheNoise)
{
    const Slot slot = Orthogonalised(kSlot);
    const double noise = 0.005;
    Sampler sampler(noise);
    const std::vector<sGeoPoint> points =
        sampler.RoundSlot(slot.c1, slot.axis, slot.normal, slot.radius, 0.5);
    sGeoAxis axis;
    sGeoShape form;
    ASSERT_EQ(GeoFitRoundSlot(points, axis, form), 1);
    ExpectSlot(axis, form, slot, noise);

    const eigenref::RoundSlot reference = eigenref::FitRoundSlot(points);
    EXPECT_NEAR(axis.value, reference.length, 0.5 * noise);
    EXPECT_NEAR(form.radius, reference.radius, 0.5 * noise);
    EXPECT_LT((eigenref::ToEigen(form.point) - reference.centre).norm(), 0.5 * noise);
}

// A 40 x 12 slot measured every 0.3 with 0.01 of noise: the points at the tip
// of an end lie nearly on a straight line, so the ends must be found from their
// whole arcs. Every such slot fits, as close to the true one as the noise on
// about sixty points of a half circle allows (a few thousandths; the centre
// distance, whose two ends err independently, somewhat more).
TEST(RoundSlotFitTest, DenseNoisyOutlinesAlwaysFit)
{
    const Slot slot =
        Orthogonalised({{30, -12, 4}, Scale(Unit({40, 24, -6}), 28.0), Unit({-0.3, 0.4, 1.0}), 6.0});
    for (unsigned seed = 1; seed <= 10; ++seed) {
        Sampler sampler(0.01, seed);
        const std::vector<sGeoPoint> points =
            sampler.RoundSlot(slot.c1, slot.axis, slot.normal, slot.radius, 0.3);
        sGeoAxis axis;
        sGeoShape form;
        ASSERT_EQ(GeoFitRoundSlot(points, axis, form), 1) << "seed " << seed;
        const sGeoPoint centre = Add(slot.c1, Scale(slot.axis, 0.5));
        EXPECT_NEAR(axis.value, 28.0, 0.015) << "seed " << seed;
        EXPECT_NEAR(form.radius, 6.0, 0.005) << "seed " << seed;
        EXPECT_LT(GeoDistance(form.point, centre), 0.005) << "seed " << seed;
        EXPECT_GT(std::fabs(Dot(axis.vector, Unit(slot.axis))), std::cos(0.001)) << "seed " << seed;
        EXPECT_GT(std::fabs(Dot(form.vector, slot.normal)), std::cos(0.001)) << "seed " << seed;
    }
}

// The outline drawn from a seeded generator: a slot of random size and
// position in space, measured as another program measures it.
struct GeneratedSlot {
    Slot slot;
    double length;
    double spacing;
    double noise;
    std::vector<sGeoPoint> points;
};

GeneratedSlot Generate(std::mt19937_64& random, unsigned index)
{
    const auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    static constexpr double kSpacings[] = {0.3, 0.5, 1.0, 1.5, 2.0};
    GeneratedSlot g;
    g.spacing = kSpacings[index % std::size(kSpacings)];
    g.noise = uniform(0.002, 0.01);
    // Both straight sides at least two spacings long, so each shows two points.
    g.length = uniform(2 * g.spacing + 0.1, 100.0);
    const double radius = uniform(std::max(1.0, g.spacing), 20.0);
    const sGeoPoint normal = Unit({uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)});
    const sGeoPoint c1 = {uniform(-500, 500), uniform(-500, 500), uniform(-500, 500)};
    const sGeoPoint direction = Unit({uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)});
    g.slot = Orthogonalised({c1, Scale(direction, g.length), normal, radius});
    Sampler sampler(g.noise, 1000 + index);
    g.points = sampler.EvenlySpacedRoundSlot(g.slot.c1, g.slot.axis, g.slot.normal, g.slot.radius, g.spacing);
    return g;
}

// The angle between two unit vectors, whatever their signs.
double AxisAngle(const sGeoPoint& a, const sGeoPoint& b)
{
    const sGeoPoint cross = synthetic::Cross(a, b);
    return std::asin(std::min(1.0, std::sqrt(Dot(cross, cross))));
}

// Every outline of a slot fits, whatever its spacing (0.3 to 2), noise (0.002 to
// 0.01), length, width and place in space, with its sides' points starting
// anywhere along them: the centres, length, half width and directions come out
// as close to the true ones as the noise allows.
TEST(RoundSlotFitTest, EveryGeneratedSlotOutlineFits)
{
    std::mt19937_64 random(20261215);
    for (unsigned i = 0; i < 300; ++i) {
        const GeneratedSlot g = Generate(random, i);
        const std::string what = "outline " + std::to_string(i) + ": spacing " + std::to_string(g.spacing) +
                                 ", noise " + std::to_string(g.noise) + ", length " +
                                 std::to_string(g.length) + ", radius " + std::to_string(g.slot.radius);
        sGeoAxis axis;
        sGeoShape form;
        ASSERT_EQ(GeoFitRoundSlot(g.points, axis, form), 1) << what;
        const sGeoPoint centre = Add(g.slot.c1, Scale(g.slot.axis, 0.5));
        EXPECT_NEAR(axis.value, g.length, 6 * g.noise) << what;
        EXPECT_NEAR(form.radius, g.slot.radius, 2 * g.noise) << what;
        EXPECT_LT(GeoDistance(form.point, centre), 4 * g.noise) << what;
        EXPECT_LT(GeoDistance(axis.point, centre), 4 * g.noise) << what;
        EXPECT_LT(AxisAngle(axis.vector, Unit(g.slot.axis)), 4 * g.noise / g.length) << what;
        EXPECT_LT(AxisAngle(form.vector, g.slot.normal), 2 * g.noise / g.slot.radius) << what;
        EXPECT_EQ(form.value, 100.0) << what;
    }
}

// The whole outline of a circle is no slot: its points show no straight sides
// and no axis, and the fit refuses it, whatever its size, spacing and noise.
TEST(RoundSlotFitTest, CircleOutlinesAreRefused)
{
    std::mt19937_64 random(7);
    const auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    for (unsigned i = 0; i < 20; ++i) {
        const double spacing = uniform(0.3, 2.0);
        const double radius = uniform(std::max(1.0, spacing), 12.0);
        const int count = static_cast<int>(2 * std::numbers::pi * radius / spacing);
        Sampler sampler(uniform(0.002, 0.01), 5000 + i);
        const std::vector<sGeoPoint> points = sampler.Circle(
            {uniform(-500, 500), uniform(-500, 500), uniform(-500, 500)},
            Unit({uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)}), radius, 2 * std::numbers::pi, count);
        sGeoAxis axis;
        axis.value = 42;
        sGeoShape form;
        EXPECT_EQ(GeoFitRoundSlot(points, axis, form), 0) << "circle " << i << ", radius " << radius;
        EXPECT_EQ(axis.value, 42) << "circle " << i;
    }
    Sampler sampler(0.01, 7);
    const std::vector<sGeoPoint> points =
        sampler.Circle({30, -12, 4}, Unit({-0.3, 0.4, 1.0}), 6.0, 2 * std::numbers::pi, 126);
    sGeoAxis axis;
    sGeoShape form;
    EXPECT_EQ(GeoFitRoundSlot(points, axis, form), 0);
}

TEST(RoundSlotFitTest, BadInputFailsWithoutWriting)
{
    struct Case {
        const char* name;
        std::vector<sGeoPoint> points;
    };
    const Case cases[] = {
        {"no point", {}},
        {"two points", {{0, 0, 0}, {1, 0, 0}}},
        // The ends hold fewer than three points more than 0.01 apart.
        {"crowded ends", {{0, 0, 0}, {10, 0, 0}, {10.001, 0.002, 0}, {10.003, 0.001, 0}, {10.002, 0.004, 0}}},
        {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}},
        {"not a number", {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {NAN, 0, 0}, {4, 0, 0}, {5, 0, 0}}},
    };
    for (const Case& c : cases) {
        sGeoAxis axis;
        axis.value = 42;
        sGeoShape form;
        form.radius = 42;
        EXPECT_EQ(GeoFitRoundSlot(c.points, axis, form), 0) << c.name;
        EXPECT_EQ(axis.value, 42) << c.name;
        EXPECT_EQ(form.radius, 42) << c.name;
    }
}

}  // namespace
