#pragma once
// The desktop services of a server process. With a desktop (platform::HasDesktop:
// the server runs in the operator's session) they start the user-interface thread
// and show real windows; without one (under the system service manager, or when
// the display named cannot be opened: platform::WhyNoDisplay) no user interface
// starts and every question takes its default answer and is logged
// (ui::cHeadlessMessageBox). Should the display go away later, the services go on
// as without one from then on (the thread is parked: platform/desktop/qt). The user-interface timers run on
// the given clock. Quit ends the user-interface thread: open boxes are answered 2 and running widgets closed;
// the services then answer as without a desktop.

#include <memory>

#include "foundation/operator/headless_message_box.h"
#include "foundation/operator/ui_services.h"
#include "platform/desktop/desktop.h"
#include "ui/desktop/desktop_armspecs_dialogs.h"
#include "ui/desktop/desktop_prompts.h"

namespace platform {
class Clock;
class cUiThread;
}  // namespace platform

namespace ui {

class cDesktopServices {
public:
    explicit cDesktopServices(
        platform::Clock& timerClock,
        const platform::EnvironmentReader& environment = [](const char* name) { return std::getenv(name); });
    ~cDesktopServices();
    cDesktopServices(const cDesktopServices&) = delete;
    cDesktopServices& operator=(const cDesktopServices&) = delete;

    // Null without a desktop.
    platform::cUiThread* UiThread() { return m_pUiThread.get(); }
    // The box on the user-interface thread while it runs, the headless one else;
    // callable from any thread.
    IMessageBox& MessageBox() { return m_Box; }
    // The input boxes and the arm reset dialog, alike.
    IInputBox& InputBox() { return m_InputBox; }
    IMultipleInputBoxFactory& InputBoxes() { return m_InputBoxes; }
    IProbeCalibrationPrompts& CalibrationPrompts() { return m_CalibrationPrompts; }
    std::unique_ptr<IArmResetDisplay> ArmResetDisplay();
    // The older arm's armspecs save box and folder question.
    IArmspecsDialogs& ArmspecsDialogs() { return m_ArmspecsDialogs; }
    void Quit();

private:
    class cBox : public IMessageBox {
    public:
        explicit cBox(cDesktopServices& services) : m_services(services) {}
        int Show(const std::string& text, const std::string& caption, uint32_t flags) override;
        void Notify(const std::string& text, const std::string& caption, uint32_t flags) override;

        platform::cUiThread* RunningThread() const;

    private:
        cDesktopServices& m_services;
    };

    std::unique_ptr<platform::cUiThread> m_pUiThread;
    cHeadlessMessageBox m_HeadlessBox;
    cBox m_Box{*this};
    RunningUiThread m_running = [this] { return m_Box.RunningThread(); };
    cDesktopInputBox m_InputBox{m_running};
    cDesktopInputBoxes m_InputBoxes{m_running};
    cDesktopCalibrationPrompts m_CalibrationPrompts{m_running};
    cDesktopArmspecsDialogs m_ArmspecsDialogs{m_running, m_Box};
};

}  // namespace ui
