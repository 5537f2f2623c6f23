// The on-screen display on a real X server without a compositor (Xvfb): only
// the letters cover the desktop; the rest of the band shows what lies below.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <memory>

#include "platform/clock.h"
#include "platform/desktop/qt/ui_thread.h"
#include "tests/support/scoped_env.h"
#include "tests/support/xvfb_server.h"
#include "tests/ui/support/ui_fixture.h"
#include "ui/osd/osd_window.h"

namespace {

TEST(OSDShape, OnlyTheLettersCoverAWhiteWindowBelow)
{
    testsupport::XvfbServer xserver("800x600x24");
    if (!xserver.Started()) GTEST_SKIP() << "no Xvfb";
    testsupport::ScopedEnv display("DISPLAY", xserver.Display());
    testsupport::ScopedEnv platformName("QT_QPA_PLATFORM", "xcb");
    platform::FakeClock clock;
    platform::cUiThread ui(clock);
    ASSERT_TRUE(ui.Start());

    std::unique_ptr<QWidget> white;
    std::unique_ptr<ui::cOSDWnd> osd;
    QRect band;
    ASSERT_TRUE(ui.Send([&] {
        white = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        white->setAutoFillBackground(true);
        white->setPalette(QPalette(Qt::white));
        white->setGeometry(QGuiApplication::primaryScreen()->geometry());
        white->show();
        osd = std::make_unique<ui::cOSDWnd>(ui, 1);  // top, centred
        band = osd->geometry();
    }));
    osd->SetText("OSD", 0x0AF00A);
    ASSERT_TRUE(ui.Send([] {}));
    clock.Advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(ui.Send([&] { ui.Timers().Poll(); }));

    // The screen as the X server holds it, once the letters are there.
    QImage screen;
    const auto grab = [&] {
        QGuiApplication::processEvents();
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    };
    const auto lettersShown = [&] {
        for (int y = band.top(); y < band.top() + 80; ++y)
            for (int x = band.left(); x < band.right(); ++x)
                if (screen.pixelColor(x, y) == QColor(10, 240, 10)) return true;
        return false;
    };
    ASSERT_TRUE(uitest::EventuallyOn(ui, [&] {
        grab();
        return lettersShown();
    }));
    // Away from the letters, inside the band, the white window shows.
    EXPECT_EQ(screen.pixelColor(band.left() + 5, band.bottom() - 5), QColor(Qt::white));
    EXPECT_EQ(screen.pixelColor(band.center().x(), band.bottom() - 20), QColor(Qt::white));

    ASSERT_TRUE(ui.Send([&] {
        osd.reset();
        white.reset();
    }));
}

}  // namespace
