/*
 * Gathers the state that the tray menu and the status widget show, and turns menu command numbers
 * into calls on the mover, the launcher, the scanner settings and the log. Work on the mover
 * starts with a fresh reference from TakeMover, so both sides cope with a main thread that is not
 * attached. The attached pointers are read and written under one mutex, which is released before
 * the mover itself is called. Failures reach the operator as balloons, message boxes or guarded
 * error boxes. The small area class at the end passes icon calls on to the desktop windows.
 */
#include "service/service_tray.h"

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/log/zenlog.h"
#include "foundation/operator/error_box.h"
#include "foundation/translation/trans_engine.h"
#include "monitoring/engine/smart_services.h"
#include "movers/machine_state.h"
#include "movers/pcmm.h"
#include "platform/desktop/message_box.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "scanners/settings/mover_scanner.h"
#include "scanners/settings/scanner_profile.h"
#include "scanners/settings/scanning_settings.h"
#include "service/access/access_control.h"
#include "ui/dialogs/kelt_dialog.h"
#include "ui/launcher/companion_launcher.h"
#include "ui/launcher/script_choice.h"
#include "ui/shell/tray_and_osd.h"
#include "ui/status/status_widget.h"

namespace {

constexpr const char* kTrayCaption = "KeltService";
// The access actions of the menu: quit, show log, low-level tester, reload
// scanner settings.
constexpr int32_t kFirstTrayAction = 200;
constexpr uint32_t kToolBoxIndicator = 100100;
constexpr uint32_t kIndicatorAdd = 1;
constexpr int32_t kFirstByteOfNewBoards = 10;

// Keys into the translation engine; TrayText looks them up when the text is shown, so a number
// changed here must also exist there.
enum eTrayText : uint32_t {
    kTextControlPanelFailed = 30004,
    kTextResetFailed = 30005,
    kTextLogFailed = 30006,
    kTextSensorOffFailed = 30100,
    kTextToolBoxNotRunning = 30108,
    kTextToolBoxFailed = 30109,
};

// Box flags: the error icon; the exclamation icon in front (0x10030).
constexpr uint32_t kErrorFlags = platform::MB_ICONERROR;
constexpr uint32_t kHandlerErrorFlags = platform::MB_ICONEXCLAMATION | ui::kDialogTopMost;

const std::string& TrayText(uint32_t id)
{
    return GlobalTransEngine().GetString(id);
}

// A zero-ended wide text field.
template <std::size_t N>
std::string WideTextField(const char16_t (&field)[N])
{
    // A field filled to its last element has no zero; find then returns npos and substr keeps all
    // N characters, so the view never reads past the array.
    const std::u16string_view text(field, N);
    return platform::Utf16ToUtf8(text.substr(0, text.find(u'\0')));
}

}  // namespace

cServiceTrayOwner::cServiceTrayOwner(sTrayOwnerServices services) : m_Services(std::move(services))
{
    // Without a clock no widget is built and the pointer stays null, which is why MenuFacts and
    // RunCommand test it. Both callbacks capture this owner; the widget is the last member
    // declared, so it is destroyed first, while the services and the lock its callbacks use still
    // exist.
    if (m_Services.pClock != nullptr)
        m_pStatusWidget = std::make_unique<ui::cStatusWidget>(
            m_Services.pUiThread, *m_Services.pClock, [this] { return StatusFacts(); },
            [this](uint32_t section) {
                // An empty function counts as a panel that did not open.
                return m_Services.openControlPanel && m_Services.openControlPanel(section);
            });
}

// Defined here because the header only forward-declares the widget, and unique_ptr needs the
// complete type to delete it.
cServiceTrayOwner::~cServiceTrayOwner() = default;

void cServiceTrayOwner::AttachMainThread(cMainThread* thread, IApiServerPort* apiServer)
{
    // Both pointers change under one lock, so StatusFacts cannot pair a new thread with an old
    // server.
    std::lock_guard lock(m_Lock);
    m_pMainThread = thread;
    m_pAPIServer = apiServer;
}

void cServiceTrayOwner::AttachNotificationArea(INotificationArea* area)
{
    std::lock_guard lock(m_Lock);
    m_pArea = area;
}

sMoverRef cServiceTrayOwner::TakeMover()
{
    // The lock covers the call into the main thread object, so a detach waits until the reference
    // has been taken. The caller uses that reference after the lock is gone; it is empty when no
    // thread is attached.
    std::lock_guard lock(m_Lock);
    return m_pMainThread != nullptr ? m_pMainThread->TakeMover() : sMoverRef{};
}

ui::sTrayMenuFacts cServiceTrayOwner::MenuFacts()
{
    LogTrace("%s ...", "cSystemTray::DisplayMenu");
    ui::sTrayMenuFacts facts;
    facts.moverType = m_Services.moverType;
    facts.userClass = m_Services.userClass;
    facts.encoderErrorsShown = m_Services.pEncoderErrors != nullptr && *m_Services.pEncoderErrors;
    facts.statusWidgetRunning = m_pStatusWidget && m_pStatusWidget->IsRunning();
    const sMoverRef mover = TakeMover();
    facts.connected = mover.IsConnected();
    if (facts.connected) {
        // Reset comes before the snapshot, whose result is not checked, so the fields read below
        // start from defined values.
        auto record = std::make_unique<sMachineState>();
        record->Reset();
        mover->GetDataSnapshot(record.get());
        // A probe ID of 0 counts as no known probe.
        facts.probeKnown = record->ProbeInfo.qwProbeId != 0;
        facts.snapshotProbeType = record->ProbeInfo.nProbeType;
        if (IsCurrentArmType(m_Services.moverType)) {
            // Only the first version byte decides: 9 gives false, 10 and above give true.
            facts.armInfoHigh = record->ArmInfo.btMotherBoardVersion[0] >= kFirstByteOfNewBoards;
            uint8_t present = 0, on = 0;
            // When the query fails, both sensor facts keep the values they were created with.
            if (mover->SensorStatus(present, on) == 0) {
                facts.sensorPresent = present != 0;
                facts.sensorOn = on != 0;
            }
        }
    }
    facts.profileLevel = m_Services.access.GetCurrentProfile();
    // The index is the offset from the first access action: entry 0 asks about 200, quit, and
    // entry 2 about 202, the low-level tester. A non-zero answer marks the action as refused, so
    // the order of the entries must follow the action numbers.
    for (size_t i = 0; i < facts.refused.size(); ++i)
        facts.refused[i] =
            m_Services.access.IsActionGrantedNoText(kFirstTrayAction + static_cast<int32_t>(i)) != 0;
    return facts;
}

void cServiceTrayOwner::RunCommand(uint32_t command)
{
    switch (command) {
        case ui::kCmdToolBox:
            return ActivateToolBox();
        case ui::kCmdControlPanel:
            return OpenControlPanel();
        case ui::kCmdTarnlet:
            if (m_Services.pLauncher != nullptr) m_Services.pLauncher->StartTarnlet();
            return;
        case ui::kCmdSetup:
            // Set-up needs both the right configured type and a mover; if either is missing, the
            // command ends silently.
            if (IsQuollaType(m_Services.moverType))
                if (const sMoverRef mover = TakeMover()) mover->DisplaySetup();
            return;
        case ui::kCmdDataCollector:
            if (m_Services.pLauncher != nullptr) m_Services.pLauncher->ExecuteDataCollector(nullptr, false);
            return;
        case ui::kCmdCalibrateProbe:
        case ui::kCmdCheckProbe:
            return RunProbeScript(command);
        case ui::kCmdReset:
            return Reset();
        case ui::kCmdSensorOff:
            return SensorOff();
        case ui::kCmdStatusWidget:
            if (m_pStatusWidget) m_pStatusWidget->Toggle();
            return;
        case ui::kCmdShowLog:
            return ShowLog();
        case ui::kCmdLowLevelTester:
            if (m_Services.pLauncher != nullptr) m_Services.pLauncher->StartLowLevelTester();
            return;
        case ui::kCmdReloadScannerSettings:
            return ReloadScannerSettings();
        case ui::kCmdEncoderErrors:
            if (m_Services.pEncoderErrors != nullptr)
                *m_Services.pEncoderErrors = !*m_Services.pEncoderErrors;
            return;
        case ui::kCmdAbout:
            if (m_Services.showAbout) m_Services.showAbout();
            return;
        case ui::kCmdQuit:
            LogWarn("User requested service stop");
            if (m_Services.quit) m_Services.quit();
            return;
        default:
            LogWarn("Notification-area command %u is unknown", command);
    }
}

void cServiceTrayOwner::ShowBalloon(uint32_t textId)
{
    // The lock is held through the call, so the area cannot be detached while a balloon is being
    // shown. The mutex is not recursive: an area must not call back from here into a method of
    // this owner that locks.
    std::lock_guard lock(m_Lock);
    if (m_pArea != nullptr) m_pArea->ShowBalloon(kTrayCaption, TrayText(textId));
}

void cServiceTrayOwner::Tell(uint32_t textId, uint32_t flags)
{
    if (m_Services.pMessageBox != nullptr)
        m_Services.pMessageBox->Show(TrayText(textId), kTrayCaption, flags);
}

void cServiceTrayOwner::ActivateToolBox()
{
    if (m_Services.pLauncher == nullptr) return;
    // Only a tool box that was already there to be activated is counted with an indicator. One
    // that had to be started gives the "not running" balloon, a failed start adds a second balloon
    // with the failure, and a failed activation shows nothing from here.
    switch (m_Services.pLauncher->ActivateToolBox()) {
        case ui::eToolBoxStart::Activated:
            if (m_Services.pSMART != nullptr)
                m_Services.pSMART->PushIndicator(kToolBoxIndicator, 1, kIndicatorAdd, kNoParameter,
                                                 kNoParameter);
            return;
        case ui::eToolBoxStart::Started:
            return ShowBalloon(kTextToolBoxNotRunning);
        case ui::eToolBoxStart::StartFailed:
            ShowBalloon(kTextToolBoxNotRunning);
            return ShowBalloon(kTextToolBoxFailed);
        case ui::eToolBoxStart::ActivationFailed:
            return;
    }
}

void cServiceTrayOwner::OpenControlPanel()
{
    LogTrace("%s ...", "cSystemTray::OnMnuSetup");
    // The message appears only when the function exists and returns false; an empty function ends
    // the command without a word.
    if (m_Services.openControlPanel && !m_Services.openControlPanel(0))
        Tell(kTextControlPanelFailed, kErrorFlags);
}

void cServiceTrayOwner::RunProbeScript(uint32_t command)
{
    const bool calibration = command == ui::kCmdCalibrateProbe;
    ui::cErrorBox errorBox(m_Services.pMessageBox);
    bool done = false;
    // Both probe commands share this body, and the guard site carries the handler name that
    // matches the command. Errors raised inside go to the guard, which handles them with the error
    // box's policy, so a missing mover or launcher is reported there instead of being
    // dereferenced.
    RunGuarded(cGuardSite(calibration ? "cSystemTray::OnMnuCalibrateProbe" : "cSystemTray::OnMnuCheckProbe",
                          __LINE__),
               done, errorBox.Policy(), [&] {
                   const sMoverRef mover = TakeMover();
                   if (!mover) RaiseError("PCMM is null");
                   if (m_Services.pLauncher == nullptr) RaiseError("m_pLauncher != NULL");
                   auto record = std::make_unique<sMachineState>();
                   record->Reset();
                   // Probe type, scanner model and arm data come from a snapshot taken now, not
                   // from the facts gathered when the menu was built, since the probe may have
                   // been changed in between.
                   mover->GetDataSnapshot(record.get());
                   ui::sScriptRequest request;
                   request.nKind = calibration ? ui::kScriptKindProbeCalibration : ui::kScriptKindProbeCheck;
                   // The condition groups as (calibration and current arm type), so a probe check
                   // passes 0 even on a current arm, and so does a calibration on another type.
                   const int32_t armModel =
                       calibration && IsCurrentArmType(m_Services.moverType) ? record->ArmInfo.nArmModel : 0;
                   const ResultCode code = m_Services.pLauncher->ExecuteScript(
                       request, record->ProbeInfo.nProbeType, record->ProbeInfo.nScannerModel, false,
                       static_cast<int32_t>(record->ArmInfo.dwArmVersion),
                       static_cast<int32_t>(record->ArmInfo.dwPerformanceLevel), mover->GetProbeModeFlags(),
                       armModel);
                   // A cancelled method choice ends quietly.
                   if (code != 0 && code != ORX_ERROR_ABORTED)
                       RaiseError("ExecuteScript -> 0x%lx (%s)", code, GetErrorText(code));
                   return true;
               });
}

// With no mover the command does nothing; the box appears only when a mover exists and its reset
// returns false.
void cServiceTrayOwner::Reset()
{
    // The mover is called, and its dialog shown, without the main thread's lock.
    if (const sMoverRef mover = TakeMover(); mover && !mover->ResetArm()) Tell(kTextResetFailed, kErrorFlags);
}

void cServiceTrayOwner::SensorOff()
{
    LogTrace("%s ...", "cSystemTray::OnMnuSensoroff");
    const sMoverRef mover = TakeMover();
    if (!mover) return;
    // Any non-zero code is logged with its text, while the operator gets only the translated
    // message, in a box that stays on top.
    if (const ResultCode code = mover->SensorOnOff(false); code != 0) {
        LogError("SensorOnOff -> 0x%lx (%s)", code, GetErrorText(code));
        Tell(kTextSensorOffFailed, kHandlerErrorFlags);
    }
}

void cServiceTrayOwner::ShowLog()
{
    if (!m_Services.openLog) return;
    // The path is copied from the log object and converted to the platform's form only for
    // opening; the error line logs it unconverted.
    const std::string path = GlobalZenlog().m_sFilePath;
    if (const uint32_t error = m_Services.openLog(platform::ToNativePath(path)); error != 0) {
        LogError("ShellExecute('%s'') -> %ld", path, static_cast<long>(error));
        Tell(kTextLogFailed, kErrorFlags);
    }
}

void cServiceTrayOwner::ReloadScannerSettings()
{
    ui::cErrorBox errorBox(m_Services.pMessageBox);
    bool done = false;
    // The order matters: the mover's scanner settings are read first, then the scanner's, and only
    // then is the mover told to apply them. A failed read raises an error before
    // ApplySettingsChanges, so the mover is not asked to apply a half-finished reload, though
    // nothing here undoes a first read that succeeded.
    KELT_GUARDED("cSystemTray::OnMnuReloadscannersettings", done, errorBox.Policy(), [&] {
        const sMoverRef mover = TakeMover();
        // No mover or no scanning settings is not treated as an error: the body returns false
        // without raising one.
        if (!mover || m_Services.pScanning == nullptr) return false;
        cMoverScanner* moverScanner = m_Services.pScanning->GetMoverScanner();
        if (moverScanner == nullptr) RaiseError("m_pMoverScanner != NULL");
        if (const ResultCode code = moverScanner->Read(); code != 0)
            RaiseError("ScanningSettings.GetMoverScanner().Read() -> 0x%lx (%s)", code, GetErrorText(code));
        cScanner* scanner = m_Services.pScanning->GetScannerOrNull();
        if (scanner == nullptr) RaiseError("m_pScanner != NULL");
        if (const ResultCode code = scanner->Read(true); code != 0)
            RaiseError("ScanningSettings.GetScanner().Read() -> 0x%lx (%s)", code, GetErrorText(code));
        if (const ResultCode code = mover->ApplySettingsChanges(); code != 0)
            RaiseError("ApplySettingsChanges -> 0x%lx (%s)", code, GetErrorText(code));
        return true;
    });
}

ui::sStatusFacts cServiceTrayOwner::StatusFacts()
{
    ui::sStatusFacts facts;
    facts.configuredMoverType = m_Services.moverType;
    facts.brandFlag = m_Services.brandFlag;
    {
        // This block must end before TakeMover below, which locks the same non-recursive mutex;
        // holding it on would deadlock the calling thread.
        std::lock_guard lock(m_Lock);
        if (m_pMainThread != nullptr) facts.connectionState = m_pMainThread->GetConnectionStateText();
        if (m_pAPIServer != nullptr) facts.clients = m_pAPIServer->GetNbConnectedClients(true);
    }
    // Created and reset even when there is no mover, because the copies at the end of the method
    // read it in either case.
    auto record = std::make_unique<sMachineState>();
    record->Reset();
    if (const sMoverRef mover = TakeMover()) {
        facts.moverExists = true;
        mover->GetDataSnapshot(record.get());
        std::string text;
        facts.lastErrorText = mover->GetLastErrorText(text);
        facts.rate = mover->GetRate();
        // The same string is passed to two queries, so the power text is taken over only when its
        // own call returns 0.
        if (mover->GetPowerStatusText(text) == 0) facts.powerText = text;
        // The message object is built from a clock, so the status message is skipped without one.
        if (m_Services.pClock != nullptr) {
            sStatusMessage message(*m_Services.pClock);
            if (mover->GetStatusMessage(message) == 0) {
                facts.statusMessageKind = static_cast<int32_t>(message.dwKind);
                facts.statusMessageProgress = message.nValues[0];
            }
        }
        facts.referenceName = mover->GetCurrentReferenceName();
        bool show = false;
        uint32_t icon = 0;
        std::string status;
        // The text counts only when the call succeeds and the mover also asks for it to be shown;
        // the icon is required by the call but not used.
        if (mover->GetStatusText(show, status, icon) == 0 && show) {
            facts.statusTextShown = true;
            facts.moverStatusText = status;
        }
    }
    const sArmInfo& arm = record->ArmInfo;
    // A mover type of -1 marks arm data that was not filled in; the fields after it are copied all
    // the same, so readers should check this flag first.
    facts.armInfoFilled = arm.nMoverType != -1;
    facts.snapshotMoverType = arm.nMoverType;
    facts.armModel = arm.nArmModel;
    facts.brandKind = record->PrivArmInfo.nArmBrand;
    facts.boardTemperature = arm.btMotherBoardTemperature;
    facts.armStatusText = WideTextField(arm.wszStatusText);
    facts.probeName = WideTextField(record->ProbeInfo.wszProbeName);
    facts.probeFlags = record->ProbeInfo.dwProbeFlags;
    facts.x = record->Position.dProbePosition[0];
    facts.y = record->Position.dProbePosition[1];
    facts.z = record->Position.dProbePosition[2];
    return facts;
}

void cServiceTrayArea::SetTooltip(const std::string& text)
{
    m_windows.SetTooltip(text);
}

void cServiceTrayArea::SetIcon(uint32_t iconId)
{
    m_windows.SetIcon(iconId);
}

// When this area is the one attached, cServiceTrayOwner calls this with its lock held.
void cServiceTrayArea::ShowBalloon(const std::string& title, const std::string& text)
{
    m_windows.ShowBalloon(title, text);
}
