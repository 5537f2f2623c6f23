/*
 * Shows the status widget, an on-screen message, the tray icon's two states and the tray's menu
 * with fixed sample facts, then grabs the primary screen into one picture. The calling thread sets
 * the order of steps, and the widgets are built, read and destroyed in lambdas given to the
 * user-interface thread. Between steps WaitFor polls until a window has caught up, because the
 * later steps read what the earlier ones put on the screen. WaitFor sleeps in the caller, so the
 * caller must not be the user-interface thread itself, which has to stay free to paint.
 */
#include "tools/gallery/tray_pictures.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/clock.h"
#include "platform/desktop/qt/ui_thread.h"
#include "ui/osd/osd_window.h"
#include "ui/status/status_widget.h"
#include "ui/tray/system_tray.h"

namespace gallery {
namespace {

// Stands in for the program behind the tray: the facts are constant and a chosen menu entry does
// nothing.
class SampleTrayOwner : public ui::ITrayOwner {
public:
    ui::sTrayMenuFacts MenuFacts() override
    {
        ui::sTrayMenuFacts facts;
        facts.moverType = 7;
        facts.connected = true;
        facts.probeKnown = true;
        facts.sensorPresent = true;
        facts.sensorOn = true;
        facts.statusWidgetRunning = true;
        return facts;
    }
    void RunCommand(uint32_t) override {}
};

ui::sStatusFacts SampleStatus()
{
    ui::sStatusFacts facts;
    // The mover type is 7 here, in the snapshot below, in the menu facts and in the window
    // constructors; change them together so that the picture tells of one mover.
    facts.configuredMoverType = 7;
    facts.moverExists = true;
    facts.armInfoFilled = true;
    facts.snapshotMoverType = 7;
    facts.armModel = 3;
    facts.boardTemperature = 64;
    facts.armStatusText = "Arm data valid";
    facts.probeName = "Ball 6 mm x 50";
    facts.x = 441.2981;
    facts.y = 951.7246;
    facts.z = 403.5631;
    facts.rate = 100;
    facts.powerText = "Mains";
    facts.referenceName = "Demo grid plate";
    facts.connectionState = "Connected";
    facts.clients = 1;
    return facts;
}

// The notification area's icon as the tray shows it for `iconId`, with its name
// (user-interface thread, once the tray took the icon).
void AddTrayState(QHBoxLayout& row, ui::cSystemTray& tray, const char* name)
{
    // The label gets a parent when the row takes it, so the widget that owns the row also deletes
    // it.
    auto* picture = new QLabel;
    // The label keeps its own pixmap, so a later SetIcon doesn't alter a state already added.
    picture->setPixmap(tray.Icon().icon().pixmap(32, 32));
    auto* text = new QLabel(name);
    text->setStyleSheet("color: rgb(233, 233, 233)");
    row.addWidget(picture);
    row.addWidget(text);
    row.addSpacing(16);
}

// Runs `done` on the user-interface thread up to 200 times with 50 ms between tries, so it gives
// up after about 10 seconds. A failed Send ends the wait at once with false.
bool WaitFor(platform::cUiThread& ui, const std::function<bool()>& done)
{
    for (int i = 0; i < 200; ++i) {
        bool holds = false;
        if (!ui.Send([&] { holds = done(); })) return false;
        if (holds) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

bool SaveTrayPicture(platform::cUiThread& ui, const std::filesystem::path& folder)
{
    SampleTrayOwner owner;
    ui::cStatusWidget status(&ui, platform::SystemClock(), [] { return SampleStatus(); });
    // Declared out here because several Send calls share them; the last one resets them, so that
    // the widgets die on the user-interface thread.
    std::unique_ptr<ui::cOSDWnd> osd;
    std::unique_ptr<ui::cSystemTray> tray;
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<QWidget> states;
    ui.Send([&] {
        // The whole screen is grabbed later, so the application's other windows must be out of the
        // way.
        for (QWidget* window : QApplication::topLevelWidgets()) window->hide();
        osd = std::make_unique<ui::cOSDWnd>(ui, 7);
        tray = std::make_unique<ui::cSystemTray>(ui, 7, owner);
        status.Init(nullptr);
    });
    osd->SetPictureText("", "Probe changed: Ball 6 mm x 50", 60000, ui::kOSDDefaultColour);
    bool ready = WaitFor(ui, [&] { return osd->isVisible() && status.Frame() != nullptr; });
    // The notification-area icon connected and disconnected, as a panel shows it.
    ui.Send([&] {
        states = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        states->setAutoFillBackground(true);
        states->setPalette(QPalette(QColor(51, 73, 79)));
        new QHBoxLayout(states.get());
    });
    for (const auto& [iconId, name] : {std::pair{20141u, "Connected"}, std::pair{20142u, "Disconnected"}}) {
        tray->SetIcon(iconId);
        // The icon must have arrived before it is copied, or the label could show the previous
        // state. Once one wait has failed, `ready` skips the remaining ones, but the picture is
        // still taken.
        ready = ready && WaitFor(ui, [&, id = iconId] { return tray->IconId() == id; });
        ui.Send(
            [&, text = name] { AddTrayState(*static_cast<QHBoxLayout*>(states->layout()), *tray, text); });
    }
    ui.Send([&] {
        states->adjustSize();
        // Lower left corner, 24 pixels from both edges: on a screen 1080 high, a panel of 60
        // starts at 1080 - 60 - 24 = 996. The height is right only after adjustSize.
        states->move(24, QGuiApplication::primaryScreen()->geometry().height() - states->height() - 24);
        states->show();
    });
    ui.Send([&] {
        status.Frame()->move(24, 24);
        menu = tray->BuildMenu();
        // popup returns at once, whereas exec would hold this Send until the menu closed.
        menu->popup(QPoint(620, 24));
    });
    ready = ready && WaitFor(ui, [&] { return menu->isVisible(); });
    bool saved = false;
    ui.Send([&] {
        // Lets pending paint events run before the screen is grabbed.
        QApplication::processEvents();
        saved = QGuiApplication::primaryScreen()->grabWindow(0).save(
            QString::fromStdString((folder / "tray.png").string()));
        menu.reset();
        states.reset();
        status.Close();
        tray.reset();
        osd.reset();
    });
    // False can also mean that a wait ran out although tray.png was written.
    return ready && saved;
}

}  // namespace gallery
