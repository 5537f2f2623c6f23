// The scanner loop's rules that depend only on their inputs.
#include "movers/scanning/scanner_loop_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/error_raising.h"
#include "platform/named/named_objects.h"

namespace {

// Each row from the second on drops the reason that won in the row before, so the next one has to
// come through: maintenance, control panel, home position, remote mouse, no client, arm idle.
TEST(ScannerIdleReasonTest, FirstReasonInPriorityOrderWins)
{
    const struct {
        // Inputs a row doesn't name keep their defaults, so the empty first row stands for no
        // reason at all.
        sIdleInputs in;
        uint32_t reason;
    } cases[] = {
        {{}, SCIR_UNDETERMINED},
        {{.bMaintenance = true,
          .bControlPanelOpened = true,
          .bHomePosition = true,
          .bRemoteMouseOn = true,
          .bNoClient = true},
         SCIR_MAINTENANCE},
        {{.bControlPanelOpened = true, .bHomePosition = true, .bRemoteMouseOn = true, .bNoClient = true},
         SCIR_CONTROL_PANEL_OPENED},
        {{.bHomePosition = true, .bRemoteMouseOn = true, .bNoClient = true}, SCIR_HOME_POSITION},
        {{.bRemoteMouseOn = true,
          .bNoClient = true,
          .dwIdleOption = 10,
          .dwIdleTime = 20,
          .dwScannerMode = 3},
         SCIR_REMOTE_MOUSE_ON},
        {{.bNoClient = true, .dwIdleOption = 10, .dwIdleTime = 20, .dwScannerMode = 3},
         SCIR_NO_CLIENT_CONNECTED},
        {{.dwIdleOption = 10, .dwIdleTime = 20, .dwScannerMode = 3}, SCIR_ARM_IDLE},
        {{.dwIdleOption = 10, .dwIdleTime = 20, .dwScannerMode = 6}, SCIR_ARM_IDLE},
        // Only in preview or idle mode, only beyond the option, never with the option 0.
        {{.dwIdleOption = 10, .dwIdleTime = 20, .dwScannerMode = 4}, SCIR_UNDETERMINED},
        {{.dwIdleOption = 10, .dwIdleTime = 10, .dwScannerMode = 3}, SCIR_UNDETERMINED},
        {{.dwIdleOption = 0, .dwIdleTime = 20, .dwScannerMode = 3}, SCIR_UNDETERMINED},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeIdleReason(c.in), c.reason) << GetScannerIdleReasonName(c.reason);
}

TEST(ScannerIdleReasonTest, NamesOfTheReasons)
{
    EXPECT_EQ(GetScannerIdleReasonName(0), "SCIR_UNDETERMINED");
    EXPECT_EQ(GetScannerIdleReasonName(2), "SCIR_CONTROL_PANEL_OPENED");
    // The numbers don't follow the priority: maintenance is 6, yet it wins over the control panel
    // with 2.
    EXPECT_EQ(GetScannerIdleReasonName(6), "SCIR_MAINTENANCE");
    // A number without a reason gives a question mark.
    EXPECT_EQ(GetScannerIdleReasonName(7), "?");
}

TEST(DepthSoundTest, RatioBetweenTheLimitsAndItsTone)
{
    // The ratio is (depth - minimum) / (maximum - minimum), held between 0 and 1, and the tone
    // rises from 100 to 400 with it. A depth of 175 gives 0.75 and 100 + 0.75 * 300 = 325. A depth
    // of exactly 0 gives ratio 0 even inside the limits, as the row from -200 to 100 shows, where
    // the formula alone would give 0.667.
    const struct {
        double depth, minimum, maximum;
        double ratio;
        uint32_t tone;
    } cases[] = {
        {0, 100, 200, 0, 100},
        {-5, 100, 200, 0, 100},
        {50, 100, 200, 0, 100},
        {100, 100, 200, 0, 100},
        {150, 100, 200, 0.5, 250},
        {175, 100, 200, 0.75, 325},
        {200, 100, 200, 1, 400},
        {250, 100, 200, 1, 400},
        {133.4, 100, 200, 0.334, 200},
        // A field of view below the sensor: a negative depth inside it has its ratio.
        {-150, -200, -100, 0.5, 250},
        {0, -200, 100, 0, 100},
        // Equal limits: no division by zero.
        {150, 150, 150, 0, 100},
    };
    for (const auto& c : cases) {
        const double ratio = DepthRatio(c.depth, c.minimum, c.maximum);
        EXPECT_NEAR(ratio, c.ratio, 1e-9) << c.depth;
        EXPECT_EQ(DepthSoundFrequency(ratio), c.tone) << c.depth;
    }
    // The tone function limits its input itself, so a ratio outside 0 to 1 still gives a tone from
    // 100 to 400.
    EXPECT_EQ(DepthSoundFrequency(-1), 100u);
    EXPECT_EQ(DepthSoundFrequency(2), 400u);
}

TEST(TriggerReconstructionTest, CoveredTriggersAtEveryFrequency)
{
    // The rows fit a whole division by one millisecond less than the period, so triggers that come
    // slightly early still count. At 100 Hz the period is 10 ms: 9 / 9 gives 1, 19 / 9 gives 2 and
    // 30 / 9 gives 3. At 1000 Hz the period of 1 ms can't be shortened, and 5 ms cover 5 triggers.
    const struct {
        uint32_t elapsed;
        double frequency;
        uint32_t covered;
    } cases[] = {
        {10, 100, 1},
        {20, 100, 2},
        {30, 100, 3},
        {19, 100, 2},
        {21, 100, 2},
        {9, 100, 1},
        {5, 200, 1},
        {15, 200, 3},
        {40, 50, 2},
        {1, 1000, 1},
        {2, 1000, 2},
        {5, 1000, 5},
        {4, 250, 1},
        {8, 250, 2},
        {10, 99, 1},
        // Exactly at the limit of 10 missed triggers: 99 / 9 = 11 periods.
        {99, 100, 11},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CoveredTriggers(c.elapsed, c.frequency, 10, 10), c.covered)
            << c.elapsed << " ms at " << c.frequency << " Hz";
    // At the limit of 2: 27 / 9 = 3 periods, 2 missed.
    EXPECT_EQ(CoveredTriggers(27, 100, 2, 10), 3u);
}

TEST(TriggerReconstructionTest, RaisesWhatCannotBeATriggerTime)
{
    // The rows at 100 Hz continue the division by 9. 4 / 9 is 0, so no trigger fits. 120 / 9 is 13
    // triggers, of which 12 were missed. 25 ms over 2 triggers make 12 whole ms each, 2 more than
    // the period, and 13 ms over one trigger are 3 more. A difference of 1 is accepted, as with 19
    // ms over 2 triggers in the test above.
    const struct {
        uint32_t elapsed;
        double frequency;
        uint32_t maxMissed;
        const char* text;
    } cases[] = {
        {4, 100, 10, "dwNbCoveredTriggers == 0, Time since last trigger=4, TP=10"},
        {120, 100, 10, "A lot of triggers missed by mover (12, max=10)"},
        // One over the limit.
        {108, 100, 10, "A lot of triggers missed by mover (11, max=10)"},
        {36, 100, 2, "A lot of triggers missed by mover (3, max=2)"},
        {25, 100, 10, "Mover delay between two trig. is outside the scope (2 instead 1)"},
        {13, 100, 10, "Mover delay between two trig. is outside the scope (3 instead 1)"},
    };
    for (const auto& c : cases) {
        try {
            CoveredTriggers(c.elapsed, c.frequency, c.maxMissed, 10);
            // Reached only if the call returns; without it a row that raises nothing would pass
            // unnoticed.
            ADD_FAILURE() << c.elapsed << " ms raised nothing";
        } catch (const cRaisedError& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

}  // namespace

namespace {

// The tools' mutexes are looked at, never created: the check cannot leave an
// object open to anyone, and finds one a tool made for the kelt group.
TEST(ToolMutexTest, ExistenceCheckCreatesNothingAndFindsAGroupMutex)
{
    const char* name = "Global\\KeltScannerLoopProbeMutex";
    // This check has to run before the mutex is created, since the file count below looks for
    // anything it left behind.
    EXPECT_FALSE(NamedMutexExists(name));
    const char* runtime = std::getenv("KELT_RUNTIME_DIR");
    // The test needs this variable; going on with null would build a path from a null pointer.
    ASSERT_NE(runtime, nullptr);
    const auto files = [&] {
        int count = 0;
        // Searches by the part of the name after the prefix, at any depth, because only that part
        // is expected in a file name.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(runtime))
            if (entry.path().filename().string().find("KeltScannerLoopProbeMutex") != std::string::npos)
                ++count;
        return count;
    };
    EXPECT_EQ(files(), 0);

    // Held in a local so that the mutex still exists when the second check looks for it.
    const auto tool = platform::NamedMutex::Create(name, false, platform::ObjectAccess::KeltGroup);
    ASSERT_TRUE(tool);
    EXPECT_TRUE(NamedMutexExists(name));
}

}  // namespace
