// CPCMM: the scanner of the mounted scanner probe - its creation and release, its
// widget, the selection of its profile and the customised profile.
#include <chrono>
#include <mutex>
#include <utility>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/operator/ui_services.h"
#include "foundation/translation/trans_engine.h"
#include "movers/mover_kinematics.h"
#include "movers/pcmm.h"
#include "movers/scanning/scanner_loop.h"
#include "movers/scanning/scanner_loop_rules.h"
#include "platform/format.h"
#include "scanners/scanner.h"
#include "scanners/scanner_factory.h"
#include "scanners/scanning_widget_port.h"
#include "scanners/settings/profile_names.h"
#include "scanners/settings/scanning_settings.h"

namespace {

constexpr ResultCode kScannerOverTemperature = 0x25145E49;
constexpr ResultCode kSelectedTooSoon = ORX_ERROR_INTERNAL;
constexpr uint32_t kMinSelectIntervalMs = 1200;
// Scanning_SelectProfile looks for this mutex while a profile is forced; as long as it exists, an
// unforced selection cannot replace the forced profile.
constexpr const char* kDataCollectorMutex = "Global\\KeltDataCollectorMutex";
constexpr const char* kCustomizedProfile = "Custom.Customized";

// Event-management modes a QZ scanner works with: the arm's trigger generator
// (the scanner does not count triggers) or the scanner's own triggers.
constexpr uint32_t kEventsFromTriggerGenerator = 4;
constexpr uint32_t kEventsFromScanner = 5;

}  // namespace

// The cast gives null both when no scanner is attached and when the attached object is not a
// CScanner, so callers have to test the result.
CScanner* CPCMM::ScannerDriver() const
{
    return dynamic_cast<CScanner*>(m_pScanner.get());
}

cScanningSettings& CPCMM::ScanningSettings() const
{
    return m_context.pScanningSettings != nullptr ? *m_context.pScanningSettings : GlobalScanningSettings();
}

// Waits at most kWidgetLockWaitMs for the record lock; false means that `work` was not run. The
// lock is held while `work` runs, which keeps Scanning_Free from destroying the scanner meanwhile.
// The scanner handed over may be null.
bool CPCMM::WithScanner(const std::function<void(const sScannerAccess&)>& work)
{
    std::unique_lock recordLock(m_csRecord, std::defer_lock);
    if (!recordLock.try_lock_for(std::chrono::milliseconds(kWidgetLockWaitMs))) return false;
    work(sScannerAccess{ScannerDriver(), ScanningSettings(), m_CurrentProbe.nProbeType});
    return true;
}

// Takes the record lock first and the scanner lock second, and moves both into the returned holder
// together with the scanner. Without a scanner the holder is empty and the record lock is released
// on return. Other code that needs both locks must keep this order, or two threads can block each
// other.
cHeldSettingsScanner CPCMM::HoldSettingsScanner()
{
    std::unique_lock recordLock(m_csRecord);
    CScanner* scanner = ScannerDriver();
    if (scanner == nullptr) return {};
    std::unique_lock scannerLock(scanner->ScannerLock());
    return {std::move(recordLock), std::move(scannerLock), scanner};
}

void CPCMM::LoopScanner()
{
    m_pScannerLoop->Run();
}

void CPCMM::CheckScannerResult(ResultCode code, const char* operation)
{
    if (code == 0) return;
    if (code == ORX_ERROR_TOO_MANY_ELEMENTS) RaiseError("%s", GlobalTransEngine().GetString(30135));
    // Over-temperature also changes the scanner's mode, but it does not return here: the error is
    // still raised below, like other failure codes.
    if (code == kScannerOverTemperature && m_pScanner != nullptr)
        m_pScanner->SetScannerMode(SCANNER_MODE_OVER_TEMPERATURE);
    RaiseOnFailure(code, operation);
}

void CPCMM::ClearScannerDataHeader()
{
    m_pLive->ScannerHeader = sScannerDataHeader{};
}

// Creates the scanner for the current probe, hands it the mover's model and lock, attaches it as
// m_pScanner and only then initializes it. A probe that is not a scanner is a success with nothing
// done. Errors raised before the attachment leave m_pScanner as it was.
ResultCode CPCMM::Scanning_Init()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("CPCMM::Scanning_Init", result, [&]() -> ResultCode {
        const int32_t type = m_CurrentProbe.nProbeType;
        if (!IsScannerProbeType(type)) return 0;
        cScanningSettings& settings = ScanningSettings();
        RaiseOnFailure(settings.ReadMoverScanner(m_eMoverType, type), "ScanningSettings.ReadMoverScanner");
        RaiseOnFailure(Scanning_DisableTriggering(), "Scanning_DisableTriggering");

        const auto common = m_CurrentProbe.ProbeData.Common();
        int32_t model = m_CurrentProbe.nScannerModel;
        int32_t triggerMode = TRIGGER_MODE_UNSET;
        if (type == PROBE_TYPE_QZ_SCANNER) {
            // For a QZ scanner the model comes from the description in the probe data and replaces
            // the probe's nScannerModel.
            model = static_cast<int32_t>(GetScannerModelIndex(common.Description()));
            // A scanner that cannot follow the arm's triggers is never attached.
            const uint32_t events = common.EventManagement() & 0x1F;
            // Only the low five bits of the event management count: 0x24 gives 4 and passes, 0x23
            // gives 3 and raises before a scanner is created.
            if (events != kEventsFromTriggerGenerator && events != kEventsFromScanner)
                RaiseError("Unsupported event management mode %u", events);
            // Triggered by the arm's generator the camera is a slave; triggering itself, the master.
            triggerMode =
                events == kEventsFromTriggerGenerator ? TRIGGER_MODE_SLAVE_ASYNCHRONOUS : TRIGGER_MODE_MASTER;
        }
        const sScannerServices services{.clock = m_context.clock,
                                        .settings = settings,
                                        .serviceLevel = m_ServiceLevel,
                                        .pWidget = m_context.pScanningWidget};
        // A missing factory and a factory that returns nothing both end in the null test below.
        std::unique_ptr<CScanner> scanner =
            m_context.pScannerFactory != nullptr
                ? m_context.pScannerFactory->CreateScanner(type, model, services)
                : nullptr;
        if (scanner == nullptr) RaiseError("No scanner driver for probe type %ld", static_cast<long>(type));
        if (type == PROBE_TYPE_QZ_SCANNER) scanner->m_lTriggerMode = triggerMode;
        // The scanner solves with the mover's model, under the mover's lock of it.
        {
            // This lock is released at the end of the block, before the record lock is taken, so
            // the two are not nested here.
            std::lock_guard modelLock(m_csKinetra);
            scanner->m_pKinematicModel = m_pKinetra != nullptr ? m_pKinetra->ScannerKinematics() : nullptr;
        }
        // The scanner keeps the address of the mover's own lock, so it must not be used after the
        // mover is gone.
        scanner->m_pKinematicModelLock = &m_csKinetra;
        // Taken before the move below empties `scanner`; the object itself stays at the same
        // address, so the reference remains valid for Init.
        CScanner& driver = *scanner;
        {
            // The record lock covers only the attachment, not Init. From here on, code that takes
            // the record lock can find a scanner whose Init has not finished.
            std::lock_guard recordLock(m_csRecord);
            m_pScanner = std::move(scanner);
        }
        // A failed Init does not detach the scanner: it stays in m_pScanner in failure mode until
        // Scanning_Free or another attachment replaces it. The driver's own code goes into the
        // raised error.
        if (const ResultCode code = driver.Init(); code != 0) {
            driver.SetScannerMode(SCANNER_MODE_FAILURE);
            RaiseErrorCode(result, code, "%s 0x%lx (%s)", GlobalTransEngine().GetString(30094), code,
                           ::GetErrorText(code));
        }
        if (type != PROBE_TYPE_QZ_SCANNER) m_bScannerInitialized = true;
        return 0;
    });
}

// Can be called with no scanner attached and then returns 0. A failing Close is only logged: the
// scanner is destroyed all the same and the result is still 0.
ResultCode CPCMM::Scanning_Free()
{
    // The widget ends first, outside the record lock that its refresh may be
    // waiting for; the driver's Close then finds it ended.
    if (m_context.pScanningWidget != nullptr) m_context.pScanningWidget->Close();
    std::lock_guard recordLock(m_csRecord);
    if (m_pScanner == nullptr) return 0;
    if (const ResultCode code = m_pScanner->Close(); code != 0)
        LogError("%s - m_pScanner->Close -> 0x%lx (%s)", "CPCMM::Scanning_Free", code, ::GetErrorText(code));
    m_pScanner.reset();
    return 0;
}

// Having no scanner counts as success. This needs the scanner attached by Scanning_Init; a failure
// of the driver is raised with the driver's own code.
ResultCode CPCMM::Scanning_InitWidget()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("CPCMM::Scanning_InitWidget", result, [&]() -> ResultCode {
        CScanner* scanner = ScannerDriver();
        if (scanner == nullptr) return 0;
        LogTrace("%s - Init widget...", "CPCMM::Scanning_InitWidget");
        if (const ResultCode code = scanner->InitWidget(); code != 0)
            RaiseErrorCode(result, code, "m_pScanner->InitWidget -> 0x%lx (%s)", code, ::GetErrorText(code));
        return 0;
    });
}

// Ends only the widget; the scanner stays attached, unlike after Scanning_Free.
ResultCode CPCMM::Scanning_FreeWidget()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("CPCMM::Scanning_FreeWidget", result, [&]() -> ResultCode {
        CScanner* scanner = ScannerDriver();
        if (scanner == nullptr) return 0;
        LogTrace("%s - Free widget...", "CPCMM::Scanning_FreeWidget");
        if (const ResultCode code = scanner->FreeWidget(); code != 0)
            RaiseErrorCode(result, code, "m_pScanner->FreeWidget -> 0x%lx (%s)", code, ::GetErrorText(code));
        return 0;
    });
}

// A non-empty sSavedProfileName means that a profile is forced, and holds the name to go back to.
// With A selected, forcing B saves A and selects B; forcing C then selects C and still keeps A; an
// empty name with `force` selects A again and clears the saved name. An unforced name ends the
// forcing, if that is allowed at the time.
ResultCode CPCMM::Scanning_SelectProfile(std::string name, bool force)
{
    constexpr const char* kMethod = "CPCMM::Scanning_SelectProfile";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        if (m_context.dwLoggingLevel > 9) LogTrace("%s('%s',%ld)", kMethod, name, static_cast<long>(force));
        cScanningSettings& settings = ScanningSettings();
        cScanner& profile = settings.GetScanner();
        // A client's name becomes a file name: only "BuiltIn." or "Custom." and a plain name.
        if (!name.empty() && !IsSafeProfileName(name)) RaiseError("Invalid profile name '%s'", name);
        // Nothing is forced, so there is nothing to undo. This return and the next one come before
        // the stopwatch, so calls without effect do not delay a later real change.
        if (name.empty() && profile.sSavedProfileName.empty()) {
            LogTrace("%s - Profile is already unforced -> no change", kMethod);
            return 0;
        }
        if (name == profile.sSelectedProfileName) {
            LogTrace("%s - Profile '%s' is already selected -> No change", kMethod, name);
            return 0;
        }
        // Every call that comes this far restarts the interval, a refused one too.
        const bool timed = m_bSelectProfileTimed;
        m_tmSelectProfile.Stop();
        const uint32_t elapsed = m_tmSelectProfile.GetElapsed(false);
        m_tmSelectProfile.Start();
        m_bSelectProfileTimed = true;
        // The first call has no earlier start to measure from and is never refused. After that,
        // calls 1000 ms apart are refused one after the other, because each refused call starts
        // the 1200 ms again.
        if (timed) {
            if (m_context.dwLoggingLevel > 9)
                LogTrace("%s - m_tmSelectProfile.GetDiff -> %lu ms", kMethod, elapsed);
            if (elapsed < kMinSelectIntervalMs) {
                LogWarn("%s - Scanning_SelectProfile has been called less than %lu ms before -> Abort",
                        kMethod, kMinSelectIntervalMs);
                return kSelectedTooSoon;
            }
        }

        const cTransEngine& trans = GlobalTransEngine();
        if (!name.empty()) {
            if (force) {
                LogTrace("%s - Forcing profile '%s'...", kMethod, name);
                // Only the first forcing saves the name. Saving again would overwrite the user's
                // profile with a forced one, and unforcing could not return to it.
                if (profile.sSavedProfileName.empty()) {
                    profile.sSavedProfileName = profile.sSelectedProfileName;
                    LogWarn("%s - Profile '%s' is saved", kMethod, profile.sSavedProfileName);
                }
            } else if (!profile.sSavedProfileName.empty()) {
                // The refusal returns 0, so the caller sees success although the profile has not
                // changed; only the log and the on-screen text tell.
                if (NamedMutexExists(kDataCollectorMutex)) {
                    LogWarn("%s - A profile '%s' is already forced, it can't be changed now", kMethod,
                            profile.sSelectedProfileName);
                    if (m_context.bOSD_Enabled && m_context.pOSD != nullptr)
                        m_context.pOSD->SetText(trans.GetString(30129), m_context.dwOSD_WarningColor);
                    return 0;
                }
                // The saved name is dropped, so the new selection is an ordinary one and a later
                // unforce has nothing to restore.
                profile.sSavedProfileName.clear();
            }
        } else {
            if (!force) return 0;
            LogTrace("%s - Unforce profile...", kMethod);
            if (profile.sSavedProfileName.empty()) return 0;
            LogTrace("%s - Profile '%s' was previously forced", kMethod, profile.sSavedProfileName);
            // The name has to be copied before the saved one is cleared; the restored profile then
            // takes the same path below as a newly chosen one.
            name = profile.sSavedProfileName;
            profile.sSavedProfileName.clear();
        }

        LogInfo("%s - Profile changed '%s' -> '%s'", kMethod, profile.sSelectedProfileName, name);
        // The name is set first because ReadProfile and WriteRegistry take no arguments and work
        // on the profile object. The settings are applied last, once the profile has been read.
        profile.sSelectedProfileName = name;
        if (profile.ReadProfile() != 0) RaiseError("ScanningSettings.ReadProfile failed");
        if (profile.WriteRegistry() != 0) RaiseError("ScanningSettings.WriteRegistry failed");
        const ResultCode applied = ApplySettingsChanges();
        if (applied != 0) RaiseError("ApplySettingsChanges -> 0x%lx (%s)", applied, ::GetErrorText(applied));
        if (m_context.bOSD_Enabled && m_context.pOSD != nullptr) {
            std::string bare;
            bool custom = false;
            SplitProfileName(name, bare, custom);
            m_context.pOSD->SetText(bare, m_context.dwOSD_DefaultColor);
        }
        return applied;
    });
}

// Stores the settings now in memory under the customised profile's name and makes that the
// selected profile. Nothing is read back first, since reading would replace the values to be
// saved. `unused` only gives the guard a result to work with; callers are not told of a failure.
void CPCMM::SaveScannerSettingsToCustomizedProfile()
{
    bool unused = false;
    KELT_GUARDED("CPCMM::SaveScannerSettingsToCustomizedProfile", unused, [&] {
        cScanner& profile = ScanningSettings().GetScanner();
        profile.sSelectedProfileName = kCustomizedProfile;
        RaiseOnFailure(profile.WriteProfile(), "Settings.WriteProfile");
        RaiseOnFailure(profile.WriteRegistry(), "Settings.WriteRegistry");
        // The profile is already written at this point, with or without a scanner; only the notice
        // to a running widget depends on one, and it is posted under the scanner lock.
        if (m_pScanner == nullptr) return;
        std::lock_guard scannerLock(m_pScanner->ScannerLock());
        if (m_context.pScanningWidget != nullptr && m_context.pScanningWidget->IsRunning())
            m_context.pScanningWidget->PostSettingsChanged();
    });
}
