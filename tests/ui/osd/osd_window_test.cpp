/*
 * Drives one on-screen display window through showing, replacing and hiding messages while the
 * test moves the clock by hand. A test sets a message, lets the user-interface thread take it in,
 * then advances 100 ms for the delay and afterwards the display time, checking both sides of a
 * deadline. The window is created, read and destroyed on that thread, because Qt widgets belong to
 * it. A display time of 0 means automatic, and picture messages borrow that setting and must give
 * it back.
 */
#include "ui/osd/osd_window.h"

#include <memory>

#include "tests/ui/support/ui_fixture.h"

namespace {

class OSDWindow : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // Position 8 is the bottom right, which is why the first test expects right alignment.
        OnUi([&] { osd = std::make_unique<ui::cOSDWnd>(ui, 8); });
    }
    void TearDown() override
    {
        OnUi([&] { osd.reset(); });
    }
    bool Visible()
    {
        bool visible = false;
        OnUi([&] { visible = osd->isVisible(); });
        return visible;
    }
    // Lets posted work and due timers run.
    void Settle()
    {
        // Two round trips, so that work posted while the first one runs gets its turn before the
        // second returns.
        OnUi([] {});
        OnUi([] {});
    }
    void Advance(int ms)
    {
        // The clock moves before the poll, since a timer is due only by the time the poll reads.
        clock.Advance(std::chrono::milliseconds(ms));
        OnUi([&] { ui.Timers().Poll(); });
    }

    std::unique_ptr<ui::cOSDWnd> osd;
};

TEST_F(OSDWindow, IsAFramelessTopMostClickThroughWindowRightAligned)
{
    OnUi([&] {
        EXPECT_TRUE(osd->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(osd->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(osd->windowFlags().testFlag(Qt::WindowTransparentForInput));
        EXPECT_EQ(osd->windowTitle(), "KELT_OSDWND");
        EXPECT_EQ(osd->Align(), ui::eOSDAlign::Right);
    });
}

TEST_F(OSDWindow, ShowsATextAfterTheDelayForItsAutomaticTime)
{
    osd->SetText("0123456789", 0x0000FF);
    Settle();
    EXPECT_FALSE(Visible());
    Advance(100);
    EXPECT_TRUE(Visible());
    // Ten characters get the minimum of 2000 ms, counted from when the text appeared and not from
    // SetText.
    Advance(1999);
    EXPECT_TRUE(Visible());
    Advance(1);
    EXPECT_FALSE(Visible());
    OnUi([&] { EXPECT_TRUE(osd->Text().empty()); });
}

TEST_F(OSDWindow, ANewTextReplacesTheOneOnShowAtOnce)
{
    osd->SetText("first", 0x0000FF);
    Settle();
    Advance(100);
    EXPECT_TRUE(Visible());
    osd->SetBigText("second", 0x00FF00);
    Settle();
    // The old text goes at once and the new one waits out its own 100 ms, so there is a gap
    // between them.
    EXPECT_FALSE(Visible());
    Advance(100);
    EXPECT_TRUE(Visible());
    OnUi([&] {
        EXPECT_EQ(osd->Text(), "second");
        EXPECT_TRUE(osd->BigFont());
        EXPECT_EQ(osd->Colour(), 0x00FF00u);
    });
}

TEST_F(OSDWindow, APictureMessageRestoresTheAutomaticTimeAfterwards)
{
    // No such picture exists, yet the message must still run for its full 5000 ms.
    osd->SetPictureText("/nonexistent/lock.png", "Locked", 5000, 0x00FF00);
    Settle();
    Advance(100);
    Advance(4999);
    EXPECT_TRUE(Visible());
    Advance(1);
    EXPECT_FALSE(Visible());
    OnUi([&] {
        // The picture's 5000 ms must not stay behind as the setting for later texts.
        EXPECT_EQ(osd->DisplayTime(), 0u);
        EXPECT_TRUE(osd->Picture().empty());
    });
}

TEST_F(OSDWindow, APictureMessageWithoutAPictureAlsoGivesBackTheAutomaticTime)
{
    osd->SetPictureText("", "Locked", 5000, 0x00FF00);
    Settle();
    Advance(100);
    Advance(5000);
    EXPECT_FALSE(Visible());
    OnUi([&] { EXPECT_EQ(osd->DisplayTime(), 0u); });
    // The next plain text is timed automatically again: 2000 ms for ten characters.
    osd->SetText("0123456789", 0x0000FF);
    Settle();
    Advance(100);
    Advance(1999);
    EXPECT_TRUE(Visible());
    Advance(1);
    EXPECT_FALSE(Visible());
}

TEST_F(OSDWindow, ASecondPendingPictureKeepsTheSavedAutomaticTime)
{
    osd->SetPictureText("/nonexistent/a.png", "A", 5000, 0x00FF00);
    // The second call comes while the first one's 5000 ms is still set. Saving that as the value
    // to restore would leave 5000 at the end instead of 0.
    osd->SetPictureText("/nonexistent/b.png", "B", 3000, 0x00FF00);
    Settle();
    Advance(100);
    Advance(3000);
    EXPECT_FALSE(Visible());
    OnUi([&] { EXPECT_EQ(osd->DisplayTime(), 0u); });
}

}  // namespace
