// The Quolla arm library's stand-in over the scripted arm: connection, events
// caught by a press after arming, counters per reading, video points, texts and
// scripted failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "sim/quolla/scripted_quolla_arm.h"
#include "vendorlibs/vesk/vesk.h"
#include "vendorlibs/vesk/vesk_control.h"

namespace {

using testing::ElementsAre;

// Gives each test a scripted arm of its own and a connected library. Tests change the arm through
// Change() and watch the effect through the vesk calls.
class VeskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The vesk calls take no handle, so what the library keeps would carry over from the test
        // before without this reset.
        veskControl_Reset();
        arm->Change([](sScriptedQuollaState& s) {
            s.Info.dwCounters = 6;
            // Each count encodes its place, so axis 2, reading 1 holds 21 and a mixed-up index
            // shows in the value.
            for (std::size_t axis = 0; axis < kVeskMaxAxes; ++axis)
                for (std::size_t reading = 0; reading < kVeskMaxReadings; ++reading)
                    s.Sample.lCounts[axis][reading] = static_cast<int32_t>(10 * axis + reading);
        });
        // The library gets a plain pointer. The fixture owns the arm, and TearDown resets the
        // library before the fixture's members are destroyed.
        veskControl_SetArm(arm.get());
        ASSERT_EQ(veskConnect(), 0);
    }
    void TearDown() override { veskControl_Reset(); }
    // Replaces the whole button mask, so a press is a bit that was clear in the previous mask, and
    // Buttons(0x0) releases everything.
    void Buttons(uint32_t bits)
    {
        arm->Change([bits](sScriptedQuollaState& s) { s.Sample.dwButtons = bits; });
    }

    std::shared_ptr<cScriptedQuollaArm> arm = std::make_shared<cScriptedQuollaArm>();
};

TEST_F(VeskTest, OnlyAPressAfterArmingMakesTheEvent)
{
    Buttons(0x2);  // held while the library is armed
    ASSERT_EQ(veskSetEvents(1), 0);
    // The second argument picks the caught event (1) or the live buttons (0). Button 1 is down
    // live, but it was down before arming and so makes no event.
    EXPECT_EQ(veskButtonState(1, 1), 0);
    EXPECT_EQ(veskButtonState(1, 0), 1);
    Buttons(0x0);
    EXPECT_EQ(veskButtonState(5, 1), 0);
    Buttons(0x5);
    // Index 5 answers with the whole mask, 0x5 = 5, while indexes 0 and 2 below answer with single
    // bits.
    EXPECT_EQ(veskButtonState(5, 1), 5);
    Buttons(0x0);  // the event keeps the buttons of its moment
    EXPECT_EQ(veskButtonState(0, 1), 1);
    EXPECT_EQ(veskButtonState(2, 1), 1);
    EXPECT_EQ(veskButtonState(5, 0), 0);
    EXPECT_EQ(veskResetEvents(), 0);
    EXPECT_EQ(veskButtonState(5, 1), 0);
    double point[kVeskPointValues], extra[kVeskExtraValues];
    // With the event reset there is no point to give: the call returns an error code, and the
    // arrays stay unread.
    EXPECT_EQ(veskPoint(point, extra, 1), 0x25145804);
}

TEST_F(VeskTest, AnEventHoldsTheReadingsAskedForPerAxis)
{
    ASSERT_EQ(veskSetEvents(3), 0);
    Buttons(0x1);
    double counters[kVeskCounterValues], extra[kVeskExtraValues];
    ASSERT_EQ(veskLatchCounter(counters, extra, 1), 0);
    // Slot 0 is skipped and the axes follow with three slots each: axis 5, reading 2 is slot 1 +
    // 15 + 2 = 18 and holds 52. Slot 19 is the first one past them.
    for (int axis = 0; axis < 6; ++axis)
        for (int reading = 0; reading < 3; ++reading)
            EXPECT_EQ(counters[1 + axis * 3 + reading], 10 * axis + reading);
    EXPECT_EQ(counters[19], 0);
    ASSERT_EQ(veskLatchCounter(counters, extra, 0), 0);
    EXPECT_EQ(counters[2], 10);  // live: one reading per axis
    // Zero readings and one more than the maximum are refused with the same code.
    EXPECT_EQ(veskSetEvents(0), 0x25145803);
    EXPECT_EQ(veskSetEvents(kVeskMaxReadings + 1), 0x25145803);
}

TEST_F(VeskTest, AnEncoderOverLimitRefusesToArm)
{
    arm->Change([](sScriptedQuollaState& s) { s.Sample.bOverLimit = true; });
    EXPECT_EQ(veskSetEvents(1), kVeskEncoderOverLimit);
    // The refused call left nothing armed, so a press after it is not caught.
    Buttons(0x2);
    EXPECT_EQ(veskButtonState(1, 1), 0);
}

TEST_F(VeskTest, ScriptedFailuresCountDown)
{
    veskControl_FailCall("veskResetEvents", 0x25145899, 2);
    EXPECT_EQ(veskResetEvents(), 0x25145899);
    EXPECT_EQ(veskResetEvents(), 0x25145899);
    EXPECT_EQ(veskResetEvents(), 0);
}

TEST_F(VeskTest, WithoutAConnectionCallsSayWhy)
{
    ASSERT_EQ(veskDisConnect(), 0);
    // The first call ended the connection, so the second one fails like any other call without it.
    EXPECT_EQ(veskDisConnect(), 0x25145802);
    EXPECT_EQ(veskSetEvents(1), 0x25145802);
    EXPECT_EQ(veskGetProbeIndex(), -1);
    veskControl_SetArm(nullptr);
    EXPECT_EQ(veskConnect(), 0x25145801);
    EXPECT_EQ(std::u16string(veskGetErrorMessage(0x25145801)), u"No arm answers");
    EXPECT_EQ(std::u16string(veskGetErrorMessage(0x12345678)), u"Unknown error");
}

TEST_F(VeskTest, VideoPointsFitTheCallersBuffer)
{
    arm->Change([](sScriptedQuollaState& s) {
        s.dCameraInfo = {0, 0};  // a buffer of 3 values: one point
        s.VideoPoints = {{1, 2, 3}, {4, 5, 6}};
    });
    double buffer[3];
    // Starting at -1 shows that the call itself writes the 0.
    int32_t count = -1;
    EXPECT_EQ(veskGetVideoProbePoints(buffer, &count, 1), kVeskNoNewVideoPoints);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(veskVideoProbeFunctions(kVeskVideoStart, nullptr), 0);
    // Two points wait and one fits. The nonzero result reports the dropped one, yet count and
    // buffer are valid.
    EXPECT_EQ(veskGetVideoProbePoints(buffer, &count, 1), kVeskVideoPointsDropped);
    EXPECT_EQ(count, 1);
    EXPECT_THAT(buffer, ElementsAre(1, 2, 3));
    EXPECT_EQ(veskVideoProbeFunctions(99, nullptr), 0x25145805);
    EXPECT_EQ(veskVideoProbeFunctions(kVeskVideoCameraInfo, nullptr), 0x25145803);
}

TEST_F(VeskTest, TheSpecsHeaderComesAsANewWideString)
{
    arm->Change([](sScriptedQuollaState& s) { s.strSpecsHeader = u"Header"; });
    VeskString text = nullptr;
    ASSERT_EQ(veskGetStuff(kVeskStuffSpecsHeader, &text), 0);
    EXPECT_EQ(VeskStringLength(text), 6u);
    EXPECT_EQ(std::u16string(text), u"Header");
    // The caller owns the returned string and gives it back with VeskFreeString.
    VeskFreeString(text);
    EXPECT_EQ(veskGetStuff(1, &text), 0x25145803);
    EXPECT_EQ(veskGetStuff(kVeskStuffSpecsHeader, nullptr), 0x25145803);
}

}  // namespace
