// The button processing: sample sequences in, position flags and sounds out.
#include <cstring>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service/main_thread/button_events.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// An aggregate, so {1000, {1}} means time 1000 ms, button 0 down, buttons 1 to 3 up and the valid
// bit set; a third element such as 0x0 replaces the whole flags word, valid bit included.
struct sSample {
    uint32_t dwTime;
    uint8_t btButtons[4];
    uint32_t dwFlags = 0x1;  // valid
};

struct sRun {
    std::vector<uint32_t> flags;  // per sample, after the processing
    std::vector<uint32_t> sounds;
    std::vector<uint32_t> captures;  // sample indexes with a frame capture
};

// Plays the samples through ProcessArmButtons as successive readings of one arm. The default mask
// 0xFFFFF807 has bits 3 to 10 clear, 0x10 among them, which the probe type 1 checks in EventSounds
// depend on.
sRun Process(const std::vector<sSample>& samples, int32_t probeType, const sArmSettings& arm,
             int32_t moverType = MOVER_ORX_USB, uint32_t mask = 0xFFFFF807)
{
    sRun run;
    sLongPressState longPress;
    // Starts with all buttons up, so a button that is down in the first sample counts as just
    // pressed.
    uint8_t last[4] = {};
    auto record = std::make_unique<sMachineState>();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Each sample gets a cleared record; only last and longPress carry state from one sample
        // to the next.
        record->Reset();
        record->ProbeInfo.nProbeType = probeType;
        record->Position.dwPositionFlags = samples[i].dwFlags;
        std::memcpy(record->Position.btButtons, samples[i].btButtons, 4);
        const sButtonContext context{arm,
                                     moverType,
                                     mask,
                                     samples[i].dwTime,
                                     [&](uint32_t sound) { run.sounds.push_back(sound); },
                                     [&, i] { run.captures.push_back(static_cast<uint32_t>(i)); }};
        ProcessArmButtons(*record, last, longPress, context);
        run.flags.push_back(record->Position.dwPositionFlags);
        // Must follow the processing: copied earlier, last would equal the current buttons and no
        // edge could be seen.
        std::memcpy(last, samples[i].btButtons, 4);
    }
    return run;
}

constexpr uint32_t kReleased0 = 0x1000, kPressed0 = 0x8000, kLong0 = 0x40000, kTake = 0x200000;

// Turns off the event sounds and the long press sounds of the four buttons, so a test enables just
// the one it checks. Sounds outside these settings, such as 21 for bit 0x80, still come.
sArmSettings QuietArm()
{
    sArmSettings arm;
    arm.bSoundOnEvent_Enabled = false;
    arm.bLongPress_PlaySoundOnArmButton = {false, false, false, false};
    return arm;
}

TEST(ButtonEventsTest, ShortPressClicksOnRelease)
{
    sArmSettings arm = QuietArm();
    arm.dwTakeDataOnMouse = 2;  // button 0 released
    const sRun run = Process({{1000, {1}}, {1100, {0}}}, 2, arm);
    // The press alone sets neither edge bit; both arrive with the release after 100 ms, when the
    // press is known to be short.
    EXPECT_EQ(run.flags[0] & (kPressed0 | kReleased0 | kTake), 0u);
    EXPECT_EQ(run.flags[1] & (kPressed0 | kReleased0 | kLong0), kPressed0 | kReleased0);
    EXPECT_NE(run.flags[1] & kTake, 0u);
}

TEST(ButtonEventsTest, LongPressGivesItsBitAtReleaseAndSoundsEvery500Ms)
{
    sArmSettings arm = QuietArm();
    arm.bLongPress_PlaySoundOnArmButton[0] = true;
    std::vector<sSample> samples{{1000, {1}}};
    for (uint32_t t = 1100; t <= 2600; t += 100) samples.push_back({t, {1}});
    samples.push_back({2700, {0}});
    const sRun run = Process(samples, 2, arm);
    // Comparing with kLong0 alone also proves that a long press suppresses the pressed and
    // released bits of a short one. A third sound would need a sample after 2700, which the
    // release prevents.
    EXPECT_EQ(run.flags.back() & (kPressed0 | kReleased0 | kLong0), kLong0);
    // Long from 1600 (more than 500 ms held): sounds at 1600 and 2200, each more
    // than 500 ms after the last.
    EXPECT_THAT(run.sounds, ElementsAre(5u, 5u));
}

TEST(ButtonEventsTest, TableOfSequences)
{
    // In the first case the capture comes at index 0, with the press, and the trigger at index 2,
    // with the release 200 ms later.
    struct sCase {
        const char* what;
        int32_t probeType;
        uint32_t takeDataOnMouse;
        std::vector<sSample> samples;
        std::vector<bool> takeData;  // measurement trigger per sample
        std::vector<uint32_t> captures;
    } cases[] = {
        {"take data 1: capture on the press, trigger on the release of a short press",
         2,
         1,
         {{1000, {1}}, {1100, {1}}, {1200, {0}}},
         {false, false, true},
         {0}},
        {"take data 1: a long press triggers while long, not at its release",
         2,
         1,
         {{1000, {1}}, {1400, {1}}, {1600, {1}}, {1700, {1}}, {1800, {0}}},
         {false, false, true, true, false},
         {0}},
        {"take data 4: button 1 pressed triggers on the press",
         2,
         4,
         {{1000, {0, 1}}, {1100, {0, 0}}},
         {true, false},
         {0}},
        {"contact probe 10 triggers on its bit", 10, 4, {{1000, {0}, 0x3}}, {true}, {0}},
        {"an invalid sample gets edges only", 2, 1, {{1000, {1}, 0x0}, {1100, {0}, 0x0}}, {false, false}, {}},
        {"other values select no button", 2, 3, {{1000, {1}}, {1100, {0}}}, {false, false}, {}},
    };
    for (const sCase& c : cases) {
        sArmSettings arm = QuietArm();
        arm.dwTakeDataOnMouse = c.takeDataOnMouse;
        const sRun run = Process(c.samples, c.probeType, arm);
        std::vector<bool> taken;
        for (uint32_t flags : run.flags) taken.push_back((flags & kTake) != 0);
        EXPECT_THAT(taken, ElementsAreArray(c.takeData)) << c.what;
        EXPECT_THAT(run.captures, ElementsAreArray(c.captures)) << c.what;
    }
    // The invalid sample still carries its edges.
    const sRun invalid = Process({{1000, {1}, 0x0}, {1100, {0}, 0x0}}, 2, QuietArm());
    EXPECT_NE(invalid.flags[1] & kReleased0, 0u);
}

TEST(ButtonEventsTest, ScannerProbesNeverLongPressButton1)
{
    sArmSettings arm = QuietArm();
    // Button 1 is held for 1000 ms, twice the 500 ms limit, then released. Bit 0x80000 is its long
    // press bit, next to kLong0 for button 0; probe type 13 must not give it, type 2 must.
    const sRun scanner = Process({{1000, {0, 1}}, {2000, {0, 1}}, {2100, {0, 0}}}, 13, arm);
    EXPECT_EQ(scanner.flags.back() & 0x80000, 0u);
    const sRun contact = Process({{1000, {0, 1}}, {2000, {0, 1}}, {2100, {0, 0}}}, 2, arm);
    EXPECT_NE(contact.flags.back() & 0x80000, 0u);
}

TEST(ButtonEventsTest, EventSounds)
{
    sArmSettings arm = QuietArm();
    arm.bSoundOnEvent_Enabled = true;
    arm.dwSoundOnEvent_EventEasyFlagSet_ContactProbes = 9;
    arm.dwTakeDataOnMouse = 2;
    // Two samples but one sound: with dwTakeDataOnMouse 2 only the release triggers, and the
    // trigger plays the configured sound 9.
    EXPECT_THAT(Process({{1000, {1}}, {1100, {0}}}, 2, arm).sounds, ElementsAre(9u));
    // Only for the current arm.
    EXPECT_TRUE(Process({{1000, {1}}, {1100, {0}}}, 2, arm, MOVER_TAVERO_USB).sounds.empty());
    // Scanning start and stop.
    EXPECT_THAT(Process({{1000, {}, 0x4000001}, {1100, {}, 0x10000001}}, 13, arm).sounds,
                ElementsAre(12u, 13u));
    // Probe type 1: the quiet mask removes its events; 0x10 needs the event sounds
    // on, 0x80 does not; 0x800 silences them.
    constexpr uint32_t kAll = 0xFFFFFFFF;
    // 0x11 is 0x10 plus the valid bit. The mask clears 0x10, so nothing is left to play; with kAll
    // the same sample gives sound 18.
    EXPECT_TRUE(Process({{1000, {}, 0x11}}, 1, arm, MOVER_ORX_USB, 0xFFFFF807).sounds.empty());
    EXPECT_THAT(Process({{1000, {}, 0x11}}, 1, arm, MOVER_ORX_USB, kAll).sounds, ElementsAre(18u));
    EXPECT_THAT(Process({{1000, {}, 0x91}}, 1, QuietArm(), MOVER_ORX_USB, kAll).sounds, ElementsAre(21u));
    EXPECT_TRUE(Process({{1000, {}, 0x811}}, 1, arm, MOVER_ORX_USB, kAll).sounds.empty());
}

TEST(ButtonEventsTest, AutoExposureHidesClicksOfButtons0And2)
{
    sArmSettings arm = QuietArm();
    std::vector<sSample> samples{{1000, {1}}, {1100, {0}}};
    sLongPressState longPress;
    // The previous sample had button 0 down, so a record with it up is a release. The context is
    // built by hand because Process cannot set dwScannerMode.
    uint8_t last[4] = {1, 0, 0, 0};
    auto record = std::make_unique<sMachineState>();
    record->Reset();
    record->Position.dwPositionFlags = 1;
    record->Position.dwScannerMode = 7;
    const sButtonContext context{arm, MOVER_ORX_USB, 0xFFFFF807, 1100, {}, {}};
    ProcessArmButtons(*record, last, longPress, context);
    EXPECT_EQ(record->Position.dwPositionFlags & (kPressed0 | kReleased0), 0u);
}

}  // namespace
