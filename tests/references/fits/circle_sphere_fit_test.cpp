/*
 * Checks the circle and sphere fit on points with known answers: exact shapes, noisy shapes
 * compared with an Eigen-based reference fit, and input that must be refused. Points come from
 * short lists or a Sampler and go to GeoFitCircleOrSphere with a shape that is both input and
 * output. For a circle its vector goes in first and settles the sign of the fitted normal; without
 * seeding its point is the starting centre. The last test calls the seeding step on its own.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>
#include <Eigen/Geometry>

#include "references/fits/circle_sphere_fit.h"
#include "references/geometry/geometry_vectors.h"
#include "tests/references/synthetic_shapes.h"
#include "tests/support/eigen_fits/eigen_reference_fits.h"

namespace {

using synthetic::Sampler;
using synthetic::Unit;

double Distance(const sGeoPoint& a, const Eigen::Vector3d& b)
{
    return (eigenref::ToEigen(a) - b).norm();
}

// Presets only the normal of the in-out shape; the fit finds its own normal and gives it the sign
// that agrees with this one.
sGeoShape WithNormal(const sGeoPoint& normal)
{
    sGeoShape shape;
    shape.vector = normal;
    return shape;
}

TEST(CircleFitTest, ThreeExactPointsGiveTheirCircle)
{
    // All three lie 5 from (0, 0, 2) in the plane z = 2; for the third, sqrt(9 + 16) = 5.
    const std::vector<sGeoPoint> points = {{5, 0, 2}, {0, 5, 2}, {-3, -4, 2}};
    sGeoShape circle = WithNormal({0, 0, 1});
    sBestFitStatistics s;
    ASSERT_EQ(GeoFitCircleOrSphere(kGeoCircle, points, circle, true, 1e-5, &s), 1);
    EXPECT_NEAR(GeoDistance(circle.point, {0, 0, 2}), 0.0, 1e-14);
    EXPECT_NEAR(circle.radius, 5.0, 1e-14);
    EXPECT_NEAR(circle.vector.z, 1.0, 1e-15);
    EXPECT_EQ(circle.value, 0.0);
    EXPECT_LT(s.maximum, 1e-14);
}

TEST(CircleFitTest, ExactArcsAreRecoveredWithTheCallersNormalSign)
{
    const sGeoPoint centre = {-40, 12.5, 300};
    const sGeoPoint normal = Unit({0.2, -0.9, 0.3});
    const double radius = 37.5;
    // A whole, a quarter and a twelfth of a circle. A short arc holds centre and radius only
    // weakly, yet exact points must still give both to 1e-9 of the radius, here 3.75e-8.
    for (double arc : {2 * std::numbers::pi, std::numbers::pi / 2, std::numbers::pi / 6}) {
        for (double sign : {1.0, -1.0}) {
            Sampler sampler;
            const std::vector<sGeoPoint> points = sampler.Circle(centre, normal, radius, arc, 60);
            sGeoShape circle = WithNormal(synthetic::Scale(normal, sign));
            sBestFitStatistics s;
            ASSERT_EQ(GeoFitCircleOrSphere(kGeoCircle, points, circle, true, 1e-5, &s), 1) << arc;
            EXPECT_LT(GeoDistance(circle.point, centre), 1e-9 * radius) << arc;
            EXPECT_NEAR(circle.radius, radius, 1e-9 * radius) << arc;
            // For unit vectors along one line the dot product is +1 or -1, so it must equal the
            // sign that was put on the normal passed in.
            EXPECT_NEAR(synthetic::Dot(circle.vector, normal), sign, 1e-12) << arc;
            EXPECT_LT(s.maximum, 1e-9 * radius);
        }
    }
}

TEST(CircleFitTest, NoisyCircleAgreesWithTheReferenceFit)
{
    const double noise = 0.01;
    for (double arc : {2 * std::numbers::pi, std::numbers::pi}) {
        Sampler sampler(noise);
        const std::vector<sGeoPoint> points = sampler.Circle({1, 2, 3}, Unit({1, 1, 1}), 25.0, arc, 2000);
        // This normal is about 55 degrees off the true direction (1, 1, 1), so the fit may not
        // rely on it being close.
        sGeoShape circle = WithNormal({0, 0, 1});
        sBestFitStatistics s;
        ASSERT_EQ(GeoFitCircleOrSphere(kGeoCircle, points, circle, true, 1e-5, &s), 1);
        const eigenref::Circle reference = eigenref::FitCircle(points);
        // Both fits see the same 2000 points, so they may differ by only a tenth of the noise,
        // 0.001, although single points scatter far more.
        EXPECT_LT(Distance(circle.point, reference.centre), 0.1 * noise) << arc;
        EXPECT_NEAR(circle.radius, reference.radius, 0.1 * noise) << arc;
        // The normal is that of the best plane, not of three noisy points.
        const Eigen::Vector3d n = eigenref::ToEigen(circle.vector);
        // The length of the cross product is the sine of the angle between the normals and ignores
        // their signs, so the reference normal may point either way.
        EXPECT_LT(n.cross(reference.normal).norm(), 1e-6) << arc;
        EXPECT_LT(s.maximum, 6 * noise);
    }
}

TEST(SphereFitTest, ExactSpheresAreRecovered)
{
    const sGeoPoint centre = {120, -75, 33};
    const double radius = 12.7;
    // Four points (three on the equator and the pole, which lies on the seed
    // circle's axis), a whole sphere and a shallow cap.
    const std::vector<sGeoPoint> four = {
        {132.7, -75, 33}, {120, -62.3, 33}, {120, -75, 45.7}, {107.3, -75, 33}};
    Sampler sampler;
    const std::vector<std::vector<sGeoPoint>> sets = {
        four, sampler.Sphere(centre, radius, Unit({1, 2, 3}), std::numbers::pi, 200),
        sampler.Sphere(centre, radius, Unit({0, 0, 1}), std::numbers::pi / 6, 200)};
    for (const std::vector<sGeoPoint>& points : sets) {
        // No normal is preset, since a sphere has none to orient, and the seeding flag lets the
        // fit find its own starting centre.
        sGeoShape sphere;
        sBestFitStatistics s;
        ASSERT_EQ(GeoFitCircleOrSphere(kGeoSphere, points, sphere, true, 1e-5, &s), 1) << points.size();
        EXPECT_LT(GeoDistance(sphere.point, centre), 1e-9 * radius);
        EXPECT_NEAR(sphere.radius, radius, 1e-9 * radius);
        EXPECT_LT(s.maximum, 1e-9 * radius);
    }
}

TEST(SphereFitTest, NoisySphereAgreesWithTheReferenceFit)
{
    const double noise = 0.005;
    for (double cap : {std::numbers::pi, std::numbers::pi / 2}) {
        Sampler sampler(noise);
        const std::vector<sGeoPoint> points = sampler.Sphere({3, 4, 5}, 10.0, Unit({0, 1, 1}), cap, 3000);
        sGeoShape sphere;
        sBestFitStatistics s;
        ASSERT_EQ(GeoFitCircleOrSphere(kGeoSphere, points, sphere, true, 1e-5, &s), 1);
        const eigenref::Sphere reference = eigenref::FitSphere(points);
        EXPECT_LT(Distance(sphere.point, reference.centre), 0.1 * noise) << cap;
        EXPECT_NEAR(sphere.radius, reference.radius, 0.1 * noise) << cap;
        // A deviation from a sphere is measured along the radius and so sees one noisy direction,
        // which puts the statistic near the noise itself.
        EXPECT_NEAR(s.statistic, noise, 0.1 * noise);
    }
}

TEST(SphereFitTest, UnseededFitStartsFromTheGivenCentre)
{
    Sampler sampler;
    const std::vector<sGeoPoint> points = sampler.Sphere({1, 1, 1}, 5.0, {0, 0, 1}, std::numbers::pi, 100);
    sGeoShape sphere;
    // With the seeding flag false the fit starts here, (0.5, -0.5, 0.2) or about 0.73 away from
    // the true centre.
    sphere.point = {1.5, 0.5, 1.2};
    // The statistics pointer may be null when the caller does not want them.
    ASSERT_EQ(GeoFitCircleOrSphere(kGeoSphere, points, sphere, false, 1e-12, nullptr), 1);
    EXPECT_LT(GeoDistance(sphere.point, {1, 1, 1}), 1e-9);
    EXPECT_NEAR(sphere.radius, 5.0, 1e-9);
}

// A refused fit returns 0 and leaves the caller's shape as it was, so an earlier result survives
// the failure.
TEST(CircleSphereFitTest, DegenerateInputFailsWithoutWriting)
{
    struct Case {
        const char* name;
        int kind;
        std::vector<sGeoPoint> points;
        double tolerance;
    };
    Sampler sampler;
    // A circle needs three points and a sphere four. Points of one circle lie on infinitely many
    // spheres, so they fix none. The 1e308 coordinates are finite, but a difference such as 1e308
    // - (-1e308) overflows to infinity. The negative tolerance of the last case can't be met by a
    // step length, which is at least zero.
    const Case cases[] = {
        {"circle of two points", kGeoCircle, {{1, 0, 0}, {0, 1, 0}}, 1e-5},
        {"sphere of three points", kGeoSphere, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1e-5},
        {"collinear circle", kGeoCircle, {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}}, 1e-5},
        {"three collinear", kGeoCircle, {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, 1e-5},
        {"coincident seed points", kGeoCircle, {{1, 1, 1}, {1, 1, 1}, {2, 2, 0}}, 1e-5},
        {"coplanar sphere", kGeoSphere, sampler.Circle({0, 0, 0}, {0, 0, 1}, 5, 2 * std::numbers::pi, 12),
         1e-5},
        {"not a number", kGeoSphere, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {NAN, 0, 0}}, 1e-5},
        {"overflowing distances",
         kGeoCircle,
         {{1e308, 0, 0}, {-1e308, 1, 0}, {0, 1e308, 5}, {3, 4, 5}},
         1e-5},
        {"no convergence", kGeoSphere, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}}, -1.0},
    };
    for (const Case& c : cases) {
        sGeoShape shape;
        // Marker values: a write made before the failure was noticed would replace them.
        shape.radius = 42;
        shape.point = {7, 7, 7};
        EXPECT_EQ(GeoFitCircleOrSphere(c.kind, c.points, shape, true, c.tolerance, nullptr), 0) << c.name;
        EXPECT_EQ(shape.radius, 42) << c.name;
        EXPECT_EQ(shape.point.x, 7) << c.name;
    }
}

// Tells the three results of the seeding step apart: 0 for too few points, kGeoSeedDegenerate for
// chords too nearly parallel, and 1 for a usable circle.
TEST(CircleSphereSeedTest, SeedResults)
{
    sGeoShape shape;
    EXPECT_EQ(GeoSeedCircleOrSphere(kGeoCircle, std::vector<sGeoPoint>{{0, 0, 0}, {1, 0, 0}}, shape), 0);
    EXPECT_EQ(
        GeoSeedCircleOrSphere(kGeoSphere, std::vector<sGeoPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, shape), 0);
    // Chords within 1e-4 rad of parallel.
    const std::vector<sGeoPoint> flat = {{0, 0, 0}, {1, 0, 0}, {2, 0.00005, 0}};
    // The second chord rises 0.00005 over a length of 1, so it turns by 5e-5 rad from the first,
    // half of the limit.
    EXPECT_EQ(GeoSeedCircleOrSphere(kGeoCircle, flat, shape), kGeoSeedDegenerate);
    const std::vector<sGeoPoint> three = {{2, 0, 0}, {0, 2, 0}, {-2, 0, 0}};
    ASSERT_EQ(GeoSeedCircleOrSphere(kGeoCircle, three, shape), 1);
    EXPECT_NEAR(GeoDistance(shape.point, {0, 0, 0}), 0.0, 1e-15);
    EXPECT_NEAR(shape.radius, 2.0, 1e-15);
    // Either sign of the seeded normal is accepted; only its axis is checked.
    EXPECT_NEAR(std::fabs(shape.vector.z), 1.0, 1e-15);
}

}  // namespace
