// The locator lock algorithm, fed with the readings of a probe that rests in seats
// of a pattern placed on the bench.

#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/win32_error.h"
#include "references/components/vaq.h"
#include "references/geometry/geometry_transforms.h"
#include "references/geometry/geometry_vectors.h"
#include "references/locator/locator_errors.h"
#include "tests/references/reference_test_support.h"

namespace {

using namespace reftest;

// Seat index of column c and row r of the demo grid (4 rows).
constexpr std::size_t Seat(std::size_t column, std::size_t row)
{
    return column * 4 + row;
}

class DemoGrid : public ::testing::Test {
protected:
    DemoGrid() : m_seats(DemoGridSeats()) { m_grid = LoadReference(DataReferences() / "DemoGrid.vaq"); }

    cVAQ& Grid() { return static_cast<cVAQ&>(*m_grid); }
    sGeoPoint OnBench(std::size_t seat) const { return Place(m_seats[seat]); }
    std::vector<sGeoPoint> Triangle() const
    {
        return {OnBench(Seat(1, 1)), OnBench(Seat(2, 1)), OnBench(Seat(1, 2))};
    }

    std::vector<sGeoPoint> m_seats;
    std::unique_ptr<cReference> m_grid;
};

TEST_F(DemoGrid, RestIsReportedOnExactlyOneReading)
{
    ASSERT_EQ(m_seats.size(), 20u);
    cProbeStream probe(Grid());
    const std::vector<int> results = probe.Rest(OnBench(0), 200);
    EXPECT_EQ(Count(results, REFERENCE_REST_REACHED), 1);
    // The 62nd reading at the spot, counting the one that stored the position.
    EXPECT_EQ(results[61], REFERENCE_REST_REACHED);
    EXPECT_EQ(Count(results, REFERENCE_NO_CHANGE), 199);
}

TEST_F(DemoGrid, LocksOnExactlyOneReadingAndMapsIntoThePattern)
{
    cProbeStream probe(Grid());
    const std::vector<int> results = probe.RestOn(Triangle());
    EXPECT_EQ(Count(results, REFERENCE_LOCKED), 1);
    EXPECT_EQ(results.back(), REFERENCE_LOCKED) << "the departure from the third seat locks";
    EXPECT_EQ(Count(results, REFERENCE_REST_REACHED), 3);
    EXPECT_EQ(Grid().m_bLocked, 1);
    EXPECT_GE(Grid().m_dBestFit, 0.0);
    EXPECT_LT(Grid().m_dBestFit, 1e-6);
    const std::vector<int> matched(std::begin(Grid().m_nMatchedIndices), std::end(Grid().m_nMatchedIndices));
    EXPECT_THAT(matched, ::testing::UnorderedElementsAre(5, 9, 6));

    // From now on readings come out in the plate's frame.
    sGeoFrame frame = ProbeFrameAt(OnBench(Seat(4, 3)));
    sGeoFrame arm = frame;
    sReferenceReading reading;
    reading.fProbeDiameter = 6.0f;
    EXPECT_EQ(Grid().Check(frame, arm, reading), REFERENCE_ACTIVE);
    EXPECT_NEAR(frame.origin.x, m_seats[Seat(4, 3)].x, 1e-6);
    EXPECT_NEAR(frame.origin.y, m_seats[Seat(4, 3)].y, 1e-6);
    EXPECT_NEAR(frame.origin.z, m_seats[Seat(4, 3)].z, 1e-6);
    EXPECT_NEAR(frame.axes[2].z, -1.0, 1e-9);
}

TEST_F(DemoGrid, ShortRestsGiveNoRestAndNoLock)
{
    cProbeStream probe(Grid());
    std::vector<int> results;
    for (const sGeoPoint& seat : Triangle()) {
        const std::vector<int> rest = probe.Rest(seat, 40);
        results.insert(results.end(), rest.begin(), rest.end());
    }
    results.push_back(probe.Reading({0, 0, 0}));
    EXPECT_EQ(Count(results, REFERENCE_LOCKED), 0);
    EXPECT_EQ(Count(results, REFERENCE_REST_REACHED), 0);
    for (const sGeoAxis& rest : Grid().m_LastRests) EXPECT_EQ(rest.point.x, 0.0);
}

TEST_F(DemoGrid, BestFitEqualToTheLargestAllowedStillLocks)
{
    // One rest 0.03 beside its seat: the fit keeps a residual.
    std::vector<sGeoPoint> rests = Triangle();
    rests[1].x += 0.03;
    cProbeStream(Grid()).RestOn(rests);
    ASSERT_EQ(Grid().m_bLocked, 1);
    const double bestFit = Grid().m_dBestFit;
    ASSERT_GT(bestFit, 0.005);

    std::unique_ptr<cReference> atLimit = LoadReference(DataReferences() / "DemoGrid.vaq");
    const std::vector<int> locked = cProbeStream(*atLimit, bestFit).RestOn(rests);
    EXPECT_EQ(Count(locked, REFERENCE_LOCKED), 1);
    EXPECT_EQ(static_cast<cVAQ&>(*atLimit).m_dBestFit, bestFit);

    std::unique_ptr<cReference> beyond = LoadReference(DataReferences() / "DemoGrid.vaq");
    const std::vector<int> none = cProbeStream(*beyond, std::nextafter(bestFit, 0.0)).RestOn(rests);
    EXPECT_EQ(Count(none, REFERENCE_LOCKED), 0);
    EXPECT_EQ(static_cast<cVAQ&>(*beyond).m_dBestFit, bestFit) << "matched, but not close enough";
}

TEST_F(DemoGrid, SidesAreMatchedWithinTwiceTheLargestBestFit)
{
    // The second rest moved along the side from the first: that side grows by the
    // move, the other two by less. With the default largest best fit (0.1) a side
    // 0.19 off still matches the pattern, one 0.21 off does not.
    for (const auto& [move, matches] : {std::pair(0.19, true), std::pair(0.21, false)}) {
        std::vector<sGeoPoint> rests = Triangle();
        const double dx = rests[1].x - rests[0].x;
        const double dy = rests[1].y - rests[0].y;
        const double dz = rests[1].z - rests[0].z;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        rests[1] = {rests[1].x + move * dx / length, rests[1].y + move * dy / length,
                    rests[1].z + move * dz / length};
        std::unique_ptr<cReference> grid = LoadReference(DataReferences() / "DemoGrid.vaq");
        cProbeStream(*grid).RestOn(rests);
        EXPECT_EQ(static_cast<cVAQ&>(*grid).m_dBestFit >= 0.0, matches) << move;
    }
}

TEST_F(DemoGrid, ThreeRestsOnOneSeatUnlock)
{
    cProbeStream probe(Grid());
    probe.RestOn(Triangle());
    ASSERT_EQ(Grid().m_bLocked, 1);

    // Away from every seat the gesture changes nothing.
    const sGeoPoint nowhere = Place({200, 200, 0});
    std::vector<int> results = probe.RestOn({nowhere, nowhere, nowhere});
    EXPECT_EQ(Count(results, REFERENCE_UNLOCKED), 0);
    EXPECT_EQ(Grid().m_bLocked, 1);

    results = probe.RestOn({OnBench(Seat(3, 2)), OnBench(Seat(3, 2)), OnBench(Seat(3, 2))});
    EXPECT_EQ(Count(results, REFERENCE_UNLOCKED), 1);
    EXPECT_EQ(results.back(), REFERENCE_UNLOCKED);
    EXPECT_EQ(Grid().m_bLocked, 0);
    // Unlocked, readings keep the bench's frame.
    sGeoFrame frame = ProbeFrameAt({1, 2, 3});
    sReferenceReading reading;
    Grid().Check(frame, frame, reading);
    EXPECT_NEAR(frame.origin.x, 1.0, 1e-12);
}

TEST_F(DemoGrid, RestWithoutStableReadingsGivesNoRestPosition)
{
    // The history is emptied when it overflows: a departure right then finds no
    // stable reading of the rest, and no rest position is made of nothing.
    cProbeStream probe(Grid());
    probe.Rest(OnBench(0), static_cast<int>(cPositionHistory::kCapacity) + 1);
    EXPECT_EQ(probe.Reading(OnBench(1)), REFERENCE_NO_CHANGE);
    for (const sGeoAxis& rest : Grid().m_LastRests) {
        EXPECT_TRUE(std::isfinite(rest.point.x));
        EXPECT_EQ(rest.point.x, 0.0);
    }
}

TEST(Locator, AmbiguousTriangleGivesNoLock)
{
    std::unique_ptr<cReference> grid = LoadReference(TestReferences() / "RegularGrid.vaq");
    const std::vector<int> results =
        cProbeStream(*grid).RestOn({Place({25, 25, 0}), Place({50, 25, 0}), Place({25, 50, 0})});
    EXPECT_EQ(platform::GetLastError(), GRIDVAQ_PATTERN_INDETERMINANT);
    EXPECT_EQ(Count(results, REFERENCE_LOCKED), 0);
    EXPECT_EQ(static_cast<cVAQ&>(*grid).m_dBestFit, -1.0);
}

TEST(Locator, NearlyEqualLongestSidesAreReadFromTheShortSide)
{
    // A 3 x 3 plate whose seats 1, 3 and 8 make a triangle with two sides of the
    // same length. The third rest is moved so that one of them grows by 0.15 and
    // the other shrinks by as much: differing by less than four times the largest
    // best fit (0.4), they still count as equal, the triangle is read from its
    // short side and matches the plate.
    const std::vector<sGeoPoint> seats = {{0, 0, 0},   {1, 30, 0}, {-2, 61, 0}, {29, -1, 0},    {31, 32, 0},
                                          {28, 58, 0}, {62, 2, 0}, {59, 29, 0}, {61.5, 56.5, 0}};
    std::string file = "[GUID]\r\n77\r\n[NAME]\r\nKite\r\n$$\r\n3 3 0.2 6 1\r\n";
    for (const sGeoPoint& seat : seats)
        file += std::to_string(seat.x) + " " + std::to_string(seat.y) + " 0\r\n";
    const std::filesystem::path path = TempFolder() / "kite.vaq";
    WriteFileBytes(path, file);

    std::vector<sGeoPoint> rests = {Place(seats[1]), Place(seats[3]), Place(seats[8])};
    ASSERT_NEAR(GeoDistance(rests[0], rests[2]), GeoDistance(rests[1], rests[2]), 1e-9);
    sGeoPoint a, b;
    GeoDistanceAndUnit(rests[0], rests[2], a);
    GeoDistanceAndUnit(rests[1], rests[2], b);
    const double scale = 0.15 / (1.0 - (a.x * b.x + a.y * b.y + a.z * b.z));
    rests[2] = {rests[2].x + scale * (a.x - b.x), rests[2].y + scale * (a.y - b.y), rests[2].z};
    ASSERT_NEAR(GeoDistance(rests[0], rests[2]) - GeoDistance(rests[1], rests[2]), 0.3, 0.01);

    std::unique_ptr<cReference> grid = LoadReference(path);
    ASSERT_NE(grid, nullptr);
    cProbeStream(*grid).RestOn(rests);
    EXPECT_GE(static_cast<cVAQ&>(*grid).m_dBestFit, 0.0);
    const std::vector<int> matched(std::begin(static_cast<cVAQ&>(*grid).m_nMatchedIndices),
                                   std::end(static_cast<cVAQ&>(*grid).m_nMatchedIndices));
    EXPECT_THAT(matched, ::testing::ElementsAre(1, 3, 8));
}

TEST(Locator, ToolLockNamesTheTool)
{
    std::unique_ptr<cReference> tool = LoadReference(TestReferences() / "Tool.vaq");
    const std::vector<int> results =
        cProbeStream(*tool).RestOn({Place({110, 18, 0}), Place({100, 0, 0}), Place({145, 0, 0})});
    EXPECT_EQ(Count(results, REFERENCE_LOCKED), 1);
    EXPECT_EQ(tool->GetItemName(), "Reamer-B");
    EXPECT_EQ(tool->GetStatusText(REFERENCE_LOCKED, true), "Part: Reamer-B\r\nTOOVAQ - LOCKED");
}

TEST(Locator, SpaceLocatorMovesSeatsForAnotherBall)
{
    // The pattern holds centres of a 6 mm ball; a 4 mm ball rests deeper in each
    // cone, along the seat's axis.
    std::unique_ptr<cReference> space = LoadReference(TestReferences() / "Space.vaq");
    const double drop = (4.0 - 6.0) / 1.414213562;
    const std::vector<int> results =
        cProbeStream(*space, 0.1, 4.0f)
            .RestOn({Place({0, 0, drop}), Place({20, 0, drop}), Place({5, 30, drop})});
    EXPECT_EQ(Count(results, REFERENCE_LOCKED), 1);
    EXPECT_LT(static_cast<cVAQ&>(*space).m_dBestFit, 1e-6);
}

TEST(Locator, PartLocatorLocksOnAFeatureAndNamesIt)
{
    std::unique_ptr<cReference> part = LoadReference(TestReferences() / "PartLocator.vaq");
    const std::vector<int> results =
        cProbeStream(*part).RestOn({Place({0, 0, 0}), Place({40, 0, 0}), Place({40, 25, 0})});
    EXPECT_EQ(Count(results, REFERENCE_LOCKED), 1);
    EXPECT_EQ(part->GetItemName(), "Bracket");
    EXPECT_EQ(part->GetStatusText(REFERENCE_LOCKED, true), "Bracket part\r\nPARTVAQ - LOCKED");
}

sHistorySample Sample(double x, bool stable = false, bool endOfRest = false)
{
    sHistorySample sample;
    sample.Centre = {x, 0, 0};
    sample.bStable = stable;
    sample.bEndOfRest = endOfRest;
    return sample;
}

TEST(PositionHistory, RestCentreIsTheTrimmedMeanOfTheLastRest)
{
    cPositionHistory history;
    EXPECT_FALSE(history.RestCentre()) << "no sample";
    history.Push(Sample(9));
    history.Push(Sample(1));
    EXPECT_FALSE(history.RestCentre()) << "no stable sample";

    cPositionHistory rest;
    rest.Push(Sample(99, false, true));
    // 100 stable samples: 20 are trimmed at each end.
    for (int i = 0; i < 100; ++i)
        rest.Push(Sample(i < 20 ? -1000.0 : (i >= 80 ? 1000.0 : 10.0 + (i % 2)), true));
    rest.Push(Sample(50));  // the departure
    const std::optional<sGeoPoint> centre = rest.RestCentre();
    ASSERT_TRUE(centre);
    EXPECT_DOUBLE_EQ(centre->x, 10.5);

    // A run shorter than the window before the last mark is no rest.
    cPositionHistory shortRest;
    shortRest.Push(Sample(0, false, true));
    for (int i = 0; i < 59; ++i) shortRest.Push(Sample(1, true));
    shortRest.Push(Sample(2));
    EXPECT_FALSE(shortRest.RestCentre());
}

}  // namespace
