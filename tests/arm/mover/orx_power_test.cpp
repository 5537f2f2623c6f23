// The arm's power status, battery warnings and question, and the idle switch-off,
// on the fake clock against the simulated arm.
#include <gmock/gmock.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>

#include "foundation/operator/headless_message_box.h"
#include "tests/arm/mover/orx_fixture.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/support/wait_for.h"

namespace orxtest {
namespace {

using ::testing::ElementsAre;

// These bits are combined in the status report. With neither source bit set the arm counts as
// running on battery, source 3 in the table below.
constexpr uint8_t kMains = 0x01;
constexpr uint8_t kSecondSource = 0x02;
constexpr uint8_t kLevelReported = 0x04;

class OrxPowerTest : public OrxFixture {
protected:
    void SetUp() override { ASSERT_EQ(Prepare(), 0u); }

    // The mother board reports this power state; the mover reads it.
    void Report(uint8_t statusFlags, uint16_t batteryLevel)
    {
        // All three steps are needed in this order: the arm takes the new report, GetStatus
        // fetches it, and UpdatePowerStatus evaluates it. Without the last two the mover keeps
        // judging the old state.
        arm.SetPowerReport(statusFlags, batteryLevel);
        ASSERT_TRUE(Mover().Motherboard().GetStatus());
        Mover().UpdatePowerStatus();
    }
    std::vector<uint8_t> LowBatterySounds()
    {
        std::vector<uint8_t> played;
        // Connecting plays sounds too, so only the low battery sound is counted.
        for (uint8_t sound : PlayedSounds(arm))
            if (sound == KELT_LOW_BATTERY_SOUND) played.push_back(sound);
        return played;
    }
};

struct sPowerCase {
    uint8_t flags;
    uint16_t batteryLevel;  // raw: 0.009668 V a count
    // 1 is mains, 2 the second source and 3 the battery.
    int32_t source;
    bool known;
    // Counts as a percentage only when known is true; otherwise it is 0 or -1.
    int32_t level;
    std::string warning;  // empty: none
    // On battery with a known level this is the percentage itself; 240, 241 and 255 stand for the
    // states without one.
    uint8_t powerCode;
    std::string powerText;
};

TEST_F(OrxPowerTest, StatusTable)
{
    // The rows at 715 and 714 counts, about 6.91 V and 6.90 V, mark the edge of the T30030
    // warning: 10 % is still silent, 9 % warns. At 704 counts, about 6.81 V, the level no longer
    // counts as known and T30031 replaces it, just as when no level is reported. On mains a low
    // count raises no warning.
    const sPowerCase cases[] = {
        {kMains, 800, 1, false, 0, "", 241, T(10094)},
        {kMains | kLevelReported, 700, 1, false, -1, "", 241, T(10094)},
        {kSecondSource, 800, 2, false, 0, T(30031), 240, T(30029)},
        {kLevelReported, 800, 3, true, 84, "", 84, "84 %"},
        {kLevelReported, 715, 3, true, 10, "", 10, "10 %"},
        {kLevelReported, 714, 3, true, 9, T(30030), 9, "9 %"},
        {kLevelReported, 704, 3, false, 0, T(30031), 255, T(30031)},
        {0, 800, 3, false, 0, T(30031), 255, T(30031)},
    };
    for (const sPowerCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "flags " << int(c.flags) << ", level " << c.batteryLevel);
        Report(c.flags, c.batteryLevel);
        const sStatusMessage& power = Mover().Power();
        // The values hold, in order, whether the level is known, the level, and the source.
        EXPECT_EQ(power.nValues[2], c.source);
        EXPECT_EQ(power.nValues[0] != 0, c.known);
        EXPECT_EQ(power.nValues[1], c.level);
        EXPECT_EQ(power.bShown, !c.warning.empty());
        EXPECT_EQ(power.strText, c.warning);
        // Carries the evaluated power state into the live record, where the power code is read
        // next.
        ASSERT_TRUE(Mover().GetMoverData());
        EXPECT_EQ(+Mover().Live().ArmInfo.btPowerCode, c.powerCode);
        std::string text;
        EXPECT_EQ(Mover().GetPowerStatusText(text), 0u);
        EXPECT_EQ(text, c.powerText);
    }
}

TEST_F(OrxPowerTest, LowBatterySoundEveryTwoMinutes)
{
    Report(kLevelReported, 714);  // 9 %
    EXPECT_EQ(LowBatterySounds().size(), 1u);
    // Exactly 120,000 ms is the edge: the sound repeats only once more time than that has passed,
    // so the extra millisecond below brings it.
    clock.Advance(std::chrono::milliseconds(120000));
    Report(kLevelReported, 714);
    EXPECT_EQ(LowBatterySounds().size(), 1u) << "not before more than 120,000 ms";
    clock.Advance(std::chrono::milliseconds(1));
    Report(kLevelReported, 714);
    EXPECT_EQ(LowBatterySounds().size(), 2u);
    // dwKind counts the sounds given for the current warning.
    EXPECT_EQ(Mover().Power().dwKind, 2u);

    // The warning ends: the count starts again and the next warning sounds at once.
    Report(kMains, 714);
    EXPECT_EQ(Mover().Power().dwKind, 0u);
    Report(kLevelReported, 714);
    // No time has passed since the last sound; it plays because the mains report ended the warning
    // and cleared the count.
    EXPECT_EQ(LowBatterySounds().size(), 3u);
}

TEST_F(OrxPowerTest, LowBatterySoundsStopAfterAHundred)
{
    for (int i = 0; i < 105; ++i) {
        Report(kLevelReported, 714);
        // Each round waits long enough for another sound, so only the limit of 100 can silence the
        // last five.
        clock.Advance(std::chrono::milliseconds(120001));
    }
    EXPECT_EQ(LowBatterySounds().size(), 100u);
    EXPECT_EQ(Mover().Power().dwKind, 100u);
}

// A message box that keeps the question open until the test answers it.
class AnsweringMessageBox : public ui::IMessageBox {
public:
    // Blocks the calling thread until Answer is called, so a test can look at the mover while the
    // question is open.
    int Show(const std::string& text, const std::string&, uint32_t flags) override
    {
        std::unique_lock lock(m_mutex);
        m_questions.push_back({text, flags});
        m_asked.notify_all();
        // Waiting releases the mutex, so Answer and Questions can run meanwhile. An answer given
        // before the question is kept, and Show then returns at once.
        m_answered.wait(lock, [&] { return m_answer != 0; });
        // Taking the answer sets it back to 0, so each Answer call serves one question only.
        return std::exchange(m_answer, 0);
    }
    void Answer(int button)
    {
        std::lock_guard lock(m_mutex);
        m_answer = button;
        m_answered.notify_all();
    }
    bool WaitForQuestions(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        // Gives up after 10 seconds of real time and returns false, so a question that never comes
        // fails the test instead of hanging it.
        return m_asked.wait_for(lock, std::chrono::seconds(10), [&] { return m_questions.size() >= count; });
    }
    // The questions asked so far (the mover's thread adds to them).
    std::vector<std::pair<std::string, uint32_t>> Questions()
    {
        // Returns a copy made under the lock, so the caller can read it while another thread adds
        // questions.
        std::lock_guard lock(m_mutex);
        return m_questions;
    }

private:
    std::vector<std::pair<std::string, uint32_t>> m_questions;
    std::mutex m_mutex;
    std::condition_variable m_asked;
    std::condition_variable m_answered;
    // 0 means that no answer is waiting, so the button passed to Answer must not be 0.
    int m_answer = 0;
};

class OrxBatteryQuestionTest : public OrxPowerTest {
protected:
    // Replaces the box before SetUp connects, and so before the mover is created with this
    // context.
    OrxBatteryQuestionTest() { context.pMessageBox = &box; }
    ~OrxBatteryQuestionTest() override
    {
        // The order matters: the answer releases a question that is still open, then the mover
        // ends while the box exists. The box is a member of this class and would be gone by the
        // time the base destructor runs.
        box.Answer(7);
        mover.reset();
    }
    AnsweringMessageBox box;
};

TEST_F(OrxBatteryQuestionTest, TheQuestionDoesNotHoldUpTheDataCycle)
{
    Report(kLevelReported, 711);  // 6 % on battery
    // The question is shown on another thread, so the test has to wait until it has arrived.
    ASSERT_TRUE(box.WaitForQuestions(1));
    EXPECT_EQ(box.Questions()[0], (std::pair<std::string, uint32_t>{T(30107), 0x10034u}));
    // The cycle goes on while the operator has not answered.
    sMachineState state{};
    std::string reason;
    EXPECT_TRUE(ReadSample(state)) << Mover().GetLastErrorText(reason);
    EXPECT_TRUE(arm.Variable(3).empty());

    box.Answer(7);  // no: the arm is switched off
    // The mover acts on the answer in a later data cycle, so cycles are run until variable 3 is
    // written, at most 1000 of them. The sleep is real time, which the other thread needs to
    // return from the box.
    for (int i = 0; i < 1000 && arm.Variable(3).empty(); ++i) {
        ReadSample(state);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(arm.Variable(3), std::vector<uint8_t>{1});
    EXPECT_EQ(box.Questions().size(), 1u);
}

TEST_F(OrxBatteryQuestionTest, AYesAsksAgainUntilTheAdapterIsPluggedIn)
{
    testsupport::GlobalLogCapture log;
    const std::string yes = "Info|User wants to plug-in AC Adapter and continue with current operation";
    // The mover takes an answer on a later cycle: the log tells when it has.
    const auto takesYes = [&](std::ptrdiff_t count) {
        // Keeps running the power update until the log holds at least count such lines. The count
        // covers the whole test, so the second answer waits for 2.
        return testsupport::WaitFor([&] {
            Mover().UpdatePowerStatus();
            const std::vector<std::string> lines = log.Lines();
            return std::count(lines.begin(), lines.end(), yes) >= count;
        });
    };
    Report(kLevelReported, 711);
    ASSERT_TRUE(box.WaitForQuestions(1));
    box.Answer(6);
    ASSERT_TRUE(takesYes(1));
    // 500 ms after the answer the status is read again; still on battery: asked again.
    clock.Advance(std::chrono::milliseconds(500));
    // The test does not call GetStatus here: once the 500 ms have passed, the mover reads the
    // status itself.
    Mover().UpdatePowerStatus();
    ASSERT_TRUE(box.WaitForQuestions(2));
    box.Answer(6);
    // Set before the second 500 ms run out, so the next reading of the status already finds the
    // adapter.
    arm.SetPowerReport(kMains | kLevelReported, 711);  // plugged in
    ASSERT_TRUE(takesYes(2));
    clock.Advance(std::chrono::milliseconds(500));
    Mover().UpdatePowerStatus();
    // The second update gives a further question the chance to appear, which would show in the
    // count below.
    Mover().UpdatePowerStatus();
    // A third question would be answered at once, and the mover's end waits for its box.
    box.Answer(7);
    mover.reset();
    EXPECT_EQ(box.Questions().size(), 2u);
    EXPECT_TRUE(arm.Variable(3).empty());
}

// Without a desktop the service's message box answers every question by default.
class OrxHeadlessBatteryTest : public OrxPowerTest {
protected:
    OrxHeadlessBatteryTest() { context.pMessageBox = &headless; }
    // The box belongs to this class, so the mover has to end here, before the box is destroyed.
    ~OrxHeadlessBatteryTest() override { mover.reset(); }
    testsupport::GlobalLogCapture log;
    ui::cHeadlessMessageBox headless;
};

TEST_F(OrxHeadlessBatteryTest, TheBatteryQuestionTakesItsDefaultAndIsLogged)
{
    Report(kLevelReported, 711);  // 6 % on battery
    const std::string answered = "Info|User wants to plug-in AC Adapter and continue with current operation";
    const auto logged = [&](const std::string& line) {
        const std::vector<std::string> lines = log.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    sMachineState state{};
    // No test code answers here. The default answer arrives from the box and is taken up in a
    // later cycle, so cycles run until its log line appears.
    for (int i = 0; i < 1000 && !logged(answered); ++i) {
        ReadSample(state);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(
        logged("Warn|No desktop: message box \"KeltService\" (flags 0x10034) takes its default answer 2: " +
               T(30107)));
    EXPECT_TRUE(logged(answered));
    // The default is not No: the arm is not switched off.
    EXPECT_TRUE(arm.Variable(3).empty());
}

struct sSwitchOffCase {
    int32_t armModel;
    bool enabled;
    uint32_t minutes;
    uint32_t idleMinutes;
    bool switchedOff;
};

TEST_F(OrxPowerTest, IdleSwitchOffTable)
{
    // The limit is inclusive: 30 idle minutes switch off at a setting of 30, while 29 do not. A
    // setting of 0 never switches off, not even after 60 minutes, and the last two models without
    // switch-off stay on whatever the setting.
    const sSwitchOffCase cases[] = {
        {ARM_MODEL_KX7, true, 30, 30, true},       {ARM_MODEL_KX7, true, 30, 29, false},
        {ARM_MODEL_KX7, false, 30, 60, false},     {ARM_MODEL_KX7, true, 0, 60, false},
        {ARM_MODEL_SPINDREL, true, 30, 60, false}, {ARM_MODEL_KX7SI, true, 1, 1, true},
        {ARM_MODEL_KX7SE, true, 1, 1, true},       {ARM_MODEL_KX7SEI, true, 1, 1, true},
        {ARM_MODEL_TRI_VANE, true, 1, 1, false},
    };
    for (const sSwitchOffCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "model " << c.armModel << ", idle " << c.idleMinutes);
        settings.m_Arm.bPowerManagement_SwitchOffEnabled = c.enabled;
        settings.m_Arm.dwPowerManagement_SwitchOffTime = c.minutes;
        Mover().SetArmModel(c.armModel);
        // The idle time is held in milliseconds, so 30 minutes become 1,800,000.
        Mover().SetIdleTime(c.idleMinutes * 60000);
        const uint8_t off[1] = {0};
        // Clears what the previous case may have left, so that a 1 below can only come from this
        // call of PowerManagement.
        ASSERT_TRUE(Mover().Motherboard().SetVariable(3, off));
        Mover().PowerManagement();
        EXPECT_EQ(arm.Variable(3), std::vector<uint8_t>{static_cast<uint8_t>(c.switchedOff ? 1 : 0)});
    }
}

}  // namespace
}  // namespace orxtest
