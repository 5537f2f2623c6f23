#pragma once
// The service's side of the notification-area icon.
// cServiceTrayOwner gathers what the menu shows (the configured mover type, the
// connection, the mounted probe, the user class and the rights of the current
// access profile) and runs its commands, on the user-interface thread. The mover
// is taken as the main thread hands it to requests: copied under the main thread's
// mover lock, which is let go before the mover is called, so no dialog a command
// opens (reset, set-up, the calibration method, a message box) holds up the main
// loop. It also keeps the arm status widget and what the widget reads.
// cServiceTrayArea: the icon as the main thread sees it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "service/desktop_services.h"
#include "service/main_thread/main_thread.h"
#include "ui/status/status_texts.h"
#include "ui/tray/tray_menu_items.h"

class cAccessControl;
class cScanningSettings;
class ISMARTServices;
namespace platform {
class Clock;
class cUiThread;
}  // namespace platform
namespace ui {
class cCompanionLauncher;
class cStatusWidget;
class cTrayAndOSD;
class IMessageBox;
}  // namespace ui

// What the menu's commands use of the server. A missing one leaves its command
// without effect (logged).
struct sTrayOwnerServices {
    int32_t moverType = -1;  // configured
    int32_t userClass = 0;   // the General area's user class
    int32_t brandFlag = 0;   // the General area's brand flag
    cAccessControl& access;
    ui::cCompanionLauncher* pLauncher = nullptr;
    ui::IMessageBox* pMessageBox = nullptr;
    ISMARTServices* pSMART = nullptr;
    cScanningSettings* pScanning = nullptr;
    std::atomic<bool>* pEncoderErrors = nullptr;  // the encoder-error display flag
    // The status widget's desktop and the clock its close waits on.
    platform::cUiThread* pUiThread = nullptr;
    platform::Clock* pClock = nullptr;
    std::function<bool(uint32_t section)> openControlPanel = {};  // true when it runs
    std::function<void()> showAbout = {};                         // the about box, modal
    // Opens the log file for the operator, as the desktop's user; 0 or the error.
    std::function<uint32_t(const std::filesystem::path&)> openLog = {};
    std::function<void()> quit = {};  // sets the service's stop event
};

class cServiceTrayOwner : public ui::ITrayOwner {
public:
    explicit cServiceTrayOwner(sTrayOwnerServices services);
    ~cServiceTrayOwner() override;

    // The main thread whose mover the commands use, and the API server whose
    // clients the status widget counts; null before they run and once they end.
    void AttachMainThread(cMainThread* thread, IApiServerPort* apiServer);
    // Where the tool box's balloons go; null: nowhere.
    void AttachNotificationArea(INotificationArea* area);

    ui::sTrayMenuFacts MenuFacts() override;
    void RunCommand(uint32_t command) override;

    // What the status widget shows, read on its thread.
    ui::sStatusFacts StatusFacts();
    ui::cStatusWidget* StatusWidget() { return m_pStatusWidget.get(); }

private:
    sMoverRef TakeMover();
    void ShowBalloon(uint32_t textId);
    // A box for the operator (the message box's flags); none without a box.
    void Tell(uint32_t textId, uint32_t flags);
    void ActivateToolBox();
    void OpenControlPanel();
    void RunProbeScript(uint32_t command);
    void Reset();
    void SensorOff();
    void ShowLog();
    void StartLowLevelTester();
    void ReloadScannerSettings();

    sTrayOwnerServices m_Services;
    std::mutex m_Lock;  // guards the two attachments below; held only to copy them
    cMainThread* m_pMainThread = nullptr;
    IApiServerPort* m_pAPIServer = nullptr;
    INotificationArea* m_pArea = nullptr;
    std::unique_ptr<ui::cStatusWidget> m_pStatusWidget;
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
