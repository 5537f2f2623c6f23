// The arm reset dialog's polling on the thread that holds the arm: each axis as it
// reports its reset, the signals, and how the dialog ends.
#include "foundation/operator/arm_reset_polling.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/clock.h"
#include "platform/desktop/sound_output.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_translations.h"

namespace {

using namespace std::chrono_literals;

// An arm whose axes report their reset at the poll numbers given.
class ScriptedArm : public ui::IResetArm {
public:
    // Takes one poll number per axis: {3, 0, 0, 5} makes four axes, the first reset from the third
    // poll on, the second and third from the start.
    explicit ScriptedArm(std::vector<int> resetAtPoll) : m_resetAt(std::move(resetAtPoll)) {}

    uint32_t EncoderCount() override { return static_cast<uint32_t>(m_resetAt.size()); }
    char AxisLetter(uint32_t axis) override { return static_cast<char>('A' + axis); }
    bool ReadStatus() override
    {
        // Counts before comparing, so the first read is poll 1 and the default failAtPoll of -1
        // never matches.
        ++polls;
        return polls != failAtPoll;
    }
    // Stays true once the poll number is reached, so an axis that reports its reset again at later
    // polls must still be shown a single time.
    bool IsEncoderReset(uint32_t axis) override { return m_resetAt[axis] <= polls; }
    std::string LastErrorText() override { return "link lost"; }
    bool PlaysMelodies() override { return melodies; }
    void PlayMelody(uint8_t index, uint8_t volume) override { played.emplace_back(index, volume); }

    int polls = 0;
    int failAtPoll = -1;
    bool melodies = true;
    std::vector<std::pair<uint8_t, uint8_t>> played;

private:
    std::vector<int> m_resetAt;
};

// Records what the dialog would show, with the fake time of each change.
class RecordingDisplay : public ui::IArmResetDisplay {
public:
    explicit RecordingDisplay(platform::FakeClock& clock) : m_clock(clock) {}

    void Open(int32_t armType, const std::vector<char>& axisLetters) override
    {
        events.push_back("open " + std::to_string(armType) + " " +
                         std::string(axisLetters.begin(), axisLetters.end()));
    }
    void ShowAxisReset(std::size_t axis) override
    {
        events.push_back("axis " + std::to_string(axis) + " at " + std::to_string(Elapsed()));
    }
    void ShowStatus(const std::string& text) override
    {
        // Empty texts are dropped, so the expected event lists hold just the messages an operator
        // could read.
        if (!text.empty()) events.push_back("status " + text);
    }
    // Turns a poll number into fake time at 100 ms a poll: closeAtPoll 3 counts as closed from 300
    // ms on. A negative value means the operator never closes.
    bool ClosedByOperator() const override { return closeAtPoll >= 0 && Elapsed() >= closeAtPoll * 100; }
    void Close() override { events.push_back("close at " + std::to_string(Elapsed())); }

    int closeAtPoll = -1;
    std::vector<std::string> events;

private:
    int64_t Elapsed() const { return m_clock.Now() - m_start; }

    platform::FakeClock& m_clock;
    // Read from m_clock while the object is built, so m_clock has to stay declared above it.
    int64_t m_start = m_clock.Now();
};

// Joins the fakes to the polling. A test changes the arm, display or signals first and then calls
// Run, whose result is 1 for OK and 2 for cancel.
class ArmResetPollingTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::LoadTestTranslations({10035, 11002}, "ArmResetPolling.txt"); }

    int Run(ScriptedArm& arm, int32_t armType = 7)
    {
        return ui::cArmResetPolling(arm, display, clock, signals).Run(armType);
    }

    platform::FakeClock clock;
    // Has to follow clock, because its constructor already asks the clock for the time.
    RecordingDisplay display{clock};
    platform::RecordingSoundOutput sounds;
    ui::sArmResetSignals signals{
        .playbackVolumePercent = 40, .soundFile = "AxisReset.wav", .soundFolder = "", .pOutput = &sounds};
};

// One poll takes 100 ms, so poll 3 shows at 300 and poll 5 at 500. The last reset at 500 plus the
// two seconds of waiting gives the close at 2500.
TEST_F(ArmResetPollingTest, AxesAreMarkedOneByOneAndTheDialogClosesWithOkTwoSecondsAfterTheLast)
{
    // Axes 1 and 2 are reset before the dialog opens; 0 at the third poll, 3 at the fifth.
    ScriptedArm arm({3, 0, 0, 5});
    EXPECT_EQ(Run(arm), 1);
    EXPECT_EQ(display.events,
              (std::vector<std::string>{"open 7 ABCD", "axis 1 at 100", "axis 2 at 100", "axis 0 at 300",
                                        "axis 3 at 500", "status T11002", "close at 2500"}));
    // Melody 0 per axis, 10 at the end, at 40 % of 255.
    EXPECT_EQ(arm.played,
              (std::vector<std::pair<uint8_t, uint8_t>>{{0, 102}, {0, 102}, {0, 102}, {0, 102}, {10, 102}}));
    // An arm that plays melodies must not sound on the computer as well.
    EXPECT_TRUE(sounds.Played().empty());
}

// Two axes give three sounds: one per axis and one for the end, where an arm with melodies would
// get melody 10.
TEST_F(ArmResetPollingTest, AnArmWithoutMelodiesPlaysTheAxisResetSound)
{
    testsupport::TempFolder folder;
    std::ofstream(folder.Path() / "AxisReset.wav") << "RIFF";
    signals.soundFolder = folder.Path().string();
    ScriptedArm arm({1, 2});
    arm.melodies = false;
    EXPECT_EQ(Run(arm), 1);
    EXPECT_TRUE(arm.played.empty());
    EXPECT_EQ(sounds.Played(), std::vector<std::filesystem::path>(3, folder.Path() / "AxisReset.wav"));
}

TEST_F(ArmResetPollingTest, AFailedStatusReadShowsTheErrorAndCancelsFiveSecondsLater)
{
    // Neither axis can be reset before poll 2 fails, so no axis event may come between opening and
    // the error.
    ScriptedArm arm({9, 9});
    arm.failAtPoll = 2;
    // The failure comes at 200 ms and the error stays readable for 5000 more, hence the close at
    // 5200.
    EXPECT_EQ(Run(arm), 2);
    EXPECT_EQ(display.events,
              (std::vector<std::string>{"open 7 AB", "status T10035 : link lost", "close at 5200"}));
}

TEST_F(ArmResetPollingTest, TheOperatorsCloseCancelsAtTheNextPoll)
{
    ScriptedArm arm({9, 9});
    // The close is seen at 300 ms and ends the dialog there, with no status text and no further
    // wait.
    display.closeAtPoll = 3;
    EXPECT_EQ(Run(arm), 2);
    EXPECT_EQ(display.events, (std::vector<std::string>{"open 7 AB", "close at 300"}));
}

TEST_F(ArmResetPollingTest, MoreThanNineBoardsShowNineButAllMustBeReset)
{
    testsupport::GlobalLogCapture log;
    // The eleventh axis has no place in the dialog but is reset last, at poll 4. The close at 400
    // + 2000 = 2400 shows that the polling waited for it; with the nine shown axes alone it would
    // come at 2100.
    ScriptedArm arm({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4});
    EXPECT_EQ(Run(arm), 1);
    EXPECT_TRUE(log.HasLine("Warn|The arm has 11 encoder boards; the reset dialog shows the first 9"));
    EXPECT_EQ(display.events.front(), "open 7 ABCDEFGHI");
    EXPECT_EQ(display.events.back(), "close at 2400");
    EXPECT_EQ(std::count_if(display.events.begin(), display.events.end(),
                            [](const std::string& e) { return e.starts_with("axis"); }),
              9);
}

}  // namespace
