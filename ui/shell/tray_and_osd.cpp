/*
 * Creates and destroys both windows through the user-interface thread, while calls from other
 * threads reach them only under m_lock. A window pointer is null before creation and after
 * Destroy, and each forwarding call tests it first. The destructor runs End, so an earlier
 * explicit End leaves nothing more to destroy.
 */
#include "ui/shell/tray_and_osd.h"

#include "foundation/log/log.h"
#include "platform/desktop/qt/ui_thread.h"
#include "ui/desktop/desktop_services.h"
#include "ui/osd/osd_window.h"
#include "ui/tray/system_tray.h"

namespace ui {

cTrayAndOSD::cTrayAndOSD(cDesktopServices& desktop, bool osdEnabled, int32_t osdPosition, int32_t moverType,
                         ITrayOwner& owner)
    : m_desktop(desktop)
{
    platform::cUiThread* thread = desktop.UiThread();
    if (thread == nullptr) return;
    const bool made = thread->Send([&] {
        std::lock_guard lock(m_lock);
        m_pTray = std::make_unique<cSystemTray>(*thread, moverType, owner);
        if (osdEnabled) m_pOSD = std::make_unique<cOSDWnd>(*thread, osdPosition);
        // Should the thread end before End runs, the windows go with it.
        thread->AddEndHandler(this, [this] { Destroy(); });
    });
    if (!made) {
        LogError("The notification-area icon and the on-screen display were not made");
        return;
    }
    // These record what was made and are not cleared by End. OSD() can therefore still hand out
    // its object afterwards, and the calls made on it stop at the null window pointer.
    m_bTray = true;
    m_bOSD = osdEnabled;
}

cTrayAndOSD::~cTrayAndOSD()
{
    End();
}

void cTrayAndOSD::End()
{
    platform::cUiThread* thread = m_desktop.UiThread();
    if (thread == nullptr) return;
    const bool ended = thread->Send([&] {
        // The handler captures this object, so it has to be gone before the object is.
        thread->RemoveEndHandler(this);
        Destroy();
    });
    if (ended || !thread->LostDisplay()) return;
    // The windows stay with the thread that was parked when its display went away:
    // they may not be destroyed on another thread.
    std::lock_guard lock(m_lock);
    // Giving up ownership without running the destructors leaves both pointers null, so destroying
    // this object on the calling thread touches neither window.
    static_cast<void>(m_pTray.release());
    static_cast<void>(m_pOSD.release());
}

void cTrayAndOSD::Destroy()
{
    // Declared before the lock, so they are destroyed after it is released: the window destructors
    // run without m_lock, and a caller waiting for it finds null pointers.
    std::unique_ptr<cSystemTray> tray;
    std::unique_ptr<cOSDWnd> osd;
    std::lock_guard lock(m_lock);
    tray = std::move(m_pTray);
    osd = std::move(m_pOSD);
}

void cTrayAndOSD::SetTooltip(const std::string& text)
{
    // The test and the call share one lock, so Destroy cannot take the window away between them.
    std::lock_guard lock(m_lock);
    if (m_pTray) m_pTray->SetTooltip(text);
}

void cTrayAndOSD::SetIcon(uint32_t iconId)
{
    std::lock_guard lock(m_lock);
    if (m_pTray) m_pTray->SetIcon(iconId);
}

void cTrayAndOSD::ShowBalloon(const std::string& title, const std::string& text)
{
    std::lock_guard lock(m_lock);
    if (m_pTray) m_pTray->ShowBalloon(title, text);
}

void cTrayAndOSD::cOSDCalls::SetText(const std::string& text, COLORREF colour)
{
    std::lock_guard lock(m_owner.m_lock);
    if (m_owner.m_pOSD) m_owner.m_pOSD->SetText(text, colour);
}

void cTrayAndOSD::cOSDCalls::SetPictureText(const std::string& picturePath, const std::string& text,
                                            uint32_t displayTimeMs, COLORREF colour)
{
    std::lock_guard lock(m_owner.m_lock);
    if (m_owner.m_pOSD) m_owner.m_pOSD->SetPictureText(picturePath, text, displayTimeMs, colour);
}

}  // namespace ui
