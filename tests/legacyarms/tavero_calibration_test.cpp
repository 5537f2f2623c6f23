/*
 * Runs probe calibrations from data files and checks the resulting diameter, the probe.dat written
 * to the suite and the log, then the start of the calibration script and the callback's return
 * values. The expected diameters follow from one set of points on a known sphere. Settings and
 * services are put in place before a test connects, and the mover is then driven through its
 * public calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/log/log.h"
#include "foundation/log/zenlog.h"
#include "foundation/operator/ui_services.h"
#include "tests/legacyarms/tavero_fixture.h"

namespace taverotest {
namespace {

namespace fs = std::filesystem;

class TaveroCalibrationTest : public TaveroTest {
protected:
    void SetUp() override
    {
        TaveroTest::SetUp();
        calibData = folder.Path() / "CalibData";
        fs::create_directories(calibData);
        fs::create_directories(suite / "calibrat");
        // The only folder from which the calibration takes its data files; it is set before a test
        // connects.
        settings.m_Directories.sCalibDataFiles = calibData.string();
    }
    // Tip centres on a sphere of radius 13 around (1, 2, 3).
    static std::string SpherePoints()
    {
        // Six points, one at each end of the three axes; the first line is "14.000000 2.000000
        // 3.000000".
        std::string points;
        const double r = 13;
        for (const auto& [x, y, z] : std::vector<std::array<double, 3>>{
                 {r, 0, 0}, {-r, 0, 0}, {0, r, 0}, {0, -r, 0}, {0, 0, r}, {0, 0, -r}})
            points +=
                std::to_string(1 + x) + " " + std::to_string(2 + y) + " " + std::to_string(3 + z) + "\n";
        return points;
    }
    std::string DataFile(const std::string& name, const std::string& text)
    {
        std::ofstream(calibData / name, std::ios::binary) << text;
        return (calibData / name).string();
    }
    // Gives an empty string when no probe.dat was written.
    std::string ProbeDat()
    {
        std::ifstream in(suite / "calibrat" / "probe.dat", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path calibData;
};

TEST_F(TaveroCalibrationTest, ADataFileCalibratesTheProbeAndTheCallbackReportsCompletion)
{
    auto mover = Connected();
    GlobalZenlog().SetMemoryLog(true, 200);
    const std::string path =
        DataFile("probe.txt", "Probe calibration\nSphere Diameter: 20.0\n$$\n" + SpherePoints());
    std::array<double, 2> result{};
    EXPECT_NE(mover->CalibrateProbe(path, result), 0);
    // The centres span 2 x 13 = 26, and the reference sphere's 20 are taken off, which leaves 6
    // for the probe.
    EXPECT_NEAR(result[0], 6.0, 1e-4);
    // The points lie exactly on one sphere, so the fit has no remaining error.
    EXPECT_NEAR(result[1], 0.0, 1e-4);
    std::string expectedDat;
    // Only the points after the marker are written, and in text mode: each LF becomes CR LF.
    for (char c : SpherePoints()) expectedDat += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(ProbeDat(), expectedDat);
    std::string log;
    GlobalZenlog().GetMemoryLog(log);
    GlobalZenlog().SetMemoryLog(false, 0);
    EXPECT_NE(log.find("Probe Cal. Diameter: 20.000000"), std::string::npos);
    EXPECT_NE(log.find("Probe Calibration completed"), std::string::npos);
    EXPECT_NE(log.find("Probe calibration successful. Result: 6.0000"), std::string::npos);
}

TEST_F(TaveroCalibrationTest, WithoutMarkerOrDiameterTheWholeFileIsUsedWithDiameterZero)
{
    auto mover = Connected();
    std::array<double, 2> result{};
    EXPECT_NE(mover->CalibrateProbe(DataFile("plain.txt", SpherePoints()), result), 0);
    // With no diameter to take off, the whole 2 x 13 = 26 remains.
    EXPECT_NEAR(result[0], 26.0, 1e-4);
    // Each of the six lines has gained one CR.
    EXPECT_EQ(ProbeDat().size(), SpherePoints().size() + 6);
}

TEST_F(TaveroCalibrationTest, APathOutsideCalibDataIsRefused)
{
    auto mover = Connected();
    std::ofstream(folder.Path() / "outside.txt") << "$$\n" << SpherePoints();
    fs::create_directories(calibData / "sub");
    // In turn: out of the folder through "..", an absolute path outside, a relative path outside,
    // and a file that does not exist inside the folder.
    for (const std::string& path : {(calibData / "sub" / ".." / ".." / "outside.txt").string(),
                                    (folder.Path() / "outside.txt").string(), std::string("../outside.txt"),
                                    (calibData / "missing.txt").string()}) {
        std::array<double, 2> result{};
        EXPECT_EQ(mover->CalibrateProbe(path, result), 0) << path;
        // Exact comparison is right here, as the refusal assigns this value and computes nothing.
        EXPECT_EQ(result[0], 999.999) << path;
        EXPECT_EQ(result[1], 999.999) << path;
        EXPECT_FALSE(fs::exists(suite / "calibrat" / "probe.dat")) << path;
    }
}

TEST_F(TaveroCalibrationTest, TooFewPointsDoNotConverge)
{
    auto mover = Connected();
    std::array<double, 2> result{};
    // One point cannot fix a sphere, which has four unknowns: three for the centre and one for the
    // radius.
    EXPECT_EQ(mover->CalibrateProbe(DataFile("few.txt", "$$\n1 2 3\n"), result), 0);
}

// Records text and flags and answers at once, so no test waits for an operator.
class cRecordingCalibrationBox : public ui::IMessageBox {
public:
    int Show(const std::string& text, const std::string&, uint32_t flags) override
    {
        shown.emplace_back(text, flags);
        return 1;
    }
    std::vector<std::pair<std::string, uint32_t>> shown;
};

class cRecordingCalibrationScripts : public ui::IScriptRunner {
public:
    ResultCode ExecuteScript(const ui::sScriptRequest&, int32_t, int32_t, bool, int32_t, int32_t, uint32_t,
                             int32_t) override
    {
        // Reports success without running anything; the count shows that exactly one start was
        // requested.
        ++nStarted;
        return 0;
    }
    int nStarted = 0;
};

TEST_F(TaveroCalibrationTest, TheScriptIsStartedForTheCurrentProbe)
{
    cRecordingCalibrationBox box;
    cRecordingCalibrationScripts scripts;
    // Both services have to be in the context before Connected creates the mover.
    context.pMessageBox = &box;
    context.pScriptRunner = &scripts;
    auto mover = Connected();
    EXPECT_TRUE(mover->RunProbeCalibrationScript());
    EXPECT_EQ(scripts.nStarted, 1);
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(TaveroCalibrationTest, AScriptThatDoesNotStartIsShownToTheOperator)
{
    testsupport::LoadTestTranslations({30008}, "tavero_calibration.trans");
    cRecordingCalibrationBox box;
    // Only the message box is provided and no script runner, so the script cannot start.
    context.pMessageBox = &box;
    auto mover = Connected();
    EXPECT_FALSE(mover->RunProbeCalibrationScript());
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].first, "T30008");
}

TEST(TaveroCalibrationCallback, CompletionEndsTheCalibration)
{
    // The callback gets two texts in one buffer, each in a slot of fixed size.
    char texts[2 * kZydeCalibrationTextSize] = "first";
    // Seven bytes are the six letters and the terminating null.
    std::memcpy(texts + kZydeCalibrationTextSize, "second", 7);
    // Code 0x10 returns 2 and so ends the calibration; 0x0F just below it returns 1 and lets it go
    // on.
    EXPECT_EQ(CTavero::ProbeCalibrationCallback(0x10, texts, nullptr), 2);
    EXPECT_EQ(CTavero::ProbeCalibrationCallback(0x0F, texts, nullptr), 1);
}

}  // namespace
}  // namespace taverotest
