/*
 * Holds the state a mover is built on and the base answers to its requests. Work goes on in a live
 * record under m_csRecord, and CopyLiveToSnapshot publishes it under m_csSnapshot, so readers of
 * the snapshot need not wait for the record lock; where both are held, the record lock comes
 * first. A third lock, m_csKinetra, covers use of the kinematic model and its reference holder.
 * ApplySettingsChanges is the longest path: it waits for the scanner, hands it the new settings
 * under the scanner's own lock and then clears the mode it set. Many of the other methods do
 * nothing but return a fixed answer.
 */
#include "movers/pcmm.h"

#include <cstring>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/operator/error_box.h"
#include "foundation/translation/trans_engine.h"
#include "movers/laser_tracker_client.h"
#include "movers/mover_kinematics.h"
#include "movers/probes/probe_list.h"
#include "movers/probes/probe_templates.h"
#include "movers/reference_holder_access.h"
#include "movers/scanning/scanner_loop.h"
#include "scanners/scanner_services.h"

// The scanner loop receives this object before the constructor body has run, when the live record
// has not been reset yet.
CPCMM::CPCMM(const sMoverContext& context)
    : m_context(context),
      m_RateMeter(context.clock),
      m_StatusMessage(context.clock),
      m_pLive(std::make_unique<sMachineState>()),
      m_pSnapshot(std::make_unique<sMachineState>()),
      m_RemoteMouse(context),
      m_pScannerLoop(std::make_unique<cScannerLoop>(*this)),
      m_tmSelectProfile(context.clock)
{
    m_ServiceLevel.SetLoggingLevel(static_cast<int32_t>(context.dwLoggingLevel));
    // Without a factory the pointer stays null, and EnableLaserTracking(true) then answers
    // ORX_ERROR_NOT_INITIALIZED.
    if (context.makeLaserTracker) m_pLaserTracker = context.makeLaserTracker();
    // Reset sets the -1 markers for unknown values; copying the result gives a reader that asks
    // before the first publication the same markers.
    m_pLive->Reset();
    *m_pSnapshot = *m_pLive;
    m_dwConstructionTick = context.clock.TickCount();
}

CPCMM::~CPCMM()
{
    bool done = false;
    KELT_GUARDED("CPCMM::~CPCMM", done, [&] {
        if (m_context.dwLoggingLevel > 9) LogInfo("%s ...", "CPCMM::~CPCMM");
        m_pReferenceHolder.reset();
        // The scanner goes before the model, because its frame combination may solve with that
        // model. A failed Close is logged and the teardown goes on.
        if (m_pScanner != nullptr) {
            if (const ResultCode code = m_pScanner->Close(); code != 0) {
                LogError("Scanning_Free -> 0x%lx (%s)", code, ::GetErrorText(code));
            }
            m_pScanner.reset();
        }
        // Taken this late, so the scanner's Close above runs without the model lock.
        std::lock_guard lock(m_csKinetra);
        m_pKinetra.reset();
    });
}

ResultCode CPCMM::PreparePCMM(CKeltSettings& /*settings*/)
{
    if (m_context.dwLoggingLevel > 9) {
        LogWarn("%s - LoggingLevel is set to %lu", "CPCMM::PreparePCMM",
                static_cast<unsigned long>(m_context.dwLoggingLevel));
    }
    // A new preparation starts as not connected: IsConnected answers false from here until the
    // flag is set again.
    m_bCommunicationOK = false;
    m_RateMeter.Start();
    m_dwConnectionCount = 0;
    return 0;
}

// Runs in four steps: refuse modes that allow no change, wait for a setting still in progress,
// pass the new settings on, and set the trigger period where the probe needs it. A failed step
// raises an error that skips the rest, while the mode clean-up behind the guarded body still runs.
ResultCode CPCMM::ApplySettingsChanges()
{
    constexpr const char* kMethod = "CPCMM::ApplySettingsChanges";
    ResultCode result = ORX_ERROR_UNKNOWN;
    // Lives outside the guarded body, so scanner locks taken inside are released before a failure
    // is shown.
    ui::cErrorBox errorBox(m_context.pMessageBox);
    const ResultCode final = KELT_GUARDED(kMethod, result, errorBox.Policy(), [&]() -> ResultCode {
        if (m_context.dwLoggingLevel > 9) {
            LogInfo("%s - LoggingLevel is set to %lu", kMethod,
                    static_cast<unsigned long>(m_context.dwLoggingLevel));
        }
        if (m_context.settings.Copy(&CKeltSettings::m_Arm).bRemoteMouse_Available && m_RemoteMouse.IsOn())
            EnableRemoteMouse(false, 0);
        // Without a scanner probe and a scanner object there is nothing to apply, which counts as
        // success.
        if (!IsScannerProbeType(m_CurrentProbe.nProbeType) || m_pScanner == nullptr) return 0;

        const cTransEngine& trans = GlobalTransEngine();
        auto fail = [&](uint32_t textId) {
            RaiseError("%s %s", trans.GetString(30096), trans.GetString(textId));
        };
        // Reads both values under one lock so that they belong to the same moment. The lock is let
        // go between calls, which lets the scanner finish its work while this method waits.
        auto modeAndStatus = [&] {
            std::lock_guard lock(m_pScanner->ScannerLock());
            return std::pair{m_pScanner->GetScannerMode(), m_pScanner->GetStatus()};
        };
        auto [mode, status] = modeAndStatus();
        LogInfo("%s - ScannerMode=%lu, ScannerStatus=%lu", kMethod, static_cast<unsigned long>(mode),
                static_cast<unsigned long>(status));
        // Modes 0, 2, 3, 6, 8, 11 and 12 pass both tests; the two groups differ in the text the
        // user gets.
        if (mode == 1 || mode == 7 || mode == 9 || mode == 10 || mode > 12) fail(30095);
        if (mode == 4 || mode == 5) fail(30097);
        if (status != scanners::kScannerStatusReady) {
            LogInfo("%s - There is already an on-going setting, wait a while, exit if time-out", kMethod);
            int steps = 0;
            while (mode == scanners::kScannerModeApplyingSettings ||
                   status != scanners::kScannerStatusReady) {
                // The counter is tested before it is raised: passes with 0 to 39 sleep, and the
                // one that finds 40 fails. That allows 40 sleeps of 50, 2000 in total.
                if (steps++ == 40) fail(30104);
                m_context.clock.Sleep(50);
                // Writes into the names that the loop condition tests; without this refresh the
                // wait could end only by the time-out.
                std::tie(mode, status) = modeAndStatus();
            }
            LogInfo("%s - Current setting finished, applying new one...", kMethod);
        }
        {
            // Mode and settings change under one lock, so other holders of the scanner lock cannot
            // see the new mode before SettingsChanged has returned.
            std::lock_guard lock(m_pScanner->ScannerLock());
            m_pScanner->SetScannerMode(scanners::kScannerModeApplyingSettings);
            if (const ResultCode code = m_pScanner->SettingsChanged(1); code != 0) {
                RaiseError("%s %s", trans.GetString(30096),
                           platform::Format("m_pScanner->SettingsChanged -> 0x%lx (%s)", code,
                                            ::GetErrorText(code)));
            }
        }
        // The low four bits decide: 0x34 gives 4 and goes on, 0x35 gives 5 and skips the trigger
        // generator.
        if (m_CurrentProbe.nProbeType == PROBE_TYPE_QZ_SCANNER &&
            (m_CurrentProbe.ProbeData.Common().EventManagement() & 0x0F) == 4) {
            const double frequency = m_pScanner->GetTriggerFrequency();
            if (frequency == 0)
                RaiseError("%s %s", trans.GetString(30096), "Capture frequency can't be null");
            // The fraction is cut before the division and the quotient is cut again: 60.7 becomes
            // 60, and 1000 / 60 gives 16.
            const auto period = static_cast<uint32_t>(1000 / static_cast<int64_t>(frequency));
            if (const ResultCode code = Scanning_SetTriggerGenerator(period); code != 0) {
                RaiseError("%s %s", trans.GetString(30096),
                           platform::Format("Scanning_SetTriggerGenerator -> 0x%lx (%s)", code,
                                            ::GetErrorText(code)));
            }
        }
        return 0;
    });
    // Stands outside the guarded body to run after success and failure alike; otherwise the
    // scanner would keep the applying mode. The test leaves a mode alone that has changed to
    // something else meanwhile.
    if (m_pScanner != nullptr) {
        std::lock_guard lock(m_pScanner->ScannerLock());
        if (m_pScanner->GetScannerMode() == scanners::kScannerModeApplyingSettings)
            m_pScanner->SetScannerMode(0);
    }
    return final;
}

bool CPCMM::IsConnected() const
{
    return m_bCommunicationOK;
}

bool CPCMM::CloseDownArm()
{
    // The copy reads the live record, so the record lock stays held (record lock
    // before snapshot lock).
    std::lock_guard lock(m_csRecord);
    m_pLive->Reset();
    // Reset has just set the type to -1, so it is put back before the copy; clients then still
    // learn which mover is configured.
    m_pLive->ArmInfo.nMoverType = m_eMoverType;
    CopyLiveToSnapshot();
    return true;
}

bool CPCMM::EnableRemoteMouse(bool on, uint32_t quiet)
{
    // The remote mouse is part of what the data read works with.
    std::lock_guard recordLock(m_csRecord);
    return m_RemoteMouse.EnableRemoteMouse(on, quiet);
}
bool CPCMM::ToggleRemoteMouse()
{
    // Goes through EnableRemoteMouse so that the switch happens under the record lock.
    return EnableRemoteMouse(!m_RemoteMouse.IsOn(), 0);
}
void CPCMM::SetForcedProbeID(uint64_t probeId)
{
    // Stored without checking that such a probe exists; both probe list methods pass it on to
    // their list builder.
    m_qwForcedProbeId = probeId;
}
uint64_t CPCMM::GetForcedProbeID()
{
    return m_qwForcedProbeId;
}
ResultCode CPCMM::CalibrateProbe(uint32_t, uint32_t)
{
    // Reports success although nothing is calibrated here, unlike the methods that answer
    // ORX_ERROR_NOT_IMPLEMENTED.
    return 0;
}
std::string CPCMM::GetErrorText(ResultCode code)
{
    // The leading colons pick the free function; without them the method would call itself without
    // end.
    return ::GetErrorText(code);
}
bool CPCMM::ResetArm()
{
    return false;
}

ResultCode CPCMM::GetAvailableProbesA(uint32_t& count, std::vector<sProbeInfoA>& probes)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    // Cleared up front, so an early return leaves an empty list and not the caller's old entries.
    count = 0;
    probes.clear();
    // The data thread uses the model meanwhile and a mover may free it: the list is
    // read under the model lock, which is let go before a failure is shown.
    ui::cErrorBox errorBox(m_context.pMessageBox);
    return KELT_GUARDED("CPCMM::GetAvailableProbesA", result, errorBox.Policy(), [&]() -> ResultCode {
        // CurrentProbeCopy takes and releases the record lock before the model lock is taken, so
        // the two are not nested here. Keep this order when changing the method.
        const uint64_t mounted = CurrentProbeCopy().qwProbeId;
        std::lock_guard modelLock(m_csKinetra);
        // Tested under the lock because Kinetra_Free can drop the model at any moment before it.
        if (m_pKinetra == nullptr) return ORX_ERROR_NOT_INITIALIZED;
        BuildProbeListA(*m_pKinetra, mounted, m_qwForcedProbeId, probes, result);
        // Set after the list is complete; when the builder leaves by an error, the count stays 0.
        count = static_cast<uint32_t>(probes.size());
        return 0;
    });
}

ResultCode CPCMM::GetAvailableProbesW(uint32_t& count, std::vector<sProbeInfo>& probes)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    count = 0;
    probes.clear();
    // The data thread uses the model meanwhile and a mover may free it: the list is
    // read under the model lock, which is let go before a failure is shown.
    ui::cErrorBox errorBox(m_context.pMessageBox);
    return KELT_GUARDED("CPCMM::GetAvailableProbesW", result, errorBox.Policy(), [&]() -> ResultCode {
        // As in the narrow variant, the record lock is released again before the model lock is
        // taken.
        const uint64_t mounted = CurrentProbeCopy().qwProbeId;
        std::lock_guard modelLock(m_csKinetra);
        if (m_pKinetra == nullptr) return ORX_ERROR_NOT_INITIALIZED;
        BuildProbeListW(*m_pKinetra, mounted, m_qwForcedProbeId, probes, result);
        count = static_cast<uint32_t>(probes.size());
        return 0;
    });
}

ResultCode CPCMM::SetNewSpecs(const std::vector<std::byte>&, uint32_t, uint32_t)
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}

ResultCode CPCMM::GetSpecs(uint32_t, std::vector<std::byte>& blob, uint32_t&, uint32_t)
{
    // The blob is the one output given a value; the other reference parameter keeps what the
    // caller put in it.
    blob.clear();
    return ORX_ERROR_NOT_IMPLEMENTED;
}

ResultCode CPCMM::GetStatusText(bool& show, std::string& text, uint32_t& iconCode)
{
    // Success with show false tells the caller that there is no text to display.
    show = false;
    text.clear();
    iconCode = 0;
    return 0;
}

ResultCode CPCMM::GetPowerStatusText(std::string& text)
{
    text = '?';  // as a character: GCC 12 takes the one-letter literal for an overlapping copy (-Wrestrict)
    return ORX_ERROR_NOT_IMPLEMENTED;
}

ResultCode CPCMM::GetStatusMessage(sStatusMessage& message)
{
    message = m_StatusMessage;
    return 0;
}

ResultCode CPCMM::GetAvailableProfilesA(uint32_t& count, std::vector<std::string>& profiles)
{
    count = 0;
    profiles.clear();
    return ORX_ERROR_NOT_IMPLEMENTED;
}

ResultCode CPCMM::GetAvailableProfilesW(uint32_t& count, std::vector<std::string>& profiles)
{
    count = 0;
    profiles.clear();
    return ORX_ERROR_NOT_IMPLEMENTED;
}

bool CPCMM::DisplaySetup()
{
    return false;
}
bool CPCMM::BoostFrequency()
{
    return false;
}
std::chrono::microseconds CPCMM::GetSamplePeriod()
{
    // The empty braces give zero microseconds, so a caller must test for 0 before dividing by the
    // period.
    return {};
}
std::shared_ptr<IReferenceHolder> CPCMM::GetReferenceHolder()
{
    // Null whether or not m_pReferenceHolder is set; GetCurrentReferenceName reads the member
    // itself.
    return nullptr;
}

std::string CPCMM::GetCurrentReferenceName()
{
    // The lock keeps the holder alive during the call, since Kinetra_Free and
    // ReplaceReferenceHolder change the pointer under the same lock. Without a holder the name is
    // empty.
    std::lock_guard lock(m_csKinetra);
    return m_pReferenceHolder != nullptr ? m_pReferenceHolder->GetCurrentReferenceName() : std::string();
}

void CPCMM::NoOpHook(uint32_t, uint32_t) {}
ResultCode CPCMM::SelectProfile(uint32_t)
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}
uint32_t CPCMM::GetProbeModeFlags()
{
    return 1;
}
bool CPCMM::SupportsHapticFeedback()
{
    return false;
}
ResultCode CPCMM::HapticFeedback(uint32_t)
{
    return 0;
}

ResultCode CPCMM::EnableLaserTracking(bool on)
{
    // Records what was asked for, not what was reached: the flag stays true when there is no
    // tracker or Init fails.
    m_bLaserTracking = on;
    if (!on) {
        if (m_pLaserTracker != nullptr) m_pLaserTracker->Close();
        return 0;
    }
    if (m_pLaserTracker == nullptr) return ORX_ERROR_NOT_INITIALIZED;
    // Makes a repeated request harmless: a running tracker is not initialised a second time.
    if (m_pLaserTracker->IsRunning()) return 0;
    const ResultCode code = m_pLaserTracker->Init();
    if (code != 0) {
        const std::string text =
            platform::Format("%s (0x%lX, %s)", GlobalTransEngine().GetString(10164),
                             m_pLaserTracker->LastResultCode(), m_pLaserTracker->LastErrorText());
        // The failure is logged with the tracker's own last code and text, and the caller still
        // gets the code that Init returned.
        LogCaughtError(cGuardSite("CPCMM::EnableLaserTracking", __LINE__), text.c_str());
    }
    return code;
}

ResultCode CPCMM::GetMoverStatistics(std::string& text)
{
    text.clear();
    return ORX_ERROR_NOT_IMPLEMENTED;
}

ResultCode CPCMM::SensorOnOff(bool)
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}
ResultCode CPCMM::SensorStatus(uint8_t&, uint8_t&)
{
    // The outputs stay untouched, as in the measurement and target queries below, so a caller must
    // check the code before reading them.
    return ORX_ERROR_NOT_IMPLEMENTED;
}
ResultCode CPCMM::GetMeasurementStatus(std::string&, uint32_t&)
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}
ResultCode CPCMM::GetMeasurementState(uint32_t&)
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}
ResultCode CPCMM::GetTargetStatus(std::string&)
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}
bool CPCMM::GetMoverData()
{
    return false;
}
bool CPCMM::ManageProbeChange(uint8_t&)
{
    return false;
}
ResultCode CPCMM::Kinetra_Init()
{
    // No model is made here; while m_pKinetra is null, both probe lists answer
    // ORX_ERROR_NOT_INITIALIZED.
    return ORX_ERROR_NOT_IMPLEMENTED;
}

void CPCMM::Kinetra_Free()
{
    // Waits for a probe list that is still being read, since that holds the same lock. Calling
    // this again without a model does nothing.
    std::lock_guard lock(m_csKinetra);
    if (m_pKinetra == nullptr) return;
    // The holder belongs to the model's specs: it goes with the model.
    m_pReferenceHolder.reset();
    m_pKinetra.reset();
}

ResultCode CPCMM::Scanning_EnableTriggering()
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}
ResultCode CPCMM::Scanning_DisableTriggering()
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}
ResultCode CPCMM::Scanning_FlushMoverEvents()
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}
ResultCode CPCMM::Scanning_IsTriggeredPosAvailable(uint8_t&)
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}
ResultCode CPCMM::Scanning_MoverProvidesTriggerCounter(uint8_t&)
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}
ResultCode CPCMM::Scanning_SetTriggerGenerator(uint32_t)
{
    // ApplySettingsChanges turns a non-zero code from this call into an error, so a probe that
    // needs the trigger period cannot do with this answer.
    return ORX_ERROR_NOT_IMPLEMENTED;
}
ResultCode CPCMM::Scanning_FeedMoverFrame(uint32_t, sMoverFrame&)
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}
ResultCode CPCMM::Scanning_GetButtonStates(uint8_t&, uint8_t&, uint8_t&, uint8_t&)
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}
ResultCode CPCMM::Scanning_DequeueNextSyncedMoverFrame(uint8_t&)
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}

void CPCMM::SignalNewData()
{
    // The flag is atomic, so no lock is needed. Several signals before the main thread looks at it
    // count as one.
    if (m_context.pNewDataFlag != nullptr) m_context.pNewDataFlag->store(true);
}

bool CPCMM::GetDataSnapshot(sMachineState* state)
{
    // Takes the snapshot lock alone, so a reader waits for another copy at most and not for the
    // filling of the live record. The state pointer must not be null.
    std::lock_guard lock(m_csSnapshot);
    *state = *m_pSnapshot;
    return true;
}

bool CPCMM::GetLiveData(sMachineState* state)
{
    // Waits for whoever holds the record lock, and may return values that have not been published
    // to the snapshot yet.
    std::lock_guard lock(m_csRecord);
    *state = *m_pLive;
    return true;
}

std::string& CPCMM::GetLastErrorText(std::string& text)
{
    std::lock_guard lock(m_csLastError);
    // Copies into the caller's string and returns that one; a reference to the member would be
    // read after the lock is gone.
    text = m_strLastErrorText;
    return text;
}

void CPCMM::SetLastErrorText(const std::string& text)
{
    std::lock_guard lock(m_csLastError);
    m_strLastErrorText = text;
}

ResultCode CPCMM::GetProbeDiameter(float* diameter)
{
    if (diameter == nullptr) return ORX_ERROR_BAD_ARGUMENT;
    std::lock_guard lock(m_csRecord);
    *diameter = m_CurrentProbe.fDiameter;
    return 0;
}

ResultCode CPCMM::GetProbeTemplateFilePath(std::string& path, const char* description)
{
    // The member hides the free function of the same name, so the leading colons are needed to
    // reach it.
    return ::GetProbeTemplateFilePath(m_context, path, description);
}

void CPCMM::ReplaceReferenceHolder(std::shared_ptr<IReferenceHolder> holder)
{
    std::lock_guard lock(m_csKinetra);
    // The old holder is let go inside the lock; if this was its last owner, its destructor runs
    // with m_csKinetra held.
    m_pReferenceHolder = std::move(holder);
}

sCurrentProbe CPCMM::CurrentProbeCopy()
{
    std::lock_guard lock(m_csRecord);
    // The returned copy is made before the lock is released, so the caller can use it without
    // locking.
    return m_CurrentProbe;
}

void CPCMM::CopyLiveToSnapshot()
{
    // Locks the snapshot but not the live record: the caller must already hold m_csRecord, as
    // CloseDownArm does. Taking m_csRecord while holding m_csSnapshot elsewhere could deadlock
    // with this order.
    std::lock_guard lock(m_csSnapshot);
    *m_pSnapshot = *m_pLive;
}
