// The data-set object: its header variables, the counts and look-ups over its
// scans, and what Clear, Close and a failed Open leave.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/error_raising.h"
#include "references/calibdata/calib_data_set.h"
#include "tests/support/temp_folder.h"

namespace {

// Small data sets are built in memory and queried, and failures are compared by the text of the
// raised error, which RaisedText turns into a plain string. The counting tests share a fixture
// whose scan lines carry only their stored point counts. The remaining tests follow the object
// from an empty header through InitVars or Create to Close, reopening and an Open that fails.
std::string RaisedText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const cRaisedError& e) {
        return e.what();
    }
    return "<nothing raised>";
}

// Only the two counts are set and no points are created, so the totals tested below rest on the
// stored counts. Nothing here checks that `valid` is at most `points`.
sCalibScanLine LineWithPoints(uint32_t points, uint32_t valid)
{
    sCalibScanLine line;
    line.dwNbScanPoints = points;
    line.dwNbValidScanPoints = valid;
    return line;
}

// Scan 0: pass 0 with lines of 10 (7 valid) and 0 points, pass 1 with one line
// of 10 (7 valid); scan 1: pass 0 with one line of 4 (1 valid).
class CalibDataSetCounts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reference stays usable only until m_LstScans grows again, since a vector may move
        // its elements. Scan 1 is therefore appended after the last use of s0.
        sCalibScan& s0 = set.m_LstScans.emplace_back();
        s0.LstPasses.emplace_back().LstPassElts.push_back(LineWithPoints(10, 7));
        s0.LstPasses[0].LstPassElts.push_back(LineWithPoints(0, 0));
        s0.LstPasses.emplace_back().LstPassElts.push_back(LineWithPoints(10, 7));
        set.m_LstScans.emplace_back().LstPasses.emplace_back().LstPassElts.push_back(LineWithPoints(4, 1));
    }
    CCalibDataSet set;
};

TEST_F(CalibDataSetCounts, CountLinesAndPointsOfTheSelection)
{
    struct Case {
        int32_t scan, pass;
        std::size_t lines, points, valid;
    };
    // An index of -1 selects everything at its level. For -1, -1 the points are 10 + 0 + 10 + 4 =
    // 24 and the valid ones 7 + 0 + 7 + 1 = 15; scan 0 alone gives 20 and 14. The line without
    // points still counts as a line.
    const Case cases[] = {
        {-1, -1, 4, 24, 15}, {0, -1, 3, 20, 14}, {0, 0, 2, 10, 7},
        {0, 1, 1, 10, 7},    {1, -1, 1, 4, 1},   {1, 0, 1, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scan) + "," + std::to_string(c.pass));
        EXPECT_EQ(set.GetNbScanLines(c.scan, c.pass), c.lines);
        EXPECT_EQ(set.GetNbScanPoints(false, c.scan, c.pass), c.points);
        EXPECT_EQ(set.GetNbScanPoints(true, c.scan, c.pass), c.valid);
    }
}

TEST_F(CalibDataSetCounts, CountPassesOfAScanOrOfAll)
{
    EXPECT_EQ(set.GetNbPasses(-1), 3u);
    EXPECT_EQ(set.GetNbPasses(-7), 3u);  // any negative index means all
    EXPECT_EQ(set.GetNbPasses(0), 2u);
    EXPECT_EQ(set.GetNbPasses(1), 1u);
    EXPECT_EQ(set.GetNbPasses(5), 0u);  // past the last scan: none, no failure
}

TEST_F(CalibDataSetCounts, IndexOutOfRangeRaisesAndChangesNothing)
{
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* text;
    };
    const Case cases[] = {
        {"scan past the end", [&] { set.GetScan(5); }, "dwScan < (int)m_LstScans.size()"},
        {"negative scan", [&] { set.GetScan(-2); }, "dwScan < (int)m_LstScans.size()"},
        {"pass past the end", [&] { set.GetPass(0, 2); }, "dwPass < (int)pScan->LstPasses.size()"},
        {"pass of a missing scan", [&] { set.GetPass(2, 0); }, "dwScan < (int)m_LstScans.size()"},
        {"negative pass", [&] { set.GetPass(0, -1); }, "dwPass < (int)pScan->LstPasses.size()"},
        {"line past the end", [&] { set.GetPassElt(0, 0, 2); }, "dwPassElt < (int)pPass->LstPassElts.size()"},
        {"pass without scan", [&] { set.GetNbScanLines(-1, 0); },
         "iScan is unspecified, iPass must be unspecified"},
        {"points, pass without scan", [&] { set.GetNbScanPoints(true, -1, 0); },
         "iScan is unspecified, iPass must be unspecified"},
        {"lines of a missing scan", [&] { set.GetNbScanLines(5, -1); }, "dwScan < (int)m_LstScans.size()"},
        {"lines of a missing pass", [&] { set.GetNbScanLines(0, 3); },
         "dwPass < (int)pScan->LstPasses.size()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // If the call returns normally, RaisedText gives "<nothing raised>", so a missing error
        // fails with a readable difference.
        EXPECT_EQ(RaisedText(c.call), c.text);
    }
    // After all the refused calls the full count is still the 4 lines of SetUp.
    EXPECT_EQ(set.GetNbScanLines(-1, -1), 4u);
}

TEST(CalibDataSetModel, InitVarsDeclaresTheHeaderInNameOrder)
{
    CCalibDataSet set;
    EXPECT_EQ(set.m_Vars.GetCount(), 0u);
    ASSERT_TRUE(set.InitVars());
    // The pairs are compared in iteration order, so both the set of names and their sorting
    // matter. Sorting goes by character code: "Arm ID" precedes "Arm specs" because capitals come
    // before small letters. A variable added to InitVars needs its entry here at the sorted place,
    // and the count of 29 in the Close test changes with it.
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"Ambient temperature", VT_DOUBLE},
        {"Angles calculation method", VT_INT_LIST},
        {"Arm", VT_TEXT_MAP},
        {"Arm ID", VT_INT},
        {"Arm specs", VT_TEXT_MAP},
        {"Artefact", VT_TEXT_MAP},
        {"Base temperature", VT_DOUBLE},
        {"Body content", VT_TEXT_LIST},
        {"Body storage type", VT_TEXT},
        {"Components identifiers", VT_UINT64_LIST},
        {"Computer name", VT_TEXT},
        {"Creation date", VT_DATE_TIME},
        {"Encoders temperatures", VT_DOUBLE_LIST},
        {"Inputs", VT_TEXT},
        {"Modification date", VT_DATE_TIME},
        {"Nb encoders", VT_INT},
        {"Nb latches per point", VT_INT},
        {"Probe", VT_TEXT_MAP},
        {"Profile", VT_TEXT_MAP},
        {"Scanner", VT_TEXT_MAP},
        {"Script interpreter", VT_TEXT},
        {"Script interpreter version", VT_TEXT},
        {"Script modification date", VT_DATE_TIME},
        {"Script name", VT_TEXT},
        {"Script step", VT_TEXT},
        {"Type", VT_TEXT},
        {"TypeParameters", VT_TEXT},
        {"User comment", VT_TEXT},
        {"User name", VT_TEXT},
    };
    std::vector<std::pair<std::string, uint32_t>> actual;
    for (const auto& [name, variable] : set.m_Vars) actual.emplace_back(name, variable->m_dwType);
    EXPECT_EQ(actual, expected);
    // One latch per point is the declared default, while the encoder count and the creation date
    // start at zero.
    EXPECT_EQ(set.m_Vars.Get("Nb latches per point").m_iValue, 1);
    EXPECT_EQ(set.m_Vars.Get("Nb encoders").m_iValue, 0);
    EXPECT_EQ(set.m_Vars.Get("Creation date").m_DateTime, kZeroSystemTime);
}

TEST(CalibDataSetModel, CloseEmptiesTheHeaderAndTheBody)
{
    testsupport::TempFolder folder;
    const std::string path = (folder.Path() / "probecal.calib").string();
    CCalibDataSet set;
    ASSERT_TRUE(set.Create(path));
    set.m_LstScans.emplace_back().LstPasses.emplace_back().LstPassElts.emplace_back();
    // The version is set by hand because no body was read; otherwise the check for 0 after Close
    // would prove nothing.
    set.m_dwBinaryBodyVersion = 6;

    set.Close();
    EXPECT_EQ(set.m_Vars.GetCount(), 0u);
    // Looking up a name after Close has to raise rather than give back an empty variable.
    EXPECT_EQ(RaisedText([&] { set.m_Vars.Get("Probe"); }), "Item 'Probe' doesn't exist");
    EXPECT_TRUE(set.m_LstScans.empty());
    EXPECT_EQ(set.m_dwNbLatchesPerPoint, 0u);
    EXPECT_EQ(set.m_dwBinaryBodyVersion, 0u);
    EXPECT_FALSE(set.GetHandle().IsOpen());

    // The object can be opened again.
    EXPECT_TRUE(set.Open(path, true, false, true));
    EXPECT_EQ(set.m_Vars.GetCount(), 29u);
}

TEST(CalibDataSetModel, OpenOfAMissingFileFailsWithoutReading)
{
    testsupport::TempFolder folder;
    CCalibDataSet set;
    EXPECT_FALSE(set.Open((folder.Path() / "missing.calib").string(), true, false, true));
    // A failed Open must not leave the declared header behind: the variable count stays 0, as in a
    // new object.
    EXPECT_EQ(set.m_Vars.GetCount(), 0u);
    EXPECT_TRUE(set.m_LstScans.empty());
}

}  // namespace
