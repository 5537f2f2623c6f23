// The fits on fixed noisy data sets against the results the fits gave before
// their passes over the points were made cheaper: the speed-up must not move a
// result beyond the fit's own convergence tolerance.

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "references/fits/circle_sphere_fit.h"
#include "references/fits/line_fit.h"
#include "references/fits/plane_fit.h"
#include "references/fits/round_slot_fit.h"
#include "tests/references/synthetic_shapes.h"

namespace {

using synthetic::Sampler;
using synthetic::Unit;

// Point count and noise of the line, plane, circle and sphere sets. The recorded numbers hold only
// for these values and the sampler seeds used below; changing one of them means recording the
// results anew.
constexpr int kPoints = 3000;
constexpr double kNoise = 0.01;

// Flattens a record in the order of the recorded vectors. The direction must stay first, because
// the comparison gives entries 0 to 2 their own tolerance.
std::vector<double> Values(const sGeoAxis& a)
{
    return {a.vector.x, a.vector.y, a.vector.z, a.point.x, a.point.y, a.point.z, a.value};
}
std::vector<double> Values(const sGeoShape& s)
{
    // The cast selects the overload for the axis record; without it this function would call
    // itself without end.
    std::vector<double> v = Values(static_cast<const sGeoAxis&>(s));
    v.push_back(s.radius);
    return v;
}
// The index goes last, where the comparison looks for it. A double holds an index up to 3000
// exactly.
void Append(std::vector<double>& v, const sBestFitStatistics& s)
{
    v.push_back(s.maximum);
    v.push_back(s.statistic);
    v.push_back(s.index);
}

// Results of the fits before the speed-up, printed with 17 digits.
// Line and plane: direction, point, value, then the statistics (maximum,
// statistic, index). Circle and sphere: the same plus the radius before the
// statistics. Slot: the axis record, then the form record.
const std::vector<double> kLineBefore = {
    0.43643706196433263, 0.87287096003738096, 0.21821773087300345,  110.03817153034899,   220.07608600107142,
    57.519046385716635,  499.51825256896456,  0.037860344653758066, 0.014087852925377677, 566};
// Entry 6 is the extent from the centroid, 179.7, just under the half diagonal of the 300 by 200
// plate, sqrt(150^2 + 100^2) = 180.3.
const std::vector<double> kPlaneBefore = {-0.095346170225462518, 0.28604036213580414,
                                          -0.9534621225054275,   9.2799777843715852,
                                          -0.57439115383633355,  4.8998879014226349,
                                          179.73322934274302,    0.040091893604789625,
                                          0.010032465999933383,  989};
// The direction is that of (1, 0, 1), so x and z are near 1 / sqrt(2) = 0.7071. The radius is
// entry 7, after a value of 0.
const std::vector<double> kCircleBefore = {0.70711029088849153,
                                           -1.3777437057471019e-05,
                                           0.7071032713329608,
                                           4.9999225302125927,
                                           4.9998979862239352,
                                           5.000033152436254,
                                           0,
                                           39.999805316801904,
                                           0.042061111826939168,
                                           0.010119665240087013,
                                           1821};
// A sphere has no direction of its own. The first three entries are what the fit leaves in the
// vector, far from the sampling axis (0.3, 0, 1), but they are compared all the same.
const std::vector<double> kSphereBefore = {-0.95139471600182779,
                                           -0.28909404573316161,
                                           0.10617309963184669,
                                           0.99992005354284696,
                                           -2.0001388164208693,
                                           2.99981290401319,
                                           0,
                                           25.000084054418355,
                                           0.033297782532038411,
                                           0.0096444145346310083,
                                           1740};
// Entries 0 to 6 are the axis record and 7 to 14 the form record. Both hold the slot's centre, so
// entries 3 to 5 return as 10 to 12.
const std::vector<double> kSlotBefore = {5.9622662302740055e-05, 0.99503591224643273,
                                         -0.099516479967127508,  0.9991935390114407,
                                         21.901259953776069,     1.010010401609005,
                                         40.002150275823915,     0.19518810703483028,
                                         0.097590782847026825,   0.97589837686895653,
                                         0.9991935390114407,     21.901259953776069,
                                         1.010010401609005,      100,
                                         7.999673178868397};

std::vector<double> FitLine()
{
    // Not const, because the line fit replaces the points with their projections onto the line.
    auto points = Sampler(kNoise, 101).Line({1, 2, 3}, Unit({1, 2, 0.5}), 500, kPoints);
    sGeoAxis line;
    sBestFitStatistics s;
    // An empty vector marks a failed fit; the size check in the test then reports 0 entries
    // against 10.
    if (GeoFitLine(points, line, 1e-7, &s) != 1) return {};
    auto v = Values(line);
    Append(v, s);
    return v;
}

std::vector<double> FitPlane()
{
    auto points = Sampler(kNoise, 102).Plane({10, 0, 5}, Unit({0.1, -0.3, 1}), 300, 200, kPoints);
    sGeoAxis plane;
    sBestFitStatistics s;
    if (GeoFitPlane(points, plane, 1e-7, &s) != 1) return {};
    auto v = Values(plane);
    Append(v, s);
    return v;
}

// Serves both kinds, each with its own shape and seed; the case table binds the kind.
std::vector<double> FitRound(int kind)
{
    auto points =
        kind == kGeoCircle
            ? Sampler(kNoise, 103).Circle({5, 5, 5}, Unit({1, 0, 1}), 40, 1.5 * std::numbers::pi, kPoints)
            : Sampler(kNoise, 104).Sphere({1, -2, 3}, 25, Unit({0.3, 0, 1}), 0.6 * std::numbers::pi, kPoints);
    sGeoShape shape;
    sBestFitStatistics s;
    if (GeoFitCircleOrSphere(kind, points, shape, true, 1e-5, &s) != 1) return {};
    auto v = Values(shape);
    Append(v, s);
    return v;
}

std::vector<double> FitSlot()
{
    const sGeoPoint normal = Unit({0.2, 0.1, 1});
    // The axis must lie in the slot's plane, and a cross product with the normal does. (0.2, 0.1,
    // 1) x (1, 0, 0) = (0, 1, -0.1), scaled to a centre distance of 40; the recorded length is
    // 40.002.
    const sGeoPoint axis = synthetic::Scale(Unit(synthetic::Cross(normal, {1, 0, 0})), 40);
    // The first argument is the centre of one end, not of the slot. The recorded centre lies half
    // the axis further on: y = 2 + 20 * 0.995 = 21.90.
    auto points = Sampler(0.005, 105).RoundSlot({1, 2, 3}, axis, normal, 8, 0.5);
    sGeoAxis slotAxis;
    sGeoShape form;
    if (GeoFitRoundSlot(points, slotAxis, form) != 1) return {};
    auto v = Values(slotAxis);
    const auto f = Values(form);
    v.insert(v.end(), f.begin(), f.end());
    return v;
}

// Directions may turn by the angle tolerance of the fits (1e-7 rad), lengths
// move by that angle over the size of the data set, centres by the move
// tolerance of the circle and sphere passes (1e-5). The index of the largest
// deviation must stay.
TEST(FitRecordedResultsTest, ResultsEqualThoseBeforeTheSpeedUp)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the fits that need a kind are wrapped in lambdas that
        // capture nothing.
        std::vector<double> (*fit)();
        const std::vector<double>& before;
        // Applies to entries 0 to 2. Circle, sphere and slot are allowed ten times the turn of the
        // line and plane.
        double directionTolerance;
        double lengthTolerance;
        // False for the slot: its last entry is the radius, which must be compared as a length.
        bool hasIndex;
    };
    const Case cases[] = {
        {"line", FitLine, kLineBefore, 1e-7, 1e-4, true},
        {"plane", FitPlane, kPlaneBefore, 1e-7, 1e-4, true},
        {"circle", [] { return FitRound(kGeoCircle); }, kCircleBefore, 1e-6, 1e-4, true},
        {"sphere", [] { return FitRound(kGeoSphere); }, kSphereBefore, 1e-6, 1e-4, true},
        {"slot", FitSlot, kSlotBefore, 1e-6, 1e-4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> now = c.fit();
        // Has to stop the test on a mismatch, since the loop below uses the new vector's length to
        // index both vectors.
        ASSERT_EQ(now.size(), c.before.size());
        const std::size_t last = now.size() - 1;
        for (std::size_t i = 0; i < now.size(); ++i) {
            // The index is compared exactly, as a neighbouring index would mean that another point
            // now has the largest deviation.
            if (c.hasIndex && i == last) {
                EXPECT_EQ(now[i], c.before[i]) << "index";
                continue;
            }
            // The length tolerance also covers value, radius and the first two statistics; the
            // line's maximum of 0.03786, for instance, may move by 1e-4.
            EXPECT_NEAR(now[i], c.before[i], i < 3 ? c.directionTolerance : c.lengthTolerance) << i;
        }
    }
}

}  // namespace
