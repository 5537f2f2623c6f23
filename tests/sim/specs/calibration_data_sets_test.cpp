/*
 * Writes the simulated arm's calibration data sets to a temporary folder and reads them back
 * through CCalibDataSet, so that generator and reader are checked against each other. One test
 * compares a contact probe and a scanner with their expected variables, scan lines and raw arm
 * positions. The other moves the cone away from the arm and expects the writer to refuse.
 */
#include "sim/specs/calibration_data_sets.h"

#include <gtest/gtest.h>

#include "references/calibdata/calib_data_set.h"
#include "sim/specs/simulated_arm_specs.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace sim::specs;

TEST(CalibrationDataSets, TheGeneratorWritesOneDataSetPerProbeWithItsPoses)
{
    testsupport::TempFolder folder("kelt-calib-sets");
    std::string error;
    ASSERT_EQ(WriteCalibrationDataSets(folder.Path(), error), kinematics::kOk) << error;
    struct Case {
        const char* folderName;
        const char* probe;
        const char* artefact;
        std::size_t lines;
        uint32_t points;
        uint32_t readings;
    };
    // The ball probe has 30 lines without scan points and three raw positions a line; the scanner
    // has 8 lines of 40 points, 320 in all, with one raw position each.
    const Case cases[] = {
        {"Ball 6 mm x 50", "ID = 4401 ; Name = Ball 6 mm x 50", "Kind = Cone", 30, 0, 3},
        {"QZ3 scanner", "ID = 7301 ; Name = QZ3 scanner", "Diameter = 25.4000 ; Kind = Sphere", 8, 40, 1},
    };
    for (const Case& c : cases) {
        CCalibDataSet dataSet;
        ASSERT_TRUE(
            dataSet.Open((folder.Path() / c.folderName / "probecal.calib").string(), true, false, true))
            << c.folderName;
        std::string text;
        EXPECT_EQ(dataSet.m_Vars.Get("Probe").ToText(text, " ; "), c.probe);
        EXPECT_EQ(dataSet.m_Vars.Get("Artefact").ToText(text, " ; "), c.artefact);
        EXPECT_EQ(dataSet.m_Vars.Get("Nb encoders").m_iValue, 7);
        EXPECT_EQ(dataSet.m_dwBinaryBodyVersion, 6u);
        ASSERT_EQ(dataSet.GetNbScanLines(-1, -1), c.lines) << c.folderName;
        EXPECT_EQ(dataSet.GetNbScanPoints(true, -1, -1), c.lines * c.points) << c.folderName;
        const sCalibScanLine& line = dataSet.GetPassElt(0, 0, 0);
        EXPECT_EQ(line.dwNbRawArmPos, c.readings);
        EXPECT_EQ(line.RawArmPositions[0].bValid, 1);
        EXPECT_EQ(line.ArmPos.bValid, 1);
    }
}

TEST(CalibrationDataSets, APoseOutOfReachIsRefused)
{
    testsupport::TempFolder folder("kelt-calib-far");
    sContactProbeDataSet set = SimulatedContactProbeDataSet();
    // Five metres along x is more than the arm can reach. The error text counts poses from 1, so
    // the very first one fails.
    set.cone = Eigen::Vector3d(5000, 0, 0);
    std::string error;
    EXPECT_EQ(WriteContactProbeDataSet(set, folder.Path() / "far.calib", error), kinematics::kBadInputData);
    EXPECT_EQ(error, "pose 1 cannot be reached");
}

}  // namespace
