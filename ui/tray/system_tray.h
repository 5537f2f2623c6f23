#pragma once
// The notification-area icon: its picture and tooltip show the connection
// state, balloons announce events, a left click runs the most used companion
// and a right click opens the menu of what fits the facts of the moment. It
// lives on the user-interface thread; SetIcon, SetTooltip and ShowBalloon may be
// called from any thread and post the change there. The owner gathers the menu's
// facts and runs its commands; it is called on the user-interface thread and
// holds no lock while it does.
// When the desktop's notification area comes back (its panel restarted), the icon
// is removed and the icon shown before is added again: the tray looks for the
// area every second on the user-interface timers.

#include <QProxyStyle>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/tray/tray_menu_items.h"

class QMenu;
class QSystemTrayIcon;

namespace platform {
class cUiThread;
}

namespace ui {

// Draws the menu's items with their icons in the tray's colours and measures.
class cTrayMenuStyle : public QProxyStyle {
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

class cSystemTray {
public:
    // Whether the desktop has a notification area (the system's answer by default).
    using TrayAvailability = std::function<bool()>;
    static constexpr uint64_t kTrayWatchTimer = 1;
    static constexpr uint32_t kTrayWatchMs = 1000;

    // User-interface thread. Shows the neutral icon.
    cSystemTray(platform::cUiThread& ui, int32_t moverType, ITrayOwner& owner,
                TrayAvailability trayAvailable = {});
    ~cSystemTray();

    void SetIcon(uint32_t iconId);
    void SetTooltip(const std::string& text);
    void ShowBalloon(const std::string& title, const std::string& text);

    // User-interface thread.
    uint32_t IconId() const { return m_IconId; }
    QSystemTrayIcon& Icon() { return *m_pIcon; }
    // The menu of the facts of the moment (the caller shows and deletes it).
    std::unique_ptr<QMenu> BuildMenu();
    void OnLeftClick();
    void OnRightClick();

private:
    void ApplyIcon(uint32_t iconId);
    // A notification area that came back gets the icon again.
    void WatchTray();

    platform::cUiThread& m_ui;
    int32_t m_MoverType;
    ITrayOwner& m_Owner;
    std::unique_ptr<QSystemTrayIcon> m_pIcon;
    uint32_t m_IconId = 0;
    std::string m_Tooltip;
    TrayAvailability m_TrayAvailable;
    bool m_bTrayWasAvailable = false;
    std::shared_ptr<bool> m_pAlive;
};

}  // namespace ui
