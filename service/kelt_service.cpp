/*
 * Builds the parts of a data server on one another, keeps the calling thread in a message loop and
 * then takes the parts down. ServiceMain runs StartUp, PumpMessages and ShutDown in that order,
 * with an error guard around the first two, so ShutDown also has to cope with a start that ended
 * halfway. The main thread object and the API server point at one another and at objects held by
 * the service, which fixes the order in which they are wired and freed. Other threads ask for the
 * end by setting m_hStopEvent under m_csLock. A second process uses the same named event twice:
 * setting it asks for the stop, and its disappearance confirms it.
 */
#include "service/kelt_service.h"

#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>

#include "api/orchestrator.h"
#include "foundation/error_raising.h"
#include "foundation/files/base_file.h"
#include "foundation/files/file_version_info.h"
#include "foundation/log/log.h"
#include "foundation/log/zenlog.h"
#include "foundation/operator/error_box.h"
#include "foundation/result_codes.h"
#include "foundation/settings/kelt_settings.h"
#include "foundation/text/version_text.h"
#include "foundation/translation/trans_engine.h"
#include "movers/control_panel.h"
#include "movers/mover_factory.h"
#include "platform/desktop/audible_sound_output.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/qt/ui_thread.h"
#include "platform/folders.h"
#include "platform/process/desktop_user.h"
#include "platform/video/v4l2_inputs.h"
#include "platform/win32_error.h"
#include "platform/windows/windows.h"
#include "scanners/brx/brx_combination.h"
#include "scanners/settings/scanning_settings.h"
#include "service/access/access_control.h"
#include "service/api_server_port.h"
#include "service/global.h"
#include "service/main_thread/main_thread.h"
#include "service/root_layout.h"
#include "service/scanner_drivers.h"
#include "service/script_launcher_port.h"
#include "service/self_monitoring.h"
#include "service/service_tray.h"
#include "ui/desktop/desktop_services.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/launcher/companion_launcher.h"
#include "ui/scanning/scanning_widget.h"
#include "ui/shell/tray_and_osd.h"
#include "vendorlibs/kinematics/model/version.h"

using Halvik::KeltService::APIServer::cOrchestrator;

namespace {

constexpr uint32_t kStartPauseMs = 1000;
constexpr uint32_t kStopPauseMs = 1000;
constexpr uint32_t kStopPollMs = 500;
constexpr int kStopPolls = 20;
// Bounds the messages dispatched before PumpMessages goes back to its wait, where the stop event
// is noticed. A steady stream of messages therefore cannot hold off a stop: the wait runs after at
// most ten of them.
constexpr int kMessagesPerRound = 10;
constexpr uint32_t kTextNewerLibrary = 10093;
// The time StopMainThread gives the thread before it turns to a wait without limit.
constexpr uint32_t kMainThreadStopMs = 20000;
constexpr uint32_t kTextTooltip = 30016;

// Gives the constructor something to bind its reference to. With a null `factory` the fallback is
// owned by `none`, which must live as long as the returned reference; otherwise `none` stays empty
// and the caller keeps ownership of the factory.
IMoverFactory& FactoryOrNone(IMoverFactory* factory, std::unique_ptr<IMoverFactory>& none)
{
    if (factory != nullptr) return *factory;
    none = std::make_unique<cNoMoverFactory>();
    return *none;
}

// Runs `work` on a thread of its own while a pause of `ms` runs, and returns once
// both are over. Where no thread can be made, the work follows the pause.
void RunBesidePause(platform::Clock& clock, uint32_t ms, const std::function<void()>& work)
{
    std::thread beside;
    try {
        // A failed start throws and leaves `beside` not joinable, which is how the test after the
        // pause knows that the work is still to be done. `work` must catch its own exceptions,
        // since one escaping from a std::thread ends the process.
        beside = std::thread(work);
    } catch (const std::system_error&) {
    }
    clock.Sleep(ms);
    // The join also keeps `beside` from being destroyed while joinable, which would end the
    // process. Work of 300 ms beside a pause of 1000 ms takes about 1000 ms in all, and about 1300
    // ms when no thread could be made.
    if (beside.joinable())
        beside.join();
    else
        work();
}

}  // namespace

// The clock, and the mover factory when one is given, are kept by reference and must outlive the
// service. FactoryOrNone may fill m_pNoMovers here because that member is declared, and so
// constructed, before m_MoverFactory.
CKeltService::CKeltService(platform::Clock& clock, std::unique_ptr<platform::EventSource> eventSource,
                           IMoverFactory* moverFactory)
    : CNTService(kServiceName, kDisplayName,
                 platform::SERVICE_ACCEPT_STOP | platform::SERVICE_ACCEPT_PAUSE_CONTINUE, kDescription,
                 std::move(eventSource)),
      m_clock(clock),
      m_kinematicVersion(kinematics::GetVersion),
      m_MoverFactory(FactoryOrNone(moverFactory, m_pNoMovers))
{
}

// Defined here and not in the header, because the unique_ptr members need the complete types,
// which the header only declares.
CKeltService::~CKeltService() = default;

void CKeltService::ServiceMain(int, char**)
{
    // Comes before the guard because the error box shows its messages through this object, as do
    // the refusals inside StartUp.
    m_pDesktop = std::make_unique<ui::cDesktopServices>(m_clock);
    ui::cErrorBox errorBox(&m_pDesktop->MessageBox());
    // A start refused before anything was made returns without the shutdown; one
    // that gave up, or a caught error, still shuts down.
    eStart start = eStart::GivenUp;
    // `start` still holds GivenUp when it goes into the guard, so an error raised by StartUp or by
    // the message loop leads on to ShutDown.
    start = KELT_GUARDED("CKeltService::ServiceMain", start, errorBox.Policy(), [&] {
        const eStart started = StartUp();
        if (started == eStart::Running) PumpMessages();
        return started;
    });
    if (start == eStart::Refused) return;
    ShutDown();
}

// The order carries the dependencies: the two refusals come before anything that needs ShutDown,
// the settings before the folders and translations that use them, and the translations before the
// first translated message.
CKeltService::eStart CKeltService::StartUp()
{
    CGlobal& global = Global();

    std::string version;
    cFileVersionInfo(m_sProgramPath).GetStringValue("FileVersion", version);
    global.m_sServiceVersion = version;
    LogInfo("*** Service v%s is starting ...", version);
    if (!CheckRuntimeFolder()) return eStart::Refused;

    // One instance at a time.
    bool existed = false;
    // Only the existence of the name counts; nothing here locks the mutex. ShutDown does not
    // release it, so another instance is refused until this object is destroyed.
    m_hMutex = platform::NamedMutex::Create(kMutexName, false, platform::ObjectAccess::KeltGroup, &existed);
    if (!m_hMutex) {
        // Read at once, before another call can replace the error code.
        const uint32_t error = platform::GetLastError();
        RaiseError("CreateMutex -> %ld (%s)", error, GetErrorText(error));
    }
    if (existed) {
        LogWarn("Application has already been started");
        m_pDesktop->MessageBox().Show("Application has already been started", kCaption,
                                      platform::MB_ICONEXCLAMATION);
        return eStart::Refused;
    }
    // Made at once, so that a stop issued while the service starts finds it.
    CreateStopEvent();

    global.m_sProgramFolder = std::filesystem::path(m_sProgramPath).parent_path().string();
    // Has to follow the single-instance test: a second process would otherwise find the marker of
    // the running one, report a bad end and delete it.
    CheckRunMarker();

    // The stop event exists by now, so a stop control arriving during the rest of the start is
    // kept in it, and PumpMessages returns at its first wait.
    RegisterCtrlHandler();
    ReportStatusToSCM(platform::SERVICE_START_PENDING, 0, 0, 1, 0);

    // The service options; their log size limit replaces the application's.
    global.Load();
    // Zero leaves the log's size check and limit as they were.
    if (global.m_lLogging_MaxFileSize != 0) {
        GlobalZenlog().m_bCheckFileSize = true;
        GlobalZenlog().m_dwMaxFileSize = static_cast<uint32_t>(global.m_lLogging_MaxFileSize);
    }

    ReadSettings();
    LayOutRoot(KeltSettings.m_Directories);
    LoadTranslations();
    // Placed after the translations because the refusal is shown as a translated text. GivenUp,
    // unlike Refused, makes ServiceMain call ShutDown, which the marker and the events made so far
    // need.
    if (!CheckKinematicLibrary()) return eStart::GivenUp;

    // (The options' fonts are made here once the desktop user interface exists.)
    if (const uint32_t code = GlobalAccessControl().Init(); code != 0)
        RaiseError("AccessControl.Init -> 0x%lX (%s)", code, GetErrorText(code));
    PrepareScanningSettings();

    kinematics::SetLogSink(&GlobalZenlog());

    // The icon starts with the display: its menu needs the settings read above.
    StartDesktopWindows();

    // The self-monitoring starts while the start pause runs: making, checking and
    // opening its database takes a tenth of a second or more (an encrypted file's
    // key is derived again at every opening), time the pause hides.
    m_pSelfMonitoring =
        std::make_unique<cServiceSelfMonitoring>(m_clock, KeltSettings, global.m_sServiceVersion);
    // RunBesidePause returns only after Start has ended, so StartAPIServer can hand the monitoring
    // thread on without a race against its start.
    RunBesidePause(m_clock, kStartPauseMs, [this] { m_pSelfMonitoring->Start(); });
    // Reported before the API server and the main thread are started. An error in either of them
    // still passes through ShutDown, which then reports STOP_PENDING and STOPPED.
    ReportStatusToSCM(platform::SERVICE_RUNNING, 0, 0, 1, 0);
    ReportEvent(platform::EVENTLOG_INFORMATION_TYPE, EVMSG_STARTED, m_sDisplayName);

    if (m_pTrayArea) m_pTrayArea->SetTooltip(GlobalTransEngine().GetString(kTextTooltip));
    LogInfo("*** Service started");

    // This also makes the main thread object that StartMainThread starts, so the two calls cannot
    // change places.
    StartAPIServer();
    StartMainThread();
    return eStart::Running;
}

bool CKeltService::CheckRuntimeFolder()
{
    const std::string problem = platform::RuntimeFolderProblem(platform::FolderTrust::Owner);
    if (problem.empty()) return true;
    const std::string text = "The service cannot use its runtime folder: " + problem;
    LogError("%s", text);
    m_pDesktop->MessageBox().Show(text, kCaption, platform::MB_ICONEXCLAMATION);
    return false;
}

bool CKeltService::IsKinematicLibraryAccepted(uint64_t version)
{
    // Only the upper half decides. 4.0 gives 0x00040000 and is refused whatever its lower half
    // holds, 4.1 gives 0x00040001 and passes, and so does 5.0 with 0x00050000.
    return (version >> 32) >= kMinimumKinematicLibrary;
}

bool CKeltService::CheckKinematicLibrary()
{
    const uint64_t version = m_kinematicVersion();
    std::string text;
    // The lower half is passed first and the upper half second. The line is written before the
    // test, so the log names the version of a refused library too.
    LogTrace("Using Kinetra.dll v%s\r\n",
             FileVersionToString(text, static_cast<uint32_t>(version), static_cast<uint32_t>(version >> 32)));
    if (IsKinematicLibraryAccepted(version)) return true;
    std::string minimum;
    FileVersionToString(minimum, 0, kMinimumKinematicLibrary);
    LogError("Application requires a newer Kinetra.dll (min version required is %s)", minimum);
    m_pDesktop->MessageBox().Show(
        platform::Format(GlobalTransEngine().GetString(kTextNewerLibrary), "Kinetra.dll"), kCaption,
        platform::MB_ICONEXCLAMATION);
    return false;
}

void CKeltService::CreateStopEvent()
{
    std::lock_guard lock(m_csLock);
    // Manual reset matters to PumpMessages, which first waits on the event and then asks IsSet: an
    // event that reset itself would be cleared by the wait, and the stop would be lost. Stop opens
    // the name with the same arguments.
    m_hStopEvent = platform::NamedEvent::Create(kStopEventName, platform::ResetMode::Manual, false,
                                                platform::ObjectAccess::KeltGroup);
    if (!m_hStopEvent) RaiseError("CreateEvent -> %ld", platform::GetLastError());
}

// File errors are logged and not raised, so a marker that cannot be tested, deleted or created
// does not keep the service from starting.
void CKeltService::CheckRunMarker()
{
    const std::string marker = GetRunMarkerPath();
    bool exists = false;
    if (!cBaseFile::Exists(marker, exists)) {
        LogError("Can't test if '%s' exists", marker);
    } else if (exists) {
        // ShutDown deletes the marker near its end, so a leftover one means that the earlier
        // process ended before it got there.
        LogFatal("Last time, process didn't stop properly");
        cBaseFile old;
        if (!old.Open(marker, false, false) || !old.Delete()) LogError("Can't delete '%s'", marker);
    }
    cBaseFile file;
    if (!file.Create(marker, false)) LogError("Can't create '%s'", marker);
}

void CKeltService::ReadSettings()
{
    std::string failure;
    if (!LoadKeltSettingsAtStart(KeltSettings, failure)) RaiseError("%s", failure);
}

void CKeltService::LoadTranslations()
{
    // A translation file that cannot be added stops the start, whereas an unusable language only
    // costs the choice: the engine is then set to no particular language, and an error is raised
    // only if that fails as well.
    cTransEngine& engine = GlobalTransEngine();
    const std::string& folder = KeltSettings.m_Directories.sTransFiles;
    for (const char* name : {"%s\\common.trans", "%s\\service.trans", "%s\\datacollector.trans",
                             "%s\\specsmanagement.trans", "%s\\pellkit.trans"}) {
        // `name` is the format and `folder` its argument: a folder of D:\Trans gives
        // D:\Trans\common.trans first.
        const std::string path = platform::Format(name, folder);
        const uint32_t code = engine.AddFile(path, false);
        if (code != 0) RaiseError("TransEngine.AddFile('%s') -> 0x%lx (%s)", path, code, GetErrorText(code));
    }
    const std::string& language = KeltSettings.m_General.sLanguage;
    if (const uint32_t code = engine.SetLanguageID(language); code != 0) {
        LogError("TransEngine.SetLanguageID('%s') -> 0x%lx (%s)", language, code, GetErrorText(code));
        if (const uint32_t fallback = engine.SetLanguageID(std::nullopt); fallback != 0)
            RaiseError("TransEngine.SetLanguageID(NULL) -> 0x%lx (%s)", fallback, GetErrorText(fallback));
    }
    engine.SetErrorLogging(false);
}

void CKeltService::PrepareScanningSettings()
{
    // A scanner that cannot be prepared does not stop the service.
    const ResultCode code = GlobalScanningSettings().CreateDefault();
    if (code != 0)
        LogError("ScanningSettings.CreateDefault -> 0x%lx (%s)", code, GetErrorText(code));
    else
        LogTrace("ScanningSettings.CreateDefault -> OK");
}

// Makes the two launchers in every case and the icon, display and sound only with a desktop. Those
// members otherwise stay null, which StartAPIServer and ShutDown test for.
void CKeltService::StartDesktopWindows()
{
    const CGlobal& global = Global();
    // The companion programs start from the requests and the movers too, without a
    // desktop.
    m_pLauncher = std::make_unique<ui::cCompanionLauncher>(
        ui::sCompanionFolders{global.m_sProgramFolder,
                              platform::ToNativePath(KeltSettings.Copy(&CKeltSettings::m_Directories).sKelt)},
        m_clock, &m_pDesktop->MessageBox(), nullptr,
        CalibrationMethodChooser(m_pDesktop->CalibrationPrompts()));
    m_pScriptLauncher = std::make_unique<cScriptLauncherPort>(*m_pLauncher);
    platform::cUiThread* const desktop = m_pDesktop->UiThread();
    if (desktop == nullptr) return;
    // Copies, so the values handed to the icon and the display below are those of the start and do
    // not follow later changes of the settings.
    const sArmSettings arm = KeltSettings.Copy(&CKeltSettings::m_Arm);
    const sGeneralSettings general = KeltSettings.Copy(&CKeltSettings::m_General);
    m_pTrayOwner = std::make_unique<cServiceTrayOwner>(sTrayOwnerServices{
        .moverType = arm.eType,
        .userClass = general.eClass,
        .brandFlag = general.bBrand ? 1 : 0,
        .access = GlobalAccessControl(),
        .pLauncher = m_pLauncher.get(),
        .pMessageBox = &m_pDesktop->MessageBox(),
        .pScanning = &GlobalScanningSettings(),
        .pEncoderErrors = &Global().m_bDisplayEncoderErrors,
        .pUiThread = desktop,
        .pClock = &m_clock,
        .openControlPanel = [](uint32_t section) { return OpenControlPanel(section, nullptr, nullptr); },
        .showAbout =
            [desktop, version = global.m_sServiceVersion] {
                ui::OpenKeltDialog(*desktop, [&] { return new ui::CKeltAboutDlg(nullptr, version); });
            },
        .openLog = [](const std::filesystem::path& file) { return platform::OpenFileAsDesktopUser(file); },
        // Quit sets the stop event, as a stop request does.
        .quit =
            [this] {
                // The lock and the test belong together: ShutDown frees the event under the same
                // lock, so Quit either sets a live event or finds none and does nothing.
                std::lock_guard lock(m_csLock);
                if (m_hStopEvent) m_hStopEvent->Set();
            },
    });
    m_pTrayAndOSD = std::make_unique<ui::cTrayAndOSD>(*m_pDesktop, global.m_bOSD_Enabled,
                                                      global.m_lOSD_Position, arm.eType, *m_pTrayOwner);
    // The display can exist without an icon. m_pTrayArea then stays null, and the main thread is
    // given a null tray.
    if (m_pTrayAndOSD->HasTray()) {
        m_pTrayArea = std::make_unique<cServiceTrayArea>(*m_pTrayAndOSD);
        m_pTrayOwner->AttachNotificationArea(m_pTrayArea.get());
    }
    m_pSound = std::make_unique<platform::AudibleSoundOutput>();
    // The platform layer is given a plain pointer, so ShutDown has to clear it before it frees the
    // sound output.
    platform::SetCurrentSoundOutput(m_pSound.get());
}

std::function<std::unique_ptr<IScanningWidget>(IScanningWidgetSource&)>
CKeltService::MakeScanningWidgetFactory()
{
    platform::cUiThread* desktop = m_pDesktop->UiThread();
    // An empty function tells the main thread that there is no scanning widget.
    if (desktop == nullptr) return {};
    ui::IMessageBox* messageBox = &m_pDesktop->MessageBox();
    // Captures the service and plain pointers into m_pDesktop, so the function must not be called
    // once either is gone. ShutDown frees the main thread, to which it is given, while both still
    // exist.
    return [this, desktop, messageBox](IScanningWidgetSource& source) -> std::unique_ptr<IScanningWidget> {
        return std::make_unique<ui::cScanningWidget>(desktop, m_clock, source, messageBox);
    };
}

// Makes what the main thread uses, then the thread object, then the API server, and ties the last
// two together. No thread runs the main thread object until StartMainThread.
void CKeltService::StartAPIServer()
{
    CGlobal& global = Global();
    m_pScannerFactory = MakeProgramScannerFactory(KeltSettings, m_pDesktop->MessageBox());
    // Runs before the factory is handed to the main thread, so the hook's changes are in place
    // before a scanner is asked for.
    if (m_ScannerDriverHook) m_ScannerDriverHook(*m_pScannerFactory, KeltSettings, m_pDesktop->MessageBox());
    // Inputs set from outside stay owned by their setter; the system's own are owned here and
    // reached through the same pointer.
    if (m_pVideoInputs == nullptr) {
        m_pSystemVideoInputs = platform::MakeSystemVideoInputs();
        m_pVideoInputs = m_pSystemVideoInputs.get();
    }
    // The API server does not exist yet, so the capture gets a function that looks it up at each
    // call. It yields null until the server is made and again after ShutDown has freed it.
    m_pVideoCapture = std::make_unique<cVideoCapturePort>(
        m_pDesktop->UiThread(), m_clock, *m_pVideoInputs, KeltSettings, [this] { return m_pAPIServer.get(); },
        &m_pDesktop->MessageBox());
    // Most of these are references and plain pointers into members of the service, which therefore
    // have to outlive m_pMainThread. The tray and the display are null without a desktop.
    m_pMainThread = std::make_unique<cMainThread>(sMainThreadServices{
        .clock = m_clock,
        .settings = KeltSettings,
        .global = global,
        .moverFactory = m_MoverFactory,
        .pTray = m_pTrayArea.get(),
        .pOSD = m_pTrayAndOSD ? m_pTrayAndOSD->OSD() : nullptr,
        .pVideoCapture = m_pVideoCapture.get(),
        .pScripts = m_pScriptLauncher.get(),
        .pScriptRunner = m_pLauncher.get(),
        .pScanning = &GlobalScanningSettings(),
        .pScannerFactory = m_pScannerFactory.get(),
        .releaseScannerKit = [] { COrxScannerCombinaison_BRX::ReleaseProcessObject(); },
        .pSMART = m_pSelfMonitoring ? &m_pSelfMonitoring->Thread() : nullptr,
        .pMessageBox = &m_pDesktop->MessageBox(),
        .pUiThread = m_pDesktop->UiThread(),
        .pInputBox = &m_pDesktop->InputBox(),
        .pInputBoxes = &m_pDesktop->InputBoxes(),
        .pCalibrationPrompts = &m_pDesktop->CalibrationPrompts(),
        .makeResetDisplay = [this] { return m_pDesktop->ArmResetDisplay(); },
        .makeScanningWidget = MakeScanningWidgetFactory(),
        .pArmspecsDialogs = &m_pDesktop->ArmspecsDialogs(),
        .isPaused = [this] { return IsPaused(); },
    });
    m_pAPIServer = std::make_unique<cOrchestrator>(global, global);
    m_pAPIServerPort = std::make_unique<cOrchestratorPort>(*m_pAPIServer);
    // Both directions are tied before Initialise, so that the server has its handlers, and the
    // main thread its way to answer, before the server is brought up.
    m_pMainThread->SetAPIServer(m_pAPIServerPort.get());
    m_pAPIServer->SetRequestHandler(m_pMainThread.get());
    m_pAPIServer->SetEventHandler(m_pMainThread.get());
    if (!m_pAPIServer->Initialise()) RaiseError("pAPIServer->Initialise -> false");
    // Done last, so the menu gets the main thread and the port only after the server has been
    // initialised.
    if (m_pTrayOwner) m_pTrayOwner->AttachMainThread(m_pMainThread.get(), m_pAPIServerPort.get());
}

void CKeltService::StartMainThread()
{
    if (const uint32_t created = m_pMainThread->Create(this); created != 0)
        RaiseError("MainThread.Create -> %ld", static_cast<long>(created));
}

void CKeltService::StopMainThread()
{
    // Null when the start gave up or failed before StartAPIServer made the object.
    if (!m_pMainThread) return;
    // A thread is never killed: one that did not end in time has been logged, and
    // the API server it sends through stays until it has ended.
    if (m_pMainThread->Stop(kMainThreadStopMs, true) != 0) m_pMainThread->Stop(platform::kInfinite, false);
}

void CKeltService::PumpMessages()
{
    platform::Event* stop = nullptr;
    {
        std::lock_guard lock(m_csLock);
        // The lock covers only the reading of the pointer. Using it afterwards without the lock is
        // possible because the event is freed in ShutDown, which runs on this thread after the
        // loop has ended.
        stop = &m_hStopEvent->Signal();
    }
    platform::Event* const events[] = {stop};
    for (;;) {
        platform::MSG msg;
        int dispatched = 0;
        while (dispatched < kMessagesPerRound && platform::PeekMessage(msg, platform::PM_REMOVE)) {
            platform::DispatchMessage(msg);
            ++dispatched;
        }
        // Messages still queued count as input: the wait below returns at once.
        if (dispatched == kMessagesPerRound && Global().IsLoggingLevelAtLeast10())
            LogTrace("Message queue not empty!");
        // With one event in the list, result 0 stands for the stop event and kWaitInput(1) for
        // waiting messages; other results raise an error, which ends the loop and leads to
        // ShutDown.
        const uint32_t result = platform::MsgWaitForMultipleObjects(events, platform::kInfinite);
        if (result == 0) {
            if (m_hStopEvent->IsSet()) return;
        } else if (result != platform::kWaitInput(1)) {
            RaiseError("MsgWaitForMultipleObjects -> %ld", result);
        }
    }
}

// Also runs after a start that gave up or failed, so parts that may be missing are tested before
// use. Users are ended before what they use: desktop, main thread, API server, then the objects
// these pointed to.
void CKeltService::ShutDown()
{
    LogInfo("*** Service stopping ...");
    ReportStatusToSCM(platform::SERVICE_STOP_PENDING, 0, 0, 1, 0);

    kinematics::SetLogSink(nullptr);
    // The desktop ends first: a question still open is answered as closed (2), so
    // no thread stopped below waits for an operator. The icon and the display go
    // with it; the main thread's later calls to them do nothing.
    if (m_pTrayAndOSD) m_pTrayAndOSD->End();
    if (m_pDesktop) m_pDesktop->Quit();
    if (m_pTrayOwner) {
        // The owner lives on for a while, so its pointers are cleared before the main thread, the
        // port and the notification area are freed.
        m_pTrayOwner->AttachMainThread(nullptr, nullptr);
        m_pTrayOwner->AttachNotificationArea(nullptr);
    }
    StopMainThread();
    if (m_pAPIServer) {
        if (!m_pAPIServer->Terminate()) LogError("pAPIServer->Terminate -> false");
        m_pAPIServer.reset();
    }
    m_pAPIServerPort.reset();
    // Freed after the API server, which has this object as its request and event handler.
    m_pMainThread.reset();
    // The reverse of the order of making: the area refers to the icon and display, and these refer
    // to the owner.
    m_pTrayArea.reset();
    m_pTrayAndOSD.reset();
    m_pTrayOwner.reset();
    if (m_pSound) {
        platform::SetCurrentSoundOutput(nullptr);
        m_pSound.reset();
    }
    m_pVideoCapture.reset();
    if (m_pSelfMonitoring) m_pSelfMonitoring->Close();
    {
        std::lock_guard lock(m_csLock);
        // The closing of this name is what Stop in another process polls for. From here on OnStop
        // and Quit find no event and do nothing.
        m_hStopEvent.reset();
    }
    bool bSaved = false;
    // Has a guard of its own, so that a failed save does not skip the STOPPED report and the
    // deletion of the marker.
    KELT_GUARDED("CKeltService::ServiceMain", bSaved, [&] { return Global().Save(); });
    // (The options' fonts are freed here once the desktop user interface exists.)
    m_clock.Sleep(kStopPauseMs);
    ReportStatusToSCM(platform::SERVICE_STOPPED, 0, 0, 1, 0);
    ReportEvent(platform::EVENTLOG_INFORMATION_TYPE, EVMSG_STOPPED, m_sDisplayName);

    const std::string marker = GetRunMarkerPath();
    cBaseFile file;
    if (!file.Open(marker, false, false) || !file.Delete()) LogError("Can't delete '%s'", marker);
    // The counts of the lines still repeating end with the run.
    GlobalZenlog().FlushRepeatedLines();
    LogInfo("*** Service stopped");
}

// Only marks the state and sets the event; the work is done by ShutDown on the thread of
// ServiceMain, so the control thread is not held up. The event is null before CreateStopEvent and
// after ShutDown has closed it.
void CKeltService::OnStop()
{
    std::lock_guard lock(m_csLock);
    LogInfo("*** Service stop request");
    m_dwCurrentState = platform::SERVICE_STOP_PENDING;
    if (m_hStopEvent) m_hStopEvent->Set();
}

void CKeltService::OnPause()
{
    std::lock_guard lock(m_csLock);
    LogInfo("*** Service pause request");
    m_dwCurrentState = platform::SERVICE_PAUSE_PENDING;
    // Pausing stops no thread. The main thread asks for this flag through its isPaused function,
    // without the lock, which the atomic type allows; PAUSED can therefore be reported at once.
    m_bPaused = true;
    ReportStatusToSCM(platform::SERVICE_PAUSED, 0, 0, 1, 0);
    ReportEvent(platform::EVENTLOG_INFORMATION_TYPE, EVMSG_PAUSED, m_sDisplayName);
}

void CKeltService::OnContinue()
{
    std::lock_guard lock(m_csLock);
    LogInfo("*** Service continue request");
    m_dwCurrentState = platform::SERVICE_CONTINUE_PENDING;
    m_bPaused = false;
    ReportStatusToSCM(platform::SERVICE_RUNNING, 0, 0, 1, 0);
    ReportEvent(platform::EVENTLOG_INFORMATION_TYPE, EVMSG_CONTINUED, m_sDisplayName);
}

// Other control codes are accepted without effect.
void CKeltService::OnUserDefinedRequest(uint32_t) {}

void CKeltService::ShowHelp()
{
    platform::MessageBox(platform::kNoWindow,
                         "Halvik Data Server\nUsage: KeltService [-install | -uninstall | -help]\n", kCaption,
                         platform::MB_OK);
}

bool CKeltService::Stop()
{
    bool result = false;
    std::unique_ptr<platform::NamedEvent> event;
    const auto open = [&](bool& existed) {
        // The own handle has to go before the name is opened again. Kept open, it would hold the
        // name alive, and `existed` would stay true after the service has closed its side.
        event.reset();
        event = platform::NamedEvent::Create(kStopEventName, platform::ResetMode::Manual, false,
                                             platform::ObjectAccess::KeltGroup, &existed);
        if (!event) RaiseError("CreateEvent -> %ld", platform::GetLastError());
    };
    result = KELT_GUARDED("CKeltService::Stop", result, [&] {
        LogTrace("Trying to stop service...");
        bool existed = false;
        open(existed);
        // The probe has then created the event itself; it goes away again with the handle.
        if (!existed) {
            LogTrace("Service is not running");
            return true;
        }
        LogTrace("Service is running -> Stop it");
        if (!event->Set()) RaiseError("SetEvent -> %ld", platform::GetLastError());
        LogTrace("Stop event set");
        for (int count = 0;; ++count) {
            open(existed);
            if (!existed) {
                LogTrace("Service has correctly been stopped");
                return true;
            }
            // Tests run for counts 0 to 20 with a pause between them, so 21 tests and 20 x 500 ms
            // = 10 s pass before the error, which makes the result false.
            if (count == kStopPolls) RaiseError("Service can't be stopped!");
            m_clock.Sleep(kStopPollMs);
        }
    });
    event.reset();
    return result;
}

bool CKeltService::Install()
{
    // A local object with only the folder area read: the program-wide KeltSettings is not touched
    // by an installation.
    CKeltSettings settings;
    settings.Read(SETTINGS_AREA_DIRECTORIES);
    LayOutRoot(settings.m_Directories);
    return CNTService::Install();
}
