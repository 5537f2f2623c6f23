/*
 * Checks a path lookup that ignores case on a file system where case may matter. The fixture makes
 * one folder and one file in mixed case, and the tests ask for them in other spellings. The answer
 * is a path in the spelling found on disk, as far as the parts exist.
 */
#include "platform/io/file_lookup.h"

#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

class FileLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_folder.Path() / "ArmData");
        std::ofstream(m_folder.Path() / "ArmData" / "Probe.1") << "x";
    }
    testsupport::TempFolder m_folder{"file-lookup"};
};

TEST_F(FileLookupTest, EachPartIsFoundWithoutRegardToCase)
{
    const std::filesystem::path root = m_folder.Path();
    struct Case {
        const char* asked;
        const char* found;
    };
    // Parts are matched one after another, and ".." is kept as it stands, so the result is not a
    // shortened path.
    const Case cases[] = {
        {"ArmData/Probe.1", "ArmData/Probe.1"},  // as written
        {"armdata/probe.1", "ArmData/Probe.1"},
        {"ARMDATA/PROBE.1", "ArmData/Probe.1"},
        {"armdata/probe.2", "ArmData/probe.2"},  // a missing file keeps its name in the found folder
        {"other/probe.1", "other/probe.1"},      // a missing folder: the rest as written
        {"armdata/../ArmData/PROBE.1", "ArmData/../ArmData/Probe.1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::FindPathIgnoringCase(root / c.asked), root / c.found) << c.asked;
}

TEST_F(FileLookupTest, OfSeveralMatchesTheFirstInNameOrderIsTaken)
{
    // Now two names differ only in case. "PROBE.1" sorts before "Probe.1" because capital R has a
    // lower code than small r.
    std::ofstream(m_folder.Path() / "ArmData" / "PROBE.1") << "y";
    EXPECT_EQ(platform::FindPathIgnoringCase(m_folder.Path() / "armdata" / "probe.1"),
              m_folder.Path() / "ArmData" / "PROBE.1");
}

}  // namespace
