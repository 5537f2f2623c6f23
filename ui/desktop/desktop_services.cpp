/*
 * Decides once, at construction, whether the process gets a user-interface thread, and routes each
 * message box afterwards by asking RunningThread. A null from there sends the call to the headless
 * box, whether the thread was never made, failed to start or has stopped. Quit ends the thread but
 * keeps its object.
 */
#include "ui/desktop/desktop_services.h"

#include "foundation/log/log.h"
#include "foundation/settings/kelt_settings.h"
#include "platform/desktop/qt/display_check.h"
#include "platform/desktop/qt/ui_thread.h"
#include "ui/dialogs/kelt_message_box.h"
#include "ui/helpers/program_fonts.h"

namespace ui {

platform::cUiThread* cDesktopServices::cBox::RunningThread() const
{
    platform::cUiThread* thread = m_services.m_pUiThread.get();
    return thread != nullptr && thread->IsRunning() ? thread : nullptr;
}

int cDesktopServices::cBox::Show(const std::string& text, const std::string& caption, uint32_t flags)
{
    platform::cUiThread* thread = RunningThread();
    if (thread == nullptr) return m_services.m_HeadlessBox.Show(text, caption, flags);
    return KeltMessageBox(*thread, nullptr, text, caption, flags);
}

void cDesktopServices::cBox::Notify(const std::string& text, const std::string& caption, uint32_t flags)
{
    platform::cUiThread* thread = RunningThread();
    if (thread == nullptr) return m_services.m_HeadlessBox.Notify(text, caption, flags);
    KeltMessageBoxNotice(*thread, nullptr, text, caption, flags);
}

cDesktopServices::cDesktopServices(platform::Clock& timerClock,
                                   const platform::EnvironmentReader& environment)
{
    if (!platform::HasDesktop(environment)) {
        LogInfo(
            "No desktop (DISPLAY and WAYLAND_DISPLAY not set): no user interface, questions take their "
            "default answers");
        return;
    }
    // An empty reason means the display can be opened; the environment variables alone do not show
    // that.
    if (const std::string why = platform::WhyNoDisplay(); !why.empty()) {
        LogWarn("No desktop (%s): no user interface, questions take their default answers", why.c_str());
        return;
    }
    m_pUiThread = std::make_unique<platform::cUiThread>(timerClock);
    m_pUiThread->SetDisplayLossHandler([] {
        LogWarn(
            "The desktop's display went away: the service goes on without a user interface, questions "
            "take their default answers");
    });
    if (!m_pUiThread->Start()) {
        LogError("The user-interface thread did not start: no user interface");
        // Leaves the pointer null, so UiThread() reports no desktop and Quit has nothing to join.
        m_pUiThread.reset();
        return;
    }
    const char* display = environment("DISPLAY");
    LogInfo("The user interface runs on the display '%s'", display != nullptr ? display : "");
    // The program fonts, made once from the Fonts area on the thread that uses them.
    m_pUiThread->Send([] { CreateProgramFonts(KeltSettings.Copy(&CKeltSettings::m_Fonts)); });
}

std::unique_ptr<IArmResetDisplay> cDesktopServices::ArmResetDisplay()
{
    return MakeArmResetDisplay(m_running,
                               [] { return KeltSettings.Copy(&CKeltSettings::m_Directories).sPictureFiles; });
}

cDesktopServices::~cDesktopServices()
{
    // Must come before the members go: m_ArmspecsDialogs is destroyed first and waits for its
    // workers, whose open boxes are answered when the thread quits.
    Quit();
}

void cDesktopServices::Quit()
{
    // Null after each early return of the constructor. The pointer is not reset below, so
    // RunningThread can still ask the object; the destructor repeats both calls after an explicit
    // Quit.
    if (!m_pUiThread) return;
    m_pUiThread->Quit();
    m_pUiThread->Join();
}

}  // namespace ui
