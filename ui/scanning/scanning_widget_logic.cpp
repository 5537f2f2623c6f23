/*
 * Answers the widget's refreshes and carries out the operator's commands. An update takes the
 * mover from the source, reads it and its scanner, mostly inside WithScanner, and fills a view for
 * the window code; an empty result tells the caller to keep what it shows. Commands go the other
 * way, into the mover, its scanner or the profile. Two members live between calls: m_ProfileNames
 * must match the list on screen, because choices come back as indexes into it, and
 * m_bRefreshPending holds a request for that list until the settings can answer it.
 */
#include "ui/scanning/scanning_widget_logic.h"

#include <memory>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/operator/ui_services.h"
#include "foundation/translation/trans_engine.h"
#include "movers/control_panel.h"
#include "movers/pcmm.h"
#include "movers/scanning/scanning_widget_source.h"
#include "platform/format.h"
#include "scanners/scanner.h"
#include "scanners/settings/profile_names.h"
#include "scanners/settings/profile_qzx.h"
#include "scanners/settings/scanner_kinds.h"
#include "scanners/settings/scanning_settings.h"

namespace ui {
namespace {

// Has the same value as kBrxArmProbeType; IconOfProbeType gives kScanIconOther for both.
constexpr int32_t kNoMoverProbeType = 13;
constexpr int32_t kQzArmProbeType = 12;
constexpr int32_t kBrxArmProbeType = 13;
constexpr int32_t kTrackerScannerProbeType = 24;
// Diagnostics are shown from this logging level upwards.
constexpr int32_t kDiagnosticsLevel = 10;
// The end of the speed gauge when the profile sets no limit above 0.
constexpr double kDefaultMaxProbeSpeed = 700;
constexpr uint32_t kControlPanelSection = 4;
constexpr uint32_t kBoxFlags = 0x10030;  // exclamation, topmost
constexpr uint32_t kSensorOffFailedText = 30100;

// Gives the icon for the start, from the type alone; IconOfScanner refines it once the scanner's
// sub-type can be read.
uint32_t IconOfProbeType(int32_t type)
{
    switch (type) {
        case kQzArmProbeType:
            return kScanIconQzArm;
        case kTrackerScannerProbeType:
            return kScanIconTracker;
        default:
            return kScanIconOther;
    }
}

// The icon of a probe type and scanner sub-type; none leaves the icon as it is.
std::optional<uint32_t> IconOfScanner(int32_t type, int32_t subType)
{
    // Type 12 with sub-type 3 gives 20187; with sub-type 5 it gives nothing.
    if (type == kQzArmProbeType && subType == 0) return 20189;
    if (type == kQzArmProbeType && subType >= 1 && subType <= 4) return 20187;
    if (type == kBrxArmProbeType && (subType == 11 || subType == 12)) return 20188;
    if (type == kBrxArmProbeType && subType == 41) return 20186;
    return std::nullopt;
}

int32_t DepthPercent(const CScanner& scanner)
{
    // The cast cuts off the fraction and nothing is clamped: a ratio of 0.509 gives 50, one of
    // 1.25 gives 125.
    return static_cast<int32_t>(scanner.m_dDepthRatio * 100);
}

const char* TriggeringModeName(int32_t mode)
{
    switch (mode) {
        case TRIGGER_MODE_SLAVE_ASYNCHRONOUS:
            return "slave async";
        case TRIGGER_MODE_MASTER:
            return "master";
        case TRIGGER_MODE_SLAVE_SYNCHRONOUS:
            return "slave sync";
        default:
            return "undefined";
    }
}

bool IsQzArm(const cScanningSettings& settings)
{
    // Settings without a mover scanner count as "no", so callers need not test for it first.
    const cMoverScanner* options = settings.GetMoverScanner();
    return options != nullptr && options->GetProbeKind() == SCANNER_KIND_QZ_ON_ARM;
}

// Builds the diagnostics line by line. It reads counters and modes straight from the scanner's
// members, so it must run inside WithScanner, as MainUpdate does. The speed is passed in because
// MainUpdate has read it before.
std::string Diagnostics(CPCMM& mover, CScanner& scanner, const cScanningSettings& settings, double speed)
{
    std::string text;
    // Exposure time, serial number and triggering mode are given for this kind of scanner alone.
    if (IsQzArm(settings)) {
        const auto& sn = scanner.m_SerialNumber;
        text += platform::Format("ExpTime=%lu us, ", scanner.m_dwCurrentExposureTime);
        text += platform::Format("S/N=%u.%u.%u.%u.%u, ", sn[0], sn[1], sn[2], sn[3], sn[4]);
        text += platform::Format("TriggeringMode=%s\r\n", TriggeringModeName(scanner.m_lTriggerMode));
    }
    text += platform::Format("ScannerFramesDropped=%lu, Speed=%.3lf\r\n",
                             scanner.m_CombinationStatistics.NbDroppedScanLines, speed);
    text += platform::Format("NbScannerFrames=%lu\r\n", scanner.m_dwNbFramesCaptured);
    std::string statistics;
    mover.GetMoverStatistics(statistics);
    text += platform::Format("MoverEvents=%s\r\n", statistics);
    text += platform::Format("ArmFrames=%s\r\n", scanner.MoverFramesText());
    text += platform::Format("ScannerFrames=%s\r\n", scanner.ScannerFramesText());
    std::string idle;
    mover.GetIdleTrackingText(idle);
    text += platform::Format("Idle:%s\r\n", idle);
    return text;
}

// The snapshot's movement speed.
double SnapshotSpeed(CPCMM& mover)
{
    // The state lives on the heap, not on the stack. A failed snapshot counts as speed 0, so the
    // footer's gauge then drops to 0.
    auto state = std::make_unique<sMachineState>();
    return mover.GetDataSnapshot(state.get()) ? state->Position.dMovementSpeed : 0;
}

}  // namespace

cScanningWidgetLogic::cScanningWidgetLogic(IScanningWidgetSource& source, IMessageBox* messageBox)
    : m_Source(source), m_pMessageBox(messageBox)
{
}

bool cScanningWidgetLogic::IsBusy() const
{
    // Only the disconnect step counts as busy. In the delete step the bars' updates may still run,
    // while FrameUpdate stops in both.
    return m_Source.GetStep() == kScanningWidgetStepDisconnect;
}

uint32_t cScanningWidgetLogic::InitialIcon()
{
    // Stays in place if there is no mover or its scanner access does not run the lambda; the icon
    // is then kScanIconOther.
    int32_t type = kNoMoverProbeType;
    if (const std::shared_ptr<CPCMM> mover = m_Source.TakeMover())
        mover->WithScanner([&](const CPCMM::sScannerAccess& access) { type = access.nProbeType; });
    return IconOfProbeType(type);
}

std::optional<sScanningFrameView> cScanningWidgetLogic::FrameUpdate()
{
    const int32_t step = m_Source.GetStep();
    if (step == kScanningWidgetStepDisconnect || step == kScanningWidgetStepDelete) return std::nullopt;
    sScanningFrameView view;
    if (const std::shared_ptr<CPCMM> mover = m_Source.TakeMover()) {
        mover->WithScanner([&](const CPCMM::sScannerAccess& access) {
            // Leaves depth and icon empty, but the view itself is still returned, so the frame
            // goes on updating.
            if (access.pScanner == nullptr) return;
            view.nDepth = DepthPercent(*access.pScanner);
            view.nIcon = IconOfScanner(access.nProbeType, access.pScanner->m_iScannerSubType);
        });
    }
    return view;
}

std::optional<sScanningMainView> cScanningWidgetLogic::MainUpdate(
    bool showImage, const std::function<void(Pellkit::CImage&)>& takeImage)
{
    if (IsBusy()) return std::nullopt;
    // The local shared_ptr keeps the mover alive to the end of the update, even if the source lets
    // go of it meanwhile.
    const std::shared_ptr<CPCMM> mover = m_Source.TakeMover();
    if (mover == nullptr) return std::nullopt;
    std::optional<sScanningMainView> view;
    // The guard needs a result to work with; what counts here is whether view was filled.
    bool unused = false;
    KELT_GUARDED("cScanningWidgetDialog::OnUpdate", unused, [&] {
        // Read before WithScanner is entered and used inside it for the diagnostics.
        const double speed = SnapshotSpeed(*mover);
        mover->WithScanner([&](const CPCMM::sScannerAccess& access) {
            const cMoverScanner* options = access.settings.GetMoverScanner();
            // An error raised here leaves view empty, so the main bar keeps its last text and
            // colour.
            if (options == nullptr) RaiseError("m_pMoverScanner != NULL");
            // Filled apart and moved into view as the last step, so an error halfway cannot hand
            // out half a view.
            sScanningMainView made;
            made.status = ComputeStatusSummary(ReadStatusFacts(*mover, access.pScanner));
            made.bDiagnostics = options->lLoggingLevel >= kDiagnosticsLevel;
            if (CScanner* scanner = access.pScanner) {
                {
                    // Guards the image together with its fresh flag; the inner block releases the
                    // lock before the diagnostics are built.
                    std::lock_guard imageLock(scanner->m_csStripeImage);
                    // While the image is not shown the flag stays set, so a waiting picture is
                    // taken as soon as showImage is true again.
                    if (scanner->m_bStripeImageFresh && showImage) {
                        takeImage(scanner->m_StripeImage);
                        // Cleared once the picture is taken, so the next refresh does not convert
                        // the same one again.
                        scanner->m_bStripeImageFresh = false;
                    }
                }
                if (made.bDiagnostics)
                    made.sDiagnostics = Diagnostics(*mover, *scanner, access.settings, speed);
            }
            view = std::move(made);
        });
        return true;
    });
    return view;
}

std::optional<sScanningHeaderView> cScanningWidgetLogic::HeaderUpdate(uint64_t flags, bool compact)
{
    // Comes before the early returns: a settings change that arrives while the mover is missing or
    // disconnecting must still reach the list later.
    KeepRefreshAsked(flags);
    if (IsBusy()) return std::nullopt;
    const std::shared_ptr<CPCMM> mover = m_Source.TakeMover();
    if (mover == nullptr) return std::nullopt;
    sScanningHeaderView view;
    bool unused = false;
    KELT_GUARDED("cScanningWidgetDialogHeader::OnUpdate", unused, [&] {
        uint8_t requested = 0, on = 0;
        // The sensor counts as on only if the query returned 0 and both the requested and the
        // actual state are set; otherwise the sensor-off button is hidden.
        const bool sensorOn = mover->SensorStatus(requested, on) == 0 && requested != 0 && on != 0;
        mover->WithScanner([&](const CPCMM::sScannerAccess& access) {
            CScanner* scanner = access.pScanner;
            // bScanner stays false, and a pending refresh of the list stays pending for a later
            // call.
            if (scanner == nullptr) return;
            view.bScanner = true;
            const uint32_t mode = scanner->GetScannerMode();
            view.status = ComputeStatusSummary(ReadStatusFacts(*mover, scanner));
            view.switches = ScanningModeSwitches(mode);
            const cCombinationStatistics& stats = scanner->m_CombinationStatistics;
            view.counters = ScanningCounters(mode, compact, stats.LastScanLineNbPoints, stats.NbPoints,
                                             stats.OverallNbScanLines);
            view.bControlPanelShown = view.switches.bControlPanelVisible && !compact;
            view.nDepth = DepthPercent(*scanner);
            const bool visible = view.switches.bProfileAndExposureVisible && !compact;
            cScanner* profile = access.settings.GetScannerOrNull();
            // dynamic_cast gives null for a missing profile as well as for one of another class,
            // so both leave the exposure button hidden.
            if (const auto* qz = dynamic_cast<const cScannerQzx*>(profile);
                qz != nullptr && IsQzArm(access.settings) && !compact) {
                view.sExposure = ExposureText(qz->dwExposureTimeMode, mode, scanner->m_dwCurrentExposureTime,
                                              qz->dwExposureTimeValue);
                view.bExposureShown = view.switches.bProfileAndExposureVisible;
                view.bExposureEnabled = view.switches.bEnabled;
            }
            view.bSensorOffShown = sensorOn && !compact;
            view.bProfilesShown = visible;
            // The names are read on request, not at every refresh. If a settings change comes
            // while there is no profile, the request is kept in m_bRefreshPending and the list is
            // disabled; a later refresh that finds the profile builds the list even if its own
            // flags do not ask for it.
            if ((flags & kScanUpdateSettings) != 0 || m_bRefreshPending) {
                if (profile == nullptr) {
                    m_bRefreshPending = true;
                    view.bProfilesEnabled = false;
                    return;
                }
                // Cleared before the names are read, so a failing read is not repeated at every
                // refresh but waits for the next request.
                m_bRefreshPending = false;
                if (const ResultCode code = profile->GetProfiles(m_ProfileNames, false); code != 0)
                    RaiseError("ScanningSettings.Scanning.GetProfiles -> 0x%lX (%s)", code,
                               ::GetErrorText(code));
                // The rows carry indexes into m_ProfileNames, so the names and the list are
                // renewed together.
                view.profiles = ScanningProfileList(m_ProfileNames, profile->sSelectedProfileName);
            }
            // A selected calibration profile locks the list, while an empty selection does not;
            // the scanner's mode can lock it in either case.
            view.bProfilesEnabled = profile != nullptr &&
                                    (profile->sSelectedProfileName.empty() ||
                                     IsNotCalibrationProfile(profile->sSelectedProfileName)) &&
                                    view.switches.bEnabled;
        });
        return true;
    });
    return view;
}

std::optional<sScanningFooterView> cScanningWidgetLogic::FooterUpdate()
{
    if (IsBusy()) return std::nullopt;
    const std::shared_ptr<CPCMM> mover = m_Source.TakeMover();
    if (mover == nullptr) return std::nullopt;
    sScanningFooterView view;
    // The gauge works in whole units, so the fraction is cut off: 99.7 shows as 99.
    view.nPosition = static_cast<int32_t>(SnapshotSpeed(*mover));
    // A record still busy leaves the gauge as it is: the next refresh tries again.
    const bool read = mover->WithScanner([&](const CPCMM::sScannerAccess& access) {
        const cScanner* profile = access.settings.GetScannerOrNull();
        // A missing profile counts as 0 and so shares the default with a limit of 0 or less: 0
        // gives 700, while 250.8 gives 250.
        const double maximum = profile != nullptr ? profile->dMaxProbeSpeed : 0;
        view.nMaximum = static_cast<int32_t>(maximum > 0 ? maximum : kDefaultMaxProbeSpeed);
    });
    if (!read) return std::nullopt;
    return view;
}

// Toggles between automatic (1) and manual (0) exposure, in the scanner first and then in the
// profile. It returns 0 only after a switch, and the header then refreshes itself.
ResultCode cScanningWidgetLogic::OnExpTime()
{
    constexpr const char* kMethod = "cScanningWidgetDialogHeader::OnExpTime";
    const std::shared_ptr<CPCMM> mover = m_Source.TakeMover();
    if (mover == nullptr) return ORX_ERROR_NOT_CONNECTED;
    ResultCode result = ORX_ERROR_NOT_SUPPORTED_BY_ARM;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        // Each plain return in the lambda below leaves this value, so a switch that does not apply
        // is reported as not supported.
        ResultCode done = ORX_ERROR_NOT_SUPPORTED_BY_ARM;
        mover->WithScanner([&](const CPCMM::sScannerAccess& access) {
            if (access.settings.GetMoverScanner() == nullptr) RaiseError("m_pMoverScanner != NULL");
            if (!IsQzArm(access.settings)) return;
            auto* profile = dynamic_cast<cScannerQzx*>(access.settings.GetScannerOrNull());
            if (profile == nullptr) RaiseError("m_pScanner != NULL");
            CScanner* scanner = access.pScanner;
            if (scanner == nullptr) return;
            const int32_t product = scanner->m_iScannerSubType;
            const uint32_t mode = scanner->GetScannerMode();
            // The switch needs sub-type 2, 3 or 4 and a profile whose OutsideButtonsFunction is 1.
            if (product < 2 || product > 4 || profile->OutsideButtonsFunction != 1) return;
            // Any mode but live, preview and idle leaves the exposure alone.
            if (mode != SCANNER_MODE_LIVE && mode != SCANNER_MODE_PREVIEW && mode != SCANNER_MODE_IDLE)
                return;
            uint32_t newMode = 1;
            uint32_t newValue = profile->dwExposureTimeValue;
            if (profile->dwExposureTimeMode == 0) {
                LogTrace("%s - Switching to automatic exposure mode", kMethod);
            } else {
                LogTrace("%s - Switching to manual exposure mode", kMethod);
                newMode = 0;
                // Manual mode starts from the exposure in use: automatic with a profile value of
                // 600 and a current 850 becomes manual with 850. Switching back sets mode 1 and
                // passes on the profile's 850.
                newValue = scanner->m_dwCurrentExposureTime;
            }
            // The profile follows only what the scanner took.
            if (const ResultCode code = scanner->SetExposureTime(newMode, static_cast<float>(newValue));
                code != 0)
                RaiseErrorCode(result, code, "pSRScanner->SetExposureTime -> 0x%lx (%s)", code,
                               ::GetErrorText(code));
            profile->dwExposureTimeMode = newMode;
            profile->dwExposureTimeValue = newValue;
            // Reached only when the scanner took the new exposure and the profile was changed to
            // match.
            done = 0;
        });
        return done;
    });
}

void cScanningWidgetLogic::OnSensorOff()
{
    const std::shared_ptr<CPCMM> mover = m_Source.TakeMover();
    if (mover == nullptr) return;
    const ResultCode code = mover->SensorOnOff(false);
    if (code == 0) return;
    LogError("%s - SensorOnOff -> 0x%lx (%s)", "cScanningWidgetDialogHeader::OnSensorOff", code,
             ::GetErrorText(code));
    // The box waits for the operator: no lock of the mover is held here.
    if (m_pMessageBox != nullptr)
        m_pMessageBox->Show(GlobalTransEngine().GetString(kSensorOffFailedText), "KeltService", kBoxFlags);
}

void cScanningWidgetLogic::OnProfileChosen(int32_t data)
{
    // The row of a selected calibration profile carries -1 and is ignored here, as is an index
    // past the end. The sign is tested first, so the cast to size_t never sees a negative number.
    if (data < 0 || static_cast<std::size_t>(data) >= m_ProfileNames.size()) return;
    // Sends the full name from m_ProfileNames, because the list shows it without its prefix.
    if (const std::shared_ptr<CPCMM> mover = m_Source.TakeMover())
        mover->Scanning_SelectProfile(m_ProfileNames[static_cast<std::size_t>(data)], false);
}

void cScanningWidgetLogic::OnControlPanel()
{
    // The box appears only if the panel did not open and the widget was given a message box.
    if (!OpenControlPanel(kControlPanelSection, nullptr, nullptr) && m_pMessageBox != nullptr)
        m_pMessageBox->Show("Unable to display control panel", "KeltService", kBoxFlags);
}

}  // namespace ui
