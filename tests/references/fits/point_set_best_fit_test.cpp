/*
 * Checks the fit that moves measured points onto nominal ones, paired by their position in the two
 * vectors. The tests move nominal points by a known motion to get the measured set, and the fitted
 * transform must bring them back; Carry applies it through the library's own point transform.
 * Noisy sets are compared with an Eigen least-squares alignment. Refused input must leave
 * transform and statistics unchanged.
 */
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>
#include <Eigen/Geometry>

#include "references/fits/point_set_best_fit.h"
#include "references/geometry/geometry_transforms.h"
#include "references/geometry/geometry_vectors.h"
#include "tests/references/synthetic_shapes.h"
#include "tests/support/eigen_fits/eigen_reference_fits.h"

namespace {

// A rigid motion p -> R p + t.
struct Motion {
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
    // Rotates first and shifts afterwards, so the shift is not turned.
    sGeoPoint Apply(const sGeoPoint& p) const
    {
        const Eigen::Vector3d q = R * eigenref::ToEigen(p) + t;
        return {q.x(), q.y(), q.z()};
    }
};

// The angle is in radians. The axis may have any length but zero, as it is normalised here;
// AngleAxisd requires a unit axis.
Motion Rotation(double angle, const Eigen::Vector3d& axis, const Eigen::Vector3d& t)
{
    return {Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix(), t};
}

std::vector<sGeoPoint> Moved(const std::vector<sGeoPoint>& points, const Motion& m)
{
    std::vector<sGeoPoint> out;
    for (const sGeoPoint& p : points) out.push_back(m.Apply(p));
    return out;
}

sGeoPoint Carry(const sGeoTransform& t, const sGeoPoint& p)
{
    std::vector<sGeoPoint> one = {p};
    // Source and target are the same vector, so the point is transformed in place.
    GeoTransformPoints(one, one, t, kGeoScaleNone);
    return one[0];
}

struct Fit {
    int result;
    sGeoTransform transform;
    sBestFitStatistics statistics;
};

// Fills the statistics with a non-zero byte before the call, so a field left unset can't pass for
// zero. The mask names the freedoms the fit may use. The two frames are dropped, since no test
// looks at them.
Fit FitSets(const std::vector<sGeoPoint>& measured, const std::vector<sGeoPoint>& nominal,
            int mask = kBestFitAllFreedoms)
{
    Fit fit;
    std::memset(&fit.statistics, 0x5A, sizeof fit.statistics);
    sGeoFrame a;
    sGeoFrame b;
    fit.result = BestFitPointSets(measured, nominal, a, b, fit.transform, 1e-6, mask, fit.statistics);
    return fit;
}

// Three points off a common line, the fewest that fix a rigid motion.
const std::vector<sGeoPoint> kSeats = {{0, 0, 0}, {100, 0, 0}, {30, 80, 5}};

TEST(PointSetBestFitTest, IdenticalPointsGiveTheIdentity)
{
    const Fit fit = FitSets(kSeats, kSeats);
    ASSERT_EQ(fit.result, 1);
    // These points are not in the fitted set; an identity must leave them in place as well.
    for (const sGeoPoint& p : {sGeoPoint{1, 2, 3}, sGeoPoint{-50, 70, 9}})
        EXPECT_LT(GeoDistance(Carry(fit.transform, p), p), 1e-12);
    EXPECT_LT(fit.statistics.maximum, 1e-12);
    EXPECT_EQ(fit.transform.S[0], 1.0);
}

TEST(PointSetBestFitTest, RecoversRigidMotions)
{
    struct Case {
        const char* name;
        std::vector<sGeoPoint> nominal;
        Motion motion;  // measured = motion(nominal)
    };
    synthetic::Sampler sampler;
    const Case cases[] = {
        {"quarter turn about z and shift", kSeats, Rotation(std::numbers::pi / 2, {0, 0, 1}, {5, -7, 2})},
        {"general motion of three", kSeats, Rotation(2.3, {1, -2, 0.5}, {-300, 40, 12})},
        {"sixteen points", sampler.Sphere({10, 20, 30}, 50, {0, 0, 1}, std::numbers::pi, 16),
         Rotation(-0.8, {0.3, 1, 1}, {1, 2, 3})},
    };
    for (const Case& c : cases) {
        // The fit must find the inverse of the motion. The quarter turn with its shift takes the
        // seat (100, 0, 0) to (0, 100, 0) and on to (5, 93, 2), and the fitted transform has to
        // return it to (100, 0, 0).
        const std::vector<sGeoPoint> measured = Moved(c.nominal, c.motion);
        const Fit fit = FitSets(measured, c.nominal);
        ASSERT_EQ(fit.result, 1) << c.name;
        for (std::size_t k = 0; k < measured.size(); ++k)
            EXPECT_LT(GeoDistance(Carry(fit.transform, measured[k]), c.nominal[k]), 1e-9 * 100) << c.name;
        EXPECT_LT(fit.statistics.maximum, 1e-9 * 100) << c.name;
        // Indices start at 1, and a point must be named even when the deviations are close to
        // zero.
        EXPECT_GE(fit.statistics.index, 1);
    }
}

TEST(PointSetBestFitTest, NoisyPointsAgreeWithTheReferenceAlignment)
{
    const double noise = 0.01;
    synthetic::Sampler shape;
    const std::vector<sGeoPoint> nominal = shape.Plane({0, 0, 0}, {0, 0, 1}, 200, 120, 16);
    // A second sampler with its own seed disturbs only the measured points; the nominal ones come
    // from the exact sampler and stay exact.
    synthetic::Sampler noisy(noise, 99);
    std::vector<sGeoPoint> measured = Moved(nominal, Rotation(0.6, {1, 1, 3}, {20, -10, 4}));
    for (sGeoPoint& p : measured) p = noisy.Noisy(p);

    const Fit fit = FitSets(measured, nominal);
    ASSERT_EQ(fit.result, 1);
    // The least-squares rigid alignment of the same points.
    const Eigen::Matrix4d reference = eigenref::AlignRigid(measured, nominal);
    double largest = 0;
    for (std::size_t k = 0; k < measured.size(); ++k) {
        // Compares where the points land rather than the matrices. The reference maps measured to
        // nominal, the same direction as the fitted transform.
        const Eigen::Vector3d expected = reference.topLeftCorner<3, 3>() * eigenref::ToEigen(measured[k]) +
                                         reference.topRightCorner<3, 1>();
        EXPECT_LT((eigenref::ToEigen(Carry(fit.transform, measured[k])) - expected).norm(), 0.1 * noise);
        largest = std::max(largest, (expected - eigenref::ToEigen(nominal[k])).norm());
    }
    // The reported maximum is the largest distance left between a moved point and its nominal
    // partner, here worked out from the reference alignment.
    EXPECT_NEAR(fit.statistics.maximum, largest, 0.1 * noise);
}

TEST(PointSetBestFitTest, MaskKeepsFixedFreedoms)
{
    // Only translations free: a pure shift is found, the rotation stays identity.
    const std::vector<sGeoPoint> measured = Moved(kSeats, Rotation(0, {0, 0, 1}, {3, -4, 5}));
    const Fit fit = FitSets(measured, kSeats, kBestFitTranslateX | kBestFitTranslateY | kBestFitTranslateZ);
    ASSERT_EQ(fit.result, 1);
    EXPECT_LT(GeoDistance(Carry(fit.transform, measured[1]), kSeats[1]), 1e-9);
    // Exact on purpose: a freedom outside the mask must not pick up even a rounding error.
    EXPECT_EQ(fit.transform.R[0].x, 1.0);
}

TEST(PointSetBestFitTest, BadInputFailsWithoutWriting)
{
    struct Case {
        const char* name;
        std::vector<sGeoPoint> measured;
        std::vector<sGeoPoint> nominal;
    };
    // Points on one line leave the turn about that line undetermined, so either set being
    // collinear is enough for a refusal.
    const Case cases[] = {
        {"two points", {{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}},
        {"counts differ", kSeats, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}}},
        {"collinear nominal", kSeats, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}},
        {"collinear measured", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, kSeats},
        {"not a number", {{0, 0, 0}, {1, NAN, 0}, {0, 1, 0}}, kSeats},
    };
    for (const Case& c : cases) {
        sGeoFrame a;
        sGeoFrame b;
        sGeoTransform t;
        // Marker values here and in the statistics show whether a refused fit wrote anything.
        t.O = {7, 7, 7};
        sBestFitStatistics s;
        s.maximum = 42;
        EXPECT_EQ(BestFitPointSets(c.measured, c.nominal, a, b, t, 1e-6, kBestFitAllFreedoms, s), 0)
            << c.name;
        EXPECT_EQ(t.O.x, 7) << c.name;
        EXPECT_EQ(s.maximum, 42) << c.name;
    }
}

}  // namespace
