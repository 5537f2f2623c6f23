#pragma once
// The notification-area icon: its picture and tooltip show the connection
// state, balloons announce events, a left click runs the most used companion
// and a right click opens the menu of what fits the facts of the moment. It
// lives on the user-interface thread; SetIcon, SetTooltip and ShowBalloon may be
// called from any thread and post the change there. The owner gathers the menu's
// facts and runs its commands; it is called on the user-interface thread and
// holds no lock while it does.

#include <QProxyStyle>
#include <cstdint>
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
    // User-interface thread. Shows the neutral icon.
    cSystemTray(platform::cUiThread& ui, int32_t moverType, ITrayOwner& owner);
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

    platform::cUiThread& m_ui;
    int32_t m_MoverType;
    ITrayOwner& m_Owner;
    std::unique_ptr<QSystemTrayIcon> m_pIcon;
    uint32_t m_IconId = 0;
    std::string m_Tooltip;
    std::shared_ptr<bool> m_pAlive;
};

}  // namespace ui
