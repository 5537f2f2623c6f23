/*
 * Drives the remote mouse, which turns arm positions and buttons into pointer events, through the
 * mover that owns it. A test switches it on, then feeds it states through Arm, each of which runs
 * one update. Fakes collect the pointer events, the on-screen texts and the log. The mouse
 * compares each state with earlier ones, so the order of the Arm calls is part of each case. Later
 * tests cover the suppression by a real mouse and the turning gesture that toggles the remote
 * mouse.
 */
#include <gmock/gmock.h>

#include <numbers>

#include "tests/foundation/global_log_capture.h"
#include "tests/movers/mover_fixture.h"

namespace moverstest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// With the absolute flag the coordinates are positions from 0 to 65535 across the screen, not
// distances.
constexpr uint32_t kMove = platform::kMouseEventAbsolute | platform::kMouseEventMove;

class RemoteMouseTest : public MoverFixture {
protected:
    RemoteMouseTest()
    {
        settings.m_Arm.bRemoteMouse_Available = true;
        // Off by default, so that the fake cursor plays no part in the tests of moves and buttons;
        // the suppression tests turn it on.
        settings.m_Arm.bRemoteMouse_AutoSuppress = false;
        settings.m_Arm.dwRemoteMouse_ButtonFunction = {1, 2, 3, 0};  // left, middle, right, none
        // A step of 100 passes this threshold but not the next one, which applies while a button
        // is held.
        settings.m_Arm.dwRemoteMouse_MinMovementRequired = 85;
        settings.m_Arm.dwRemoteMouse_MinMovementRequiredWithButtonPressed = 255;
        context.bOSD_Enabled = true;
        // Two different colours let a test tell a normal text from a warning.
        context.dwOSD_DefaultColor = 0x111111;
        context.dwOSD_WarningColor = 0x222222;
    }
    cRemoteMouse& Mouse() { return mover->RemoteMouse(); }
    // The arm moves to (x, y) with the given buttons.
    void Arm(int32_t x, int32_t y, std::array<bool, 4> buttons = {})
    {
        Mouse().m_nX = x;
        Mouse().m_nY = y;
        Mouse().m_bButtons = buttons;
        // The update reads the fields set above, so it has to come last.
        mover->UpdateRemoteMousePosition();
    }
};

TEST_F(RemoteMouseTest, SwitchingOnAndOffShowsItsTexts)
{
    EXPECT_TRUE(mover->EnableRemoteMouse(true, 0));
    EXPECT_TRUE(Mouse().IsOn());
    EXPECT_TRUE(mover->EnableRemoteMouse(true, 0)) << "no change, nothing shown";
    EXPECT_TRUE(mover->ToggleRemoteMouse());
    EXPECT_FALSE(Mouse().IsOn());
    // The exact list has one text for switching on and one for off; the repeated call in between
    // added none.
    EXPECT_THAT(osd.texts, ElementsAre(std::pair<std::string, ui::COLORREF>{"T30035", 0x111111},
                                       std::pair<std::string, ui::COLORREF>{"T30036", 0x111111}));
}

TEST_F(RemoteMouseTest, UnavailableRemoteMouseStaysOffWithAWarning)
{
    settings.m_Arm.bRemoteMouse_Available = false;
    // The call returns true although the mouse stays off, so a caller has to ask IsOn for the real
    // state.
    EXPECT_TRUE(mover->EnableRemoteMouse(true, 0));
    EXPECT_FALSE(Mouse().IsOn());
    EXPECT_THAT(osd.texts, ElementsAre(std::pair<std::string, ui::COLORREF>{"T30037", 0x222222}));
}

TEST_F(RemoteMouseTest, QuietSwitchShowsNothing)
{
    // The second argument 1 switches without a text, where 0 shows one.
    mover->EnableRemoteMouse(true, 1);
    EXPECT_TRUE(Mouse().IsOn());
    EXPECT_THAT(osd.texts, IsEmpty());
}

TEST_F(RemoteMouseTest, MovesBeyondTheThresholdMoveThePointer)
{
    mover->EnableRemoteMouse(true, 1);
    Arm(1000, 1000);  // first position: previous is none
    Arm(1050, 1000);  // 50: below 85
    Arm(1200, 1000);  // 150: a move
    Arm(-5, 70000);   // clamped
    // The step to 1050 left no event. In the last one -5 became 0 and 70000 became 65535, the ends
    // of the absolute range.
    EXPECT_THAT(pointer.events, ElementsAre(MouseEvent{kMove, 1000, 1000}, MouseEvent{kMove, 1200, 1000},
                                            MouseEvent{kMove, 0, 65535}));
}

TEST_F(RemoteMouseTest, ButtonsClickWithTheirMappedMouseButtons)
{
    mover->EnableRemoteMouse(true, 1);
    Arm(1000, 1000);
    // Drops the move to the first position, so that the list below holds button events alone.
    pointer.events.clear();
    Arm(1100, 1000, {true, false, false, false});  // 100 < 255 with a button pressed: no move
    // One update sends one event with the changes combined: left goes up while middle and right go
    // down. The fourth button is mapped to 0 and adds no flag.
    Arm(1100, 1000, {false, true, true, true});
    Arm(1100, 1000, {false, false, false, false});
    EXPECT_THAT(
        pointer.events,
        ElementsAre(MouseEvent{platform::kMouseEventLeftDown, 1100, 1000},
                    MouseEvent{platform::kMouseEventLeftUp | platform::kMouseEventMiddleDown |
                                   platform::kMouseEventRightDown,
                               1100, 1000},
                    MouseEvent{platform::kMouseEventMiddleUp | platform::kMouseEventRightUp, 1100, 1000}));
}

TEST_F(RemoteMouseTest, SwitchingOffReleasesHeldButtonsOnce)
{
    mover->EnableRemoteMouse(true, 1);
    Arm(1000, 1000, {true, false, false, false});
    // Removes the first move and the left press; what remains is what switching off sends.
    pointer.events.clear();
    mover->EnableRemoteMouse(false, 1);
    // Without this release the system would go on seeing the left button as pressed. The event has
    // no move flag, so the pointer stays where it is.
    EXPECT_THAT(pointer.events, ElementsAre(MouseEvent{platform::kMouseEventLeftUp, 0, 0}));
}

TEST_F(RemoteMouseTest, OffSendsNothing)
{
    // The mouse was not switched on here, so neither the moves nor the press may reach the
    // pointer.
    Arm(1000, 1000);
    Arm(5000, 5000, {true, false, false, false});
    EXPECT_THAT(pointer.events, IsEmpty());
}

TEST_F(RemoteMouseTest, ARealMouseSuppressesTheRemoteMouseUntilItRests)
{
    settings.m_Arm.bRemoteMouse_AutoSuppress = true;
    mover->EnableRemoteMouse(true, 1);
    testsupport::GlobalLogCapture log;
    // The arm stands still while the cursor moves by itself.
    for (int i = 0; i < 12; ++i) {
        // The cursor runs from 100 to 210 in steps of 10 while the arm repeats one position, so
        // the movement can't have come from the remote mouse.
        pointer.cursor = {100 + 10 * i, 100};
        Arm(30000, 30000);
    }
    EXPECT_TRUE(Mouse().IsSuppressed());
    EXPECT_THAT(log.Text(), ::testing::HasSubstr("Trace|Remote mouse suppressed"));

    // Arm moves while the real mouse was used recently: still suppressed, no moves.
    pointer.lastInputTick = clock.TickCount();
    pointer.events.clear();
    // These are 31 steps of 100, each above the threshold of 85 and together more than 30 moves.
    // The clock stands still, so the real input stays recent and the suppression holds.
    for (int i = 1; i <= 31; ++i) Arm(30000 + 100 * i, 30000);
    EXPECT_TRUE(Mouse().IsSuppressed());
    EXPECT_THAT(pointer.events, IsEmpty());

    // 3 s without real input and more than 30 arm moves end the suppression.
    clock.Advance(std::chrono::milliseconds(3001));
    // The suppression is judged during an update, so one more arm move is needed after the clock
    // has advanced.
    Arm(30000 + 100 * 32, 30000);
    EXPECT_FALSE(Mouse().IsSuppressed());
    EXPECT_THAT(log.Text(), ::testing::HasSubstr("Trace|Remote mouse enabled"));
}

TEST_F(RemoteMouseTest, AButtonChangeEndsTheSuppression)
{
    settings.m_Arm.bRemoteMouse_AutoSuppress = true;
    mover->EnableRemoteMouse(true, 1);
    for (int i = 0; i < 12; ++i) {
        pointer.cursor = {100 + 10 * i, 100};
        Arm(30000, 30000);
    }
    ASSERT_TRUE(Mouse().IsSuppressed());
    pointer.events.clear();
    // The press ends the suppression at once, with no waiting time, and is itself sent in the same
    // update rather than lost.
    Arm(30000, 30000, {true, false, false, false});
    EXPECT_FALSE(Mouse().IsSuppressed());
    EXPECT_THAT(pointer.events, ElementsAre(MouseEvent{platform::kMouseEventLeftDown, 30000, 30000}));
}

TEST_F(RemoteMouseTest, AQuarterTurnWithTheToggleButtonHeldToggles)
{
    auto setAngle = [&](double angle) {
        // The angle is a double at byte 32 of the solver output. It is copied as bytes because the
        // field is a byte array.
        std::memcpy(mover->Live().Position.stCurrentPose.btSolverOutput1 + 32, &angle, sizeof(angle));
        mover->CallManageRemoteMouse();
    };
    Mouse().m_bToggleButtonHeld = true;
    // The first call with the button held fixes the start angle at 0.1; the turn is measured from
    // there.
    setAngle(0.1);
    setAngle(0.1 + std::numbers::pi / 2 - 0.01);
    EXPECT_FALSE(Mouse().IsOn());
    setAngle(0.1 + std::numbers::pi / 2 + 0.01);
    EXPECT_TRUE(Mouse().IsOn());
    // The gesture ended: turning on does not toggle again until a new gesture.
    setAngle(0.1 + std::numbers::pi);
    // From the toggle angle 0.1 + pi/2 + 0.01 to 0.1 + pi is pi/2 - 0.01, just short of another
    // quarter turn.
    EXPECT_TRUE(Mouse().IsOn()) << "a new gesture started at the toggle angle";
    Mouse().m_bToggleButtonHeld = false;
    // This turn is well over a quarter, but with the button released it doesn't count.
    setAngle(-2.0);
    EXPECT_TRUE(Mouse().IsOn());
}

}  // namespace
}  // namespace moverstest
