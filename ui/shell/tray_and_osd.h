#pragma once
// The windows a server keeps on the desktop: the notification-area icon and,
// when asked, the on-screen display. They are made on the user-interface thread
// of the desktop services and end there; without a desktop nothing is made. The
// tray calls and OSD() may be used from any thread: once End has run (or the
// user-interface thread has ended) they do nothing, so a loop still running at
// shutdown never reaches a window that is gone. No Qt in this header.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/operator/ui_services.h"

namespace ui {

class cDesktopServices;
class cOSDWnd;
class cSystemTray;
class ITrayOwner;

class cTrayAndOSD {
public:
    // `osdPosition` places the display (0 to 8); `owner` gathers the menu's facts
    // and runs its commands, and outlives this.
    cTrayAndOSD(cDesktopServices& desktop, bool osdEnabled, int32_t osdPosition, int32_t moverType,
                ITrayOwner& owner);
    ~cTrayAndOSD();
    cTrayAndOSD(const cTrayAndOSD&) = delete;
    cTrayAndOSD& operator=(const cTrayAndOSD&) = delete;

    bool HasTray() const { return m_bTray; }
    // Null when no display was made.
    IOnScreenDisplay* OSD() { return m_bOSD ? &m_OSD : nullptr; }
    void SetTooltip(const std::string& text);
    void SetIcon(uint32_t iconId);
    void ShowBalloon(const std::string& title, const std::string& text);
    // Ends both windows on the user-interface thread.
    void End();

private:
    class cOSDCalls : public IOnScreenDisplay {
    public:
        explicit cOSDCalls(cTrayAndOSD& owner) : m_owner(owner) {}
        void SetText(const std::string& text, COLORREF colour) override;
        void SetPictureText(const std::string& picturePath, const std::string& text, uint32_t displayTimeMs,
                            COLORREF colour) override;

    private:
        cTrayAndOSD& m_owner;
    };

    // User-interface thread.
    void Destroy();

    cDesktopServices& m_desktop;
    std::mutex m_lock;  // guards the two window pointers; held only to post a change
    std::unique_ptr<cSystemTray> m_pTray;
    std::unique_ptr<cOSDWnd> m_pOSD;
    bool m_bTray = false;
    bool m_bOSD = false;
    cOSDCalls m_OSD{*this};
};

}  // namespace ui
