#include "legacyarms/tavero_armspecs_swap.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::string>;

// Stands for the process being killed at a rename: nothing after it runs.
struct sKilled {};

class TaveroArmspecsSwapTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The old set: armdata (with a different case) and armdata.s6x, no calibrat.
        Write(suite / "ArmData" / "armspecs", "old armspecs");
        Write(suite / "ArmData" / "probe.1", "old probe");
        Write(suite / "armdata.s6x" / "probe.1", "old backup probe");
        oldSet = Contents(suite);
        // The new set: all three.
        Write(staging / "armdata" / "armspecs", "new armspecs");
        Write(staging / "armdata.s6x" / "probe.2", "new backup probe");
        Write(staging / "calibrat" / "Calibrat.cfg", "new calibration");
        for (const auto& [name, text] : Contents(staging)) newSet[Rename(name)] = text;
    }
    static void Write(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // Every file below `root`, by relative name.
    static Tree Contents(const fs::path& root)
    {
        Tree files;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            files[fs::relative(entry.path(), root).string()] = text.str();
        }
        return files;
    }
    // The new set lands in the existing folder's spelling.
    static std::string Rename(const std::string& name)
    {
        return name.starts_with("armdata/") ? "ArmData/" + name.substr(8) : name;
    }
    // A rename that fails (or kills) at call `step`, counting every call.
    ArmspecsRename FailingAt(int step, bool kill)
    {
        return [this, step, kill](const fs::path& from, const fs::path& to) {
            if (++calls == step) {
                if (kill) throw sKilled{};
                return false;
            }
            return RenameArmspecsFolder(from, to);
        };
    }

    testsupport::TempFolder folder;
    fs::path suite = folder.Path() / "suite";
    fs::path staging = suite / "armspecs being restored";
    Tree oldSet, newSet;
    int calls = 0;
};

TEST_F(TaveroArmspecsSwapTest, TheNewSetReplacesTheOldOneAndNothingIsLeftAside)
{
    ASSERT_TRUE(SwapInArmspecsFolders(suite, staging));
    EXPECT_EQ(Contents(suite), newSet);
    EXPECT_FALSE(fs::exists(suite / "armspecs being replaced"));
    EXPECT_FALSE(fs::exists(suite / "armspecs replaced"));
}

// Each rename of the swap fails in turn: the old set is back at once. Each one
// is a kill in turn (the commit rename included, which then did not happen):
// the recovery gives the old set.
TEST_F(TaveroArmspecsSwapTest, AFailureOrAKillAtAnyStepLeavesTheOldSetOrTheNewOneNeverAMix)
{
    ASSERT_TRUE(SwapInArmspecsFolders(suite, staging, [&](const fs::path& from, const fs::path& to) {
        ++calls;
        return RenameArmspecsFolder(from, to);
    }));
    const int steps = calls;
    ASSERT_EQ(steps, 6);  // two aside, three in, the commit
    for (const bool kill : {false, true}) {
        for (int step = 1; step <= steps; ++step) {
            fs::remove_all(suite);
            SetUp();
            calls = 0;
            const std::string what = (kill ? "kill at " : "failure at ") + std::to_string(step);
            if (kill) {
                EXPECT_THROW(SwapInArmspecsFolders(suite, staging, FailingAt(step, true)), sKilled) << what;
                fs::remove_all(staging);  // what the next restore does first
                ASSERT_TRUE(RecoverArmspecsSwap(suite)) << what;
            } else {
                EXPECT_FALSE(SwapInArmspecsFolders(suite, staging, FailingAt(step, false))) << what;
                fs::remove_all(staging);
            }
            EXPECT_EQ(Contents(suite), oldSet) << what;
            EXPECT_FALSE(fs::exists(suite / "armspecs being replaced")) << what;
        }
    }
}

// A kill after the commit, while the old set is being removed, keeps the new one.
TEST_F(TaveroArmspecsSwapTest, ACommittedSwapKeepsTheNewSetWhateverWasLeftToRemove)
{
    ASSERT_TRUE(SwapInArmspecsFolders(suite, staging));
    Write(suite / "armspecs replaced" / "ArmData" / "probe.1", "old probe");
    ASSERT_TRUE(RecoverArmspecsSwap(suite));
    EXPECT_EQ(Contents(suite), newSet);
}

}  // namespace
