#pragma once
// CKeltService: the service itself. ServiceMain starts every part of the system
// in a fixed order, pumps window messages until the stop event is set, then shuts
// everything down in a fixed order. It also handles the stop, pause and continue
// controls, shows the usage and carries out the "stop" command of a second
// process.
//
// Named objects (open to the service's user and the `kelt` group):
//  - "Global\KeltServiceMutex": held for the life of the process; finding it
//    means another instance runs.
//  - "Global\KeltServiceStopEvent" (manual reset): setting it stops the service.
//    It is created right after the single-instance check, so a "stop" issued while
//    the service is still starting finds it and stops it.
// The run marker, the program path followed by ".run", exists while the service
// runs; finding it at start means the previous run did not end properly.
// The service refuses to start in a runtime folder (platform/folders.h) that
// anybody but its user and the kelt group could have made or may change.
//
// ServiceMain runs on the service manager's thread in service mode and on the
// process thread otherwise; OnStop, OnPause and OnContinue run on the control
// thread and touch only the state, the paused flag and the stop event.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/named/named_objects.h"
#include "platform/video/video_capture.h"
#include "service/nt_service.h"
#include "service/scanner_drivers.h"
#include "service/video_capture_port.h"

namespace Halvik::KeltService::APIServer {
class cOrchestrator;
}
class cMainThread;
class IScanningWidget;
class IScanningWidgetSource;
class cServiceSelfMonitoring;
class IApiServerPort;
class IMoverFactory;
class cServiceTrayArea;
class cServiceTrayOwner;
class cScriptLauncherPort;
namespace platform {
class SoundOutput;
}
namespace ui {
class cCompanionLauncher;
class cDesktopServices;
class cTrayAndOSD;
}  // namespace ui

class CKeltService : public CNTService {
public:
    static constexpr const char* kServiceName = "KeltService";
    static constexpr const char* kDisplayName = "Halvik Data Server NT Service";
    static constexpr const char* kDescription = "Data Server for Halvik Portable CMMs";
    static constexpr const char* kMutexName = "Global\\KeltServiceMutex";
    static constexpr const char* kStopEventName = "Global\\KeltServiceStopEvent";
    static constexpr const char* kCaption = "KeltService";

    // `clock` paces the pauses of the start and the shutdown, the waits of Stop and
    // the main loop; `moverFactory` makes the movers of the main thread (none when
    // null).
    explicit CKeltService(platform::Clock& clock = platform::SystemClock(),
                          std::unique_ptr<platform::EventSource> eventSource = {},
                          IMoverFactory* moverFactory = nullptr);
    ~CKeltService() override;

    void ServiceMain(int argc, char** argv) override;
    void OnStop() override;
    void OnPause() override;
    void OnContinue() override;
    void OnUserDefinedRequest(uint32_t control) override;
    void ShowHelp() override;
    // Sets the stop event of the running instance and waits up to 20 x 500 ms for
    // that instance to close it. True when it did, or when none runs.
    bool Stop() override;
    // The set-up step: lays out the root (keys and documents from the shipped data,
    // with the stored folder settings or their defaults), then writes the unit.
    bool Install() override;

    // The kinematic model library must be 4.1 or newer (upper 32 bits of its 64-bit
    // file version at least 0x00040001).
    static constexpr uint32_t kMinimumKinematicLibrary = 0x00040001;
    static bool IsKinematicLibraryAccepted(uint64_t version);
    // Where the start reads the library's version (kinematics::GetVersion until set).
    void SetKinematicVersionSource(std::function<uint64_t()> source)
    {
        m_kinematicVersion = std::move(source);
    }

    // The cameras of the video capture (the system's until set; set before the start).
    void SetVideoInputs(platform::IVideoInputs* inputs) { m_pVideoInputs = inputs; }
    // What the program changes in its scanner drivers (none until set; set before the start).
    void SetScannerDriverHook(ScannerDriverHook hook) { m_ScannerDriverHook = std::move(hook); }

    bool IsPaused() const { return m_bPaused; }
    std::string GetRunMarkerPath() const { return m_sProgramPath + ".run"; }
    // The API server while the service runs, else null.
    Halvik::KeltService::APIServer::cOrchestrator* GetAPIServer() const { return m_pAPIServer.get(); }
    // The icon and the on-screen display while the service runs on a desktop,
    // else null.
    ui::cTrayAndOSD* GetDesktopWindows() const { return m_pTrayAndOSD.get(); }
    // The main thread while the service runs, else null.
    cMainThread* GetMainThread() const { return m_pMainThread.get(); }

private:
    // How a start ended: refused before anything was made (another instance runs,
    // or the runtime folder is not safe), so there is nothing to shut down; given up
    // (the kinematic model library is too old), so what was made is shut down; or
    // running.
    enum class eStart { Refused, GivenUp, Running };

    // The start; raises what stops it.
    eStart StartUp();
    bool CheckRuntimeFolder();
    bool CheckKinematicLibrary();
    void CreateStopEvent();
    void CheckRunMarker();
    void ReadSettings();
    void LoadTranslations();
    // Every scanning branch and built-in profile, made when missing.
    void PrepareScanningSettings();
    // With a desktop: the notification-area icon, with OSD_Enabled the on-screen
    // display, and sounds played aloud.
    void StartDesktopWindows();
    void StartAPIServer();
    // The scanning widget on the desktop; none without one.
    std::function<std::unique_ptr<IScanningWidget>(IScanningWidgetSource&)> MakeScanningWidgetFactory();
    void StartMainThread();
    void StopMainThread();
    void PumpMessages();
    void ShutDown();

    platform::Clock& m_clock;
    // The windows, or the answers without a desktop; made first in ServiceMain.
    std::unique_ptr<ui::cDesktopServices> m_pDesktop;
    // The companion programs, for the menu, the requests and the movers; they
    // outlive the main thread that uses them.
    std::unique_ptr<ui::cCompanionLauncher> m_pLauncher;
    std::unique_ptr<cScriptLauncherPort> m_pScriptLauncher;
    // The icon and the display: made when a desktop runs, kept until the main
    // thread that uses them has gone.
    std::unique_ptr<cServiceTrayOwner> m_pTrayOwner;
    std::unique_ptr<ui::cTrayAndOSD> m_pTrayAndOSD;
    std::unique_ptr<cServiceTrayArea> m_pTrayArea;
    std::unique_ptr<platform::SoundOutput> m_pSound;  // the current output while set
    std::function<uint64_t()> m_kinematicVersion;
    std::unique_ptr<platform::NamedMutex> m_hMutex;
    std::unique_ptr<platform::NamedEvent> m_hStopEvent;  // under m_csLock
    std::atomic<bool> m_bPaused{false};
    std::unique_ptr<IMoverFactory> m_pNoMovers;  // before the reference that may point to it
    IMoverFactory& m_MoverFactory;
    std::unique_ptr<cServiceSelfMonitoring> m_pSelfMonitoring;  // outlives the main thread that uses it
    std::unique_ptr<cScannerFactory> m_pScannerFactory;         // outlives the main thread that uses it
    ScannerDriverHook m_ScannerDriverHook;
    platform::IVideoInputs* m_pVideoInputs = nullptr;
    std::unique_ptr<platform::IVideoInputs> m_pSystemVideoInputs;
    std::unique_ptr<cVideoCapturePort> m_pVideoCapture;  // outlives the main thread that uses it
    std::unique_ptr<cMainThread> m_pMainThread;
    std::unique_ptr<Halvik::KeltService::APIServer::cOrchestrator> m_pAPIServer;
    std::unique_ptr<IApiServerPort> m_pAPIServerPort;
};
