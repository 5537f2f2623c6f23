/*
 * Runs the reset screen against scripted arm reports and a test clock, and checks which axes get
 * ticked, which tones sound and how the screen ends. Reports are queued in the order in which the
 * polls are to take them; the screen collects finished axes in a mask until it equals the one
 * asked for. A failed read, a cancel or a missing dialog makes Run return false. Most tests queue
 * after connecting, but the last queues before, since there connecting itself opens the screen.
 */
#include <gtest/gtest.h>

#include "legacyarms/tavero_reset_screen.h"
#include "tests/legacyarms/tavero_fixture.h"

namespace taverotest {
namespace {

// ResetUpTo(3) marks axes 0 to 2 as reset and 3 to 7 as not. The total must not exceed the size of
// Axes, as the index is not checked.
sTaveroArmReport ResetUpTo(std::size_t axes, std::size_t total = 8)
{
    sTaveroArmReport report;
    for (std::size_t i = 0; i < total; ++i) report.Axes[i].dwResetState = i < axes ? 1 : 0;
    return report;
}

// Pass the tone count taken earlier as from, so that tones sounded while connecting are left out;
// it must not exceed the present count.
std::vector<sTaveroTone> TonesSince(const cScriptedTaveroArm& arm, std::size_t from)
{
    const std::vector<sTaveroTone> all = arm.Tones();
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
}

TEST_F(TaveroTest, ResetScreenChecksTheAxesOneByOneAndCloses)
{
    auto mover = Connected();
    arm->QueueReport(ResetUpTo(1));
    arm->QueueReport(ResetUpTo(3));
    // The same state twice: axes already ticked must not sound or be ticked again, so six axes
    // still give six tones.
    arm->QueueReport(ResetUpTo(3));
    arm->QueueReport(ResetUpTo(6));  // G and H never report: they are not in the mask
    const std::size_t tones = arm->Tones().size();
    const uint32_t start = clock.TickCount();
    cResetScreen screen(*mover, clock, 0x3F);
    EXPECT_TRUE(screen.Run(&dialogs));
    EXPECT_EQ(screen.DoneMask(), 0x3Fu);
    EXPECT_EQ(dialogs.checked, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // Each axis has its own pitch, 150 times its position counted from one: the third gives 3 *
    // 150 = 450.
    EXPECT_EQ(
        TonesSince(*arm, tones),
        (std::vector<sTaveroTone>{{150, 500}, {300, 500}, {450, 500}, {600, 500}, {750, 500}, {900, 500}}));
    // Four ticks of 100 ms and six tones waited for half their length.
    EXPECT_EQ(clock.TickCount() - start, 4 * 100u + 6 * 250u);
}

TEST_F(TaveroTest, ResetScreenIgnoresAxesOutsideTheMask)
{
    auto mover = Connected();
    arm->QueueReport(ResetUpTo(8));
    cResetScreen screen(*mover, clock, 0x3F);
    EXPECT_TRUE(screen.Run(&dialogs));
    EXPECT_EQ(screen.DoneMask(), 0x3Fu);
    EXPECT_EQ(dialogs.checked.size(), 6u);
}

TEST_F(TaveroTest, AFailedStatusReadCancelsTheReset)
{
    auto mover = Connected();
    arm->QueueReport(ResetUpTo(2));
    arm->FailCall("GetSystemReport", 1);
    cResetScreen screen(*mover, clock, 0x3F);
    EXPECT_FALSE(screen.Run(&dialogs));
    // The queued report with two finished axes leaves no trace in the mask once the read has
    // failed.
    EXPECT_EQ(screen.DoneMask(), 0u);
    // The link was closed with the failed read.
    std::array<uint32_t, 8> states{};
    EXPECT_NE(mover->GetAxesResetStatus(states), 0u);
}

TEST_F(TaveroTest, OperatorCancelEndsTheReset)
{
    auto mover = Connected();
    arm->QueueReport(ResetUpTo(0));
    dialogs.bCancel = true;
    cResetScreen screen(*mover, clock, 0x3F);
    EXPECT_FALSE(screen.Run(&dialogs));
}

TEST_F(TaveroTest, WithoutADesktopTheResetIsCancelled)
{
    auto mover = Connected();
    cResetScreen screen(*mover, clock, 0x3F);
    EXPECT_FALSE(screen.Run(nullptr));
}

TEST_F(TaveroTest, PreparationWaitsForTheAxesReset)
{
    arm->SetResetDone(false);
    arm->QueueReport(ResetUpTo(2));
    arm->QueueReport(ResetUpTo(8));
    auto mover = Connected();
    EXPECT_EQ(dialogs.nResetScreens, 1);
    EXPECT_EQ(dialogs.dwLastMask, 0x3Fu);
    EXPECT_EQ(dialogs.checked, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace taverotest
