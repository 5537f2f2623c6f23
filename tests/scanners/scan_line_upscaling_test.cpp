// Up-scaling of scan lines: runs, splines, linear stretches, copied gaps, limits.
#include "scanners/scan_line_upscaling.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "scanners/settings/scanning_settings.h"
#include "tests/foundation/global_log_capture.h"

namespace {

// Checks the densifying of scan lines at two levels: UpScaleScanLine() on plain arrays, and the
// frame functions, which take factor and tolerances from the scanner profile. A densified run of n
// valid points gives (n - 1) x factor + 1 points, while an invalid point is copied once and breaks
// the run. Outside the limits the array function returns -1, whereas the frame functions return 0
// and leave the frame as it was. The last test pins the exact bytes for each factor.
constexpr double kTolerance = 0.1;

std::vector<sScannerLine> Line(std::initializer_list<std::array<double, 3>> points)
{
    std::vector<sScannerLine> line;
    for (const auto& p : points) line.push_back({.dXYZ = {p[0], p[1], p[2]}, .dIJK = {}, .nValid = 1});
    return line;
}

struct sResult {
    std::vector<sScannerLine> points;
    uint32_t valid = 0;
    int32_t written = 0;
};

sResult UpScale(const std::vector<sScannerLine>& in, int32_t factor)
{
    sResult r;
    // Room enough for a densified line, as (n - 1) x factor + 1 is at most n x factor. The max()
    // keeps a zero or negative factor from giving an empty or huge size.
    r.points.resize(in.size() * static_cast<std::size_t>(std::max(factor, 1)));
    r.written = UpScaleScanLine(in.data(), static_cast<int32_t>(in.size()), r.points.data(), factor,
                                kTolerance, kTolerance, kTolerance, r.valid);
    // Cut to what was written, so that later comparisons see no unused records. After 0 or -1 the
    // size stays.
    if (r.written > 0) r.points.resize(static_cast<std::size_t>(r.written));
    return r;
}

TEST(ScanLineUpScalingTest, Factor3OnFourCollinearPointsGivesTenWithTheInputsEveryThirdPlace)
{
    const auto in = Line({{0, 0, 0}, {3, 6, -3}, {6, 12, -6}, {9, 18, -9}});
    // Three intervals of 3 steps and the end point make 10. One step is (1, 2, -1), so place i
    // holds (i, 2i, -i) and the inputs sit at 0, 3, 6 and 9.
    const sResult r = UpScale(in, 3);
    ASSERT_EQ(r.written, 10);
    EXPECT_EQ(r.valid, 10u);
    for (int32_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.points[i].nValid, 1);
        EXPECT_NEAR(double{r.points[i].dXYZ[0]}, i, 1e-12);
        EXPECT_NEAR(double{r.points[i].dXYZ[1]}, 2.0 * i, 1e-12);
        EXPECT_NEAR(double{r.points[i].dXYZ[2]}, -i, 1e-12);
        EXPECT_EQ(double{r.points[i].dIJK[0]}, 0.0);
    }
}

TEST(ScanLineUpScalingTest, Factor1LeavesSmoothLineUnchanged)
{
    // A curved line, y = x * x, so that a result pulled towards a straight line would show.
    const auto in = Line({{0, 0, 1}, {1, 1, 1}, {2, 4, 1}, {3, 9, 1}, {4, 16, 1}});
    const sResult r = UpScale(in, 1);
    ASSERT_EQ(r.written, 5);
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_NEAR(double{r.points[i].dXYZ[0]}, in[i].dXYZ[0], 1e-12);
        EXPECT_NEAR(double{r.points[i].dXYZ[1]}, in[i].dXYZ[1], 1e-12);
    }
}

TEST(ScanLineUpScalingTest, InvalidMiddlePointIsCopiedWithValid0AndNotCounted)
{
    auto in = Line({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    in[2].nValid = 0;
    const sResult r = UpScale(in, 2);
    // The first pair gains 0.5 between 0 and 1, the invalid point at 2 is copied, and 3 and 4 come
    // out as they are: 3 + 1 + 2 = 6 points, 5 of them valid.
    ASSERT_EQ(r.written, 6);
    EXPECT_EQ(r.valid, 5u);
    const double xs[] = {0, 0.5, 1, 2, 3, 4};
    const int32_t valid[] = {1, 1, 1, 0, 1, 1};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(double{r.points[i].dXYZ[0]}, xs[i], 1e-12) << i;
        EXPECT_EQ(r.points[i].nValid, valid[i]) << i;
    }
}

TEST(ScanLineUpScalingTest, OneIntervalRunAtTheEndIsLinear)
{
    auto in = Line({{0, 0, 0}, {1, 1, 1}, {3, 2, 5}});
    in[0].nValid = 0;
    const sResult r = UpScale(in, 4);
    // One copied point, then one interval of 4 steps with its end point: 1 + 4 + 1 = 6. X advances
    // by (3 - 1) / 4 = 0.5, and place 3, halfway, has Z (1 + 5) / 2 = 3.
    ASSERT_EQ(r.written, 6);
    EXPECT_EQ(r.valid, 5u);
    EXPECT_EQ(r.points[0].nValid, 0);
    const double xs[] = {0, 1, 1.5, 2, 2.5, 3};
    for (int32_t i = 0; i < 6; ++i) EXPECT_NEAR(double{r.points[i].dXYZ[0]}, xs[i], 1e-12) << i;
    EXPECT_NEAR(double{r.points[3].dXYZ[2]}, 3, 1e-12);
}

TEST(ScanLineUpScalingTest, NoValidPointIsMadeFromAnInvalidLastPoint)
{
    // The invalid last point lies on the line, so only its Valid tells it apart.
    auto in = Line({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    in[4].nValid = 0;
    const sResult r = UpScale(in, 3);
    // Four valid points give 3 x 3 + 1 = 10, and the invalid one follows as a copy. An X above 3
    // among the ten would mean that the invalid point had served as the end of an interval.
    ASSERT_EQ(r.written, 11);
    EXPECT_EQ(r.valid, 10u);
    EXPECT_EQ(r.points[10].nValid, 0);
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(r.points[i].nValid, 1) << i;
        EXPECT_LE(double{r.points[i].dXYZ[0]}, 3.0) << i;
    }
}

TEST(ScanLineUpScalingTest, LimitsAndEmptyLine)
{
    const auto in = Line({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    // The largest factor is 10, and 2002 points are refused even at factor 2. An empty line is no
    // error: it gives 0, though its pointers may be null.
    EXPECT_EQ(UpScale(in, 11).written, -1);
    EXPECT_EQ(UpScale(std::vector<sScannerLine>(2002), 2).written, -1);
    EXPECT_EQ(UpScale({}, 2).written, 0);
}

class UpScaleFrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_Settings.ReadMoverScanner(0, 12), 0u);
        ASSERT_EQ(m_Settings.ReadScanner(3, false), 0u);
        cScanner& profile = m_Settings.GetScanner();
        // Set to the tolerance of the array tests, so that results do not hang on the profile's
        // stored values.
        profile.dInterpolationTolerance0 = profile.dInterpolationTolerance1 =
            profile.dInterpolationTolerance2 = kTolerance;
    }
    // A frame of `count` collinear valid points.
    static sScannerFrame Frame(uint32_t count)
    {
        sScannerFrame frame;
        frame.NbPoints = frame.NbValidPoints = count;
        // The frame carries this array, so each test ends with FreeFramePoints(), which gets
        // whatever array the frame holds by then.
        frame.pPoints = new sScannerLine[count];
        for (uint32_t i = 0; i < count; ++i)
            frame.pPoints[i] = {.dXYZ = {static_cast<double>(i), 0, 0}, .dIJK = {}, .nValid = 1};
        return frame;
    }

    testsupport::GlobalLogCapture m_Log;
    cScanningSettings m_Settings;
};

TEST_F(UpScaleFrameTest, FrameGetsTheDensifiedLine)
{
    m_Settings.GetScanner().iInterpolationUpScaling = 3;
    sScannerFrame frame = Frame(4);
    ASSERT_EQ(UpScaleFrame(&frame, m_Settings), 0u);
    EXPECT_EQ(frame.NbPoints, 10u);
    EXPECT_EQ(frame.NbValidPoints, 10u);
    EXPECT_NEAR(double{frame.pPoints[9].dXYZ[0]}, 3.0, 1e-12);
    FreeFramePoints(frame);
}

TEST_F(UpScaleFrameTest, FrameStaysAsItWasOutsideTheLimits)
{
    const struct {
        int32_t factor;
        uint32_t points;
    } cases[] = {{11, 4}, {3, 2002}, {0, 4}, {3, 2}};
    // None of these is an error: 0 comes back and even the array's address is the same. Two points
    // are too few for a frame, although the array function can densify a run of two.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.factor << " x " << c.points);
        m_Settings.GetScanner().iInterpolationUpScaling = c.factor;
        sScannerFrame frame = Frame(c.points);
        const sScannerLine* before = frame.pPoints;
        ASSERT_EQ(UpScaleFrame(&frame, m_Settings), 0u);
        EXPECT_EQ(frame.pPoints, before);
        EXPECT_EQ(frame.NbPoints, c.points);
        FreeFramePoints(frame);
    }
}

TEST_F(UpScaleFrameTest, NullFrameAndMissingProfile)
{
    EXPECT_EQ(UpScaleFrame(nullptr, m_Settings), 0x25145E01u);
    // No scanner profile has been read into these settings, which gives 0x25145E00, whereas a null
    // frame gives 0x25145E01.
    cScanningSettings none;
    sScannerFrame frame = Frame(4);
    EXPECT_EQ(UpScaleFrame(&frame, none), 0x25145E00u);
    EXPECT_NE(m_Log.Text().find("CScanner::Interpolate("), std::string::npos);
    EXPECT_NE(m_Log.Text().find(") - m_pScanner != NULL"), std::string::npos);
    FreeFramePoints(frame);
}

TEST_F(UpScaleFrameTest, LineWrittenIntoTheRecordIsTheOneTheFrameWouldGet)
{
    m_Settings.GetScanner().iInterpolationUpScaling = 4;
    sScannerFrame frame = Frame(500);
    for (uint32_t i = 0; i < 500; ++i) frame.pPoints[i].dXYZ[1] = 50 * std::sin(0.01 * i);
    frame.pPoints[123].nValid = 0;
    --frame.NbValidPoints;
    // Filled with 7 so that the record just after the last one written can show that it was not
    // touched.
    std::vector<sScannerLine> lines(2000, sScannerLine{.dXYZ = {7, 7, 7}, .dIJK = {}, .nValid = 7});
    const sScannerLine* before = frame.pPoints;
    sUpScaledLine line;
    ASSERT_EQ(UpScaleFrameInto(frame, m_Settings, lines.data(), lines.size(), line), 0u);
    // The frame keeps its own points.
    EXPECT_EQ(frame.pPoints, before);
    EXPECT_EQ(frame.NbPoints, 500u);
    // Has to run second, because it changes the frame that UpScaleFrameInto() reads.
    ASSERT_EQ(UpScaleFrame(&frame, m_Settings), 0u);
    ASSERT_EQ(line.dwCount, frame.NbPoints);
    EXPECT_EQ(line.dwValidCount, frame.NbValidPoints);
    EXPECT_EQ(std::memcmp(lines.data(), frame.pPoints, line.dwCount * sizeof(sScannerLine)), 0);
    EXPECT_EQ(lines[line.dwCount].nValid, 7);
    FreeFramePoints(frame);
}

TEST_F(UpScaleFrameTest, NothingIsWrittenIntoTheRecordWhereTheLineStaysOrDoesNotFit)
{
    const struct {
        int32_t factor;
        uint32_t points;
        std::size_t room;
    } cases[] = {{11, 4, 100}, {3, 2002, 10000}, {0, 4, 100}, {3, 2, 100}, {3, 4, 11}};
    // The last case would write 10 points into room for 11 and is still turned down: the room must
    // hold points x factor, here 12, not just the final count.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.factor << " x " << c.points << " in " << c.room);
        m_Settings.GetScanner().iInterpolationUpScaling = c.factor;
        sScannerFrame frame = Frame(c.points);
        std::vector<sScannerLine> lines(c.room, sScannerLine{.dXYZ = {7, 7, 7}, .dIJK = {}, .nValid = 7});
        // Starting from 9 shows that the counts are set to 0 and not merely left alone.
        sUpScaledLine line{.dwCount = 9, .dwValidCount = 9};
        ASSERT_EQ(UpScaleFrameInto(frame, m_Settings, lines.data(), c.room, line), 0u);
        EXPECT_EQ(line.dwCount, 0u);
        EXPECT_EQ(line.dwValidCount, 0u);
        EXPECT_EQ(lines.front().nValid, 7);
        FreeFramePoints(frame);
    }
    cScanningSettings none;
    sScannerFrame frame = Frame(4);
    sScannerLine lines[40];
    sUpScaledLine line;
    EXPECT_EQ(UpScaleFrameInto(frame, none, lines, 40, line), 0x25145E00u);
    FreeFramePoints(frame);
}

}  // namespace

// Every bit of every sub-point is pinned: a faster evaluation (wider registers, a
// changed order of operations, fused multiply-adds) must give the very same bytes.
// The lines are an arc of a sphere with a kink and an invalid point, so that the
// spline, the linear stretches and the copied points all show.
TEST(ScanLineUpScalingTest, SubPointsKeepTheirBitsForEveryFactor)
{
    std::vector<sScannerLine> in;
    for (int i = 0; i < 300; ++i) {
        const double a = 0.004 * i;
        // From point 201 on, Z climbs by an extra 0.7 for each point, which makes the kink.
        double z = 310 + 100 * (1 - std::cos(a)) + (i > 200 ? 0.7 * (i - 200) : 0);
        in.push_back({.dXYZ = {-60 + 0.37 * i, 100 * std::sin(a), z}, .dIJK = {}, .nValid = i == 97 ? 0 : 1});
    }
    // Mixes each byte into a running value, so that a changed bit or a changed order shows. Whole
    // records are taken, their valid marks included.
    const auto fingerprint = [](const sResult& r) {
        uint64_t hash = 1469598103934665603ull;
        const auto* bytes = reinterpret_cast<const unsigned char*>(r.points.data());
        for (std::size_t i = 0; i < r.points.size() * sizeof(sScannerLine); ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        return hash;
    };
    const std::array<uint64_t, kMaxUpScalingFactor> expected{
        0x9c2da6b2f3ed14e2ull, 0xc8e7c6df7cc984a6ull, 0x9341cfeee7177aacull, 0x4b9e9ccef7b818ccull,
        0x48cb189ded3e800full, 0x960ca3acca9be0ddull, 0x87be0aafb033645full, 0x4293edc10c181d91ull,
        0x2df90c802767978full, 0x39ec834b6e564882ull};
    for (int32_t factor = 1; factor <= kMaxUpScalingFactor; ++factor) {
        SCOPED_TRACE(factor);
        const sResult r = UpScale(in, factor);
        // Factor 1 uses entry 0. A deliberate change of the arithmetic needs new values in the
        // table.
        EXPECT_EQ(fingerprint(r), expected[factor - 1]);
    }
}
