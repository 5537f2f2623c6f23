#pragma once
// The service's side of the notification-area icon. cServiceTrayOwner: what the
// service tells the menu: the configured mover type
// and the rights of the current access profile; and the commands it runs. Quit
// stops the service through the callback (which sets the stop event); a command
// the service does not run yet is logged. Runs on the user-interface thread and
// takes no lock of the main loop or a mover.

#include <cstdint>
#include <functional>

#include "service/desktop_services.h"
#include "ui/tray/tray_menu_items.h"

class cAccessControl;
namespace ui {
class cTrayAndOSD;
}

class cServiceTrayOwner : public ui::ITrayOwner {
public:
    cServiceTrayOwner(int32_t moverType, cAccessControl& access, std::function<void()> quit);

    ui::sTrayMenuFacts MenuFacts() override;
    void RunCommand(uint32_t command) override;

private:
    int32_t m_MoverType;
    cAccessControl& m_Access;
    std::function<void()> m_quit;
};

// The icon as the main thread sees it.
class cServiceTrayArea : public INotificationArea {
public:
    explicit cServiceTrayArea(ui::cTrayAndOSD& windows) : m_windows(windows) {}
    void SetTooltip(const std::string& text) override;
    void SetIcon(uint32_t iconId) override;
    void ShowBalloon(const std::string& title, const std::string& text) override;

private:
    ui::cTrayAndOSD& m_windows;
};
