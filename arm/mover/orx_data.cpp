// COrx: the data read of each cycle and the arm information of the record.
#include <algorithm>
#include <cstring>
#include <span>

#include "arm/mover/orx.h"
#include "arm/mover/orx_thread.h"
#include "foundation/translation/trans_engine.h"
#include "platform/text.h"
#include "scanners/scanner.h"
#include "vendorlibs/kinematics/kinetra.h"

namespace {

constexpr uint32_t kStatusPeriodMs = 5000;
constexpr uint32_t kUsagePeriodMs = 10000;
// This is 30 minutes (1800000 / 60000). The period alone is not enough: the arm must also have
// been idle for the time below.
constexpr uint32_t kSMARTBlockPeriodMs = 1800000;
constexpr uint32_t kSMARTBlockIdleMs = 10000;
constexpr uint32_t kSMARTEventsPeriodMs = 4000;
constexpr uint32_t kSMARTEventsIdleMs = 5000;
// The exit code that GetData reads as a thread still at work. Any other value except 0 is raised
// as an error.
constexpr uint32_t kThreadRunning = 0xFFFFFFFF;
constexpr uint32_t kTextDataValid = 10080;

// The fixed probe of specs read from a folder of specs files.
constexpr uint64_t kFolderProbeId = 1;
constexpr float kFolderProbeDiameter = 15.0f;

// Takes the size from the array type of the field, so the text writers get the exact room of each
// record field and no separate byte count has to be kept in step.
template <class Field>
std::span<std::byte> Bytes(Field& field)
{
    return std::as_writable_bytes(std::span(field));
}

// The third value selects the case: 1 and 2 give the fixed codes 241 and 240, while 3 passes on
// the second value if the first is not zero. Values {1, 80, 3} give 80, {0, 80, 3} give 255.
uint8_t PowerCode(const sStatusMessage& power)
{
    switch (power.nValues[2]) {
        case 1:
            return 241;
        case 2:
            return 240;
        case 3:
            return power.nValues[0] != 0 ? static_cast<uint8_t>(power.nValues[1]) : 255;
        default:
            return 255;
    }
}

// True (and restarted) once `periodMs` passed on a running stopwatch.
bool PeriodPassed(cStopwatch& stopwatch, uint32_t periodMs)
{
    stopwatch.Stop();
    // Too early: the stopwatch is not started anew, so the time goes on counting towards the
    // period at the next call.
    if (stopwatch.GetElapsed(false) < periodMs) return false;
    stopwatch.Start();
    return true;
}

}  // namespace

// Runs one data cycle. Until all encoders are reset it only polls the status; after that it takes
// events, follows probe changes, solves and checks the sample. A failed cycle still publishes its
// record, with status 0 and the reason as text; a power off publishes nothing.
bool COrx::GetData(sMachineState* state)
{
    constexpr const char* kMethod = "COrx::GetData";
    // Held for the whole cycle. GetMoverData locks the same mutex again on this thread, so it has
    // to be a recursive one. The model lock is taken inside it, and new code should keep that
    // order to avoid a deadlock.
    std::lock_guard recordLock(m_csRecord);
    bool ok = false;
    bool powerOff = false;
    ok = RunStoringError(kMethod, __LINE__, ok, [&] {
        sArmInfo& arm = m_pLive->ArmInfo;
        // Still the state of the previous cycle, since GetMoverData rewrites these fields only
        // further down. CountNewlyResetAxes needs the old values to find out what changed.
        const auto oldResetCount = static_cast<uint32_t>(std::count_if(
            std::begin(arm.btResetDone), std::end(arm.btResetDone), [](uint8_t b) { return b != 0; }));
        const bool oldAllReset = arm.bAllAxesReset != 0;
        const auto failed = [&](const char* call) {
            const uint32_t code = m_pMotherboard->GetLastErrorCode();
            RaiseError("m_pMotherboard->%s -> 0x%lX (%s)", call, code, ::GetErrorText(code));
        };
        ApplyBatteryAnswer();
        // The exchange takes the request and puts back kKeepProbe in one step, so a request is
        // carried out once and one that arrives meanwhile isn't lost.
        if (const int forget = m_nForgetProbe.exchange(kKeepProbe); forget != kKeepProbe) {
            // The id has to be saved before the reset of the current probe on the next line.
            m_qwJustQualifiedProbeId = forget == kForgetProbeKeepingQualified ? m_CurrentProbe.qwProbeId : 0;
            m_CurrentProbe.Reset();
        }

        CopyBoards();
        if (AllEncodersReset()) {
            if (PeriodPassed(m_swStatus, kStatusPeriodMs)) {
                if (!m_pMotherboard->GetStatus()) failed("GetStatus");
                UpdatePowerStatus();
                m_SMART.SMART_PushStatusIndicators(m_StatusMessage.nValues[1]);
            }
            if (m_pOrxThread == nullptr) {
                // The arm is asked again only once no whole set is left: the sets of one
                // answer are handed out over the next cycles, so the queue holds at most
                // one answer and a backlog (a fresh connection's) drains without filling it.
                if (!m_pMotherboard->HoldsPositionSet() && !m_pMotherboard->GetEvents()) failed("GetEvents");
            } else if (const uint32_t exit = m_pOrxThread->GetExitCode();
                       exit != kThreadRunning && exit != 0) {
                RaiseError("m_pOrxThread exited with error code %lu", exit);
            }
            bool newPosition = false;
            bool powerOffEvent = false;
            // The two results are separate: a power off ends the cycle at once, even if a new
            // position came with it.
            if (!m_pMotherboard->DequeueEvents(newPosition, powerOffEvent)) failed("DequeueEvents");
            // The boards are copied again because the events just taken may have changed their
            // data, and the solving and the record below should use the state after them.
            CopyBoards();
            m_bNewPosition = newPosition;
            if (powerOffEvent) {
                LogWarn("Power off event received, trying to close connection properly...");
                powerOff = true;
                return false;
            }
            if (m_dwSpecsMode == SPECS_MODE_FILES_FOLDER) {
                // The probe is rebuilt in every cycle of this mode. ManageProbeChange is not
                // called, so nothing read from the arm replaces the fixed probe.
                m_CurrentProbe.Reset();
                m_CurrentProbe.qwProbeId = kFolderProbeId;
                m_qwForcedProbeId = kFolderProbeId;
                m_CurrentProbe.nProbeType = PROBE_TYPE_CONTACT;
                m_CurrentProbe.fDiameter = kFolderProbeDiameter;
                m_CurrentProbe.strProbeName = "Contact 15 mm";
                m_CurrentProbe.dwStatusFlags = 0x0F;
                m_CurrentProbe.nListIndex = 0;
            } else {
                uint8_t changed = 0;
                ManageProbeChange(changed);
                // A position that arrives in the cycle of a probe change is not treated as new, as
                // it can't be assigned to the new probe with certainty.
                if (changed != 0) m_bNewPosition = false;
            }
            // A scanner's frames are combined also in a cycle without a new position.
            if (m_bNewPosition || ScannerHoldsMoreFrames(1)) {
                // Must happen before the solve: the conditions check and the button indicators
                // compare these values with the buttons of the record afterwards to find a press.
                std::copy(std::begin(m_pLive->Position.btButtons), std::end(m_pLive->Position.btButtons),
                          m_PreviousButtons.begin());
                SolveByProbeType(m_bNewPosition);
                if (!m_CurrentProbe.bScannerPresent) m_pLive->Position.dwPositionFlags &= ~kPositionValid;
                // Both checks need the solved pose, so they follow the solve. They work by
                // changing the position flags and their return values are not used.
                CheckIfConditionsAreMet();
                m_SMART.SMART_PushButtonIndicators(m_PreviousButtons,
                                                   std::span<const uint8_t, 4>(m_pLive->Position.btButtons));
                CheckIfEncodersAreOverLimit();
                ManageRemoteMouse();
                UpdateIdleTime();
            } else if (m_context.pNewDataFlag != nullptr) {
                m_context.pNewDataFlag->store(false);
            }
            if (!m_bStatusSounds) {
                if (m_context.dwLoggingLevel > 9) LogInfo("Play status sounds enabled!");
                // Set only after the checks above have run once, which keeps the over-limit sound
                // silent for the state found in the first full cycle.
                m_bStatusSounds = true;
            }
        } else {
            // While axes are still waiting for their reset, the status is asked in every cycle
            // rather than every five seconds, so a newly reset axis is noticed without delay.
            if (!m_pMotherboard->GetStatus()) failed("GetStatus");
            CopyBoards();
            CountNewlyResetAxes(oldResetCount, oldAllReset);
        }

        if (!GetProbeData()) RaiseError("Can't get probe data");
        if (!GetMoverData()) RaiseError("Can't get mover data");
        if (m_Monitoring.IsInitialized()) m_Monitoring.PushArmStatus(arm.dwDataStatus, m_Idle.IdleTime);
        RunMonitoringTimers();
        PowerManagement();
        ApplyTempComp();
        if (PeriodPassed(m_swUsage, kUsagePeriodMs)) {
            PushUsageIndicators();
            m_SMART.SMART_GetArmIndicators();
        }
        // Reached only if no step above raised an error. After a failure the stored error stays,
        // and FinishStatus takes its text for the record.
        ClearError();
        ++m_dwConnectionCount;
        m_RateMeter.Update();
        return true;
    });
    // Leaves before FinishStatus and the copies: the caller's state and the snapshot keep the last
    // sample from before the power off.
    if (powerOff) return false;

    // Has to come before the copies below, so that both carry the final status and text of this
    // cycle.
    FinishStatus(ok);
    if (state != nullptr) state->CopyInUse(*m_pLive);
    // The snapshot has a lock of its own, held only for this copy, so its readers need not wait
    // for a whole cycle under the record lock.
    std::lock_guard snapshotLock(m_csSnapshot);
    m_pSnapshot->CopyInUse(*m_pLive);
    return ok;
}

// Works on counts, not on particular axes: with 2 axes reset before and 5 now, three sounds are
// played. An equal or lower count plays none.
void COrx::CountNewlyResetAxes(uint32_t oldCount, bool oldAllReset)
{
    uint32_t count = 0;
    for (uint32_t k = 0; k < 8; ++k) count += EncoderReset(k) ? 1 : 0;
    if (count > oldCount) {
        LogInfo("old=%ld, new=%ld", oldCount, count);
        for (uint32_t axis = oldCount; axis < count; ++axis)
            KELT_RAISE_UNLESS(SpeakerSound(KELT_DEFAULT_SOUND, 0) == 0);
    }
    // The old value comes from the record of the previous cycle, so the success sound is played
    // once, in the cycle that completes the reset.
    if (AllEncodersReset() && !oldAllReset) {
        LogInfo("Arm reset OK");
        KELT_RAISE_UNLESS(SpeakerSound(KELT_SUCCESS_SOUND, 0) == 0);
    }
}

void COrx::RunMonitoringTimers()
{
    const eCommType link = m_pMotherboard->GetConnectionType();
    if (link != ORX_COMM_USB_CYPRESS && link != ORX_COMM_USB_JUNGO) return;
    // BoostFrequency is true while positions or scanner frames are waiting; the memory work is
    // then put off so that it doesn't hold up the data.
    if (!CarriesMonitoringMemory(m_nArmModel) || !m_pFlags->bMemoryReady || BoostFrequency()) return;
    const uint32_t idle = m_Idle.IdleTime;
    m_swSMARTBlock.Stop();
    // If the arm is in use when the 30 minutes are over, the stopwatch is not started anew and the
    // update is made up for at the next pause: at 31 minutes with 3 s idle it waits, and it runs
    // once the idle time reaches 10 s.
    if (m_swSMARTBlock.GetElapsed(false) >= kSMARTBlockPeriodMs && idle >= kSMARTBlockIdleMs) {
        m_swSMARTBlock.Start();
        m_SMART.SMART_UpdateBlock(false);
    }
    const bool hasBoard = std::any_of(m_SMART.Boards().begin(), m_SMART.Boards().end(),
                                      [](const sSMARTBoardEntry& board) { return board.bPresent; });
    m_swSMARTEvents.Stop();
    // With no board present the stopwatch isn't restarted, so a board that appears later has its
    // events read at the first idle moment.
    if (m_swSMARTEvents.GetElapsed(false) >= kSMARTEventsPeriodMs && idle >= kSMARTEventsIdleMs && hasBoard) {
        m_swSMARTEvents.Start();
        m_SMART.SMART_GetEvents();
        if (m_SMART.FirstUnconfiguredBoard()) m_SMART.SMART_ConfigureBoards();
    }
}

void COrx::PushUsageIndicators()
{
    sSMARTUsage usage;
    usage.dSeconds = m_swUsage.GetElapsedSeconds(true);
    usage.dwIdleTimeMs = m_Idle.IdleTime;
    m_swSession.Stop();
    usage.dSessionSeconds = m_swSession.GetElapsedSeconds(false);
    // Filled only while the head light is being timed; PowerOnOffHeadLight sets and clears that
    // state. Otherwise the field keeps its default.
    if (m_bHeadLightTimed) usage.headLightSeconds = m_swHeadLight.GetElapsedSeconds(true);
    m_SMART.SMART_PushUsageIndicators(usage);
    m_SMART.SMART_PushCommunicationIndicators();
}

void COrx::WriteStatusText(const std::string& text)
{
    m_RecordTexts.Wide(text, 100, Bytes(m_pLive->ArmInfo.wszStatusText));
}

// Sets the final data status: 0 for a failed cycle, 1 for a valid sample, 2 for a valid sample
// with a warning text.
void COrx::FinishStatus(bool ok)
{
    sArmInfo& arm = m_pLive->ArmInfo;
    bool shown = false;
    if (ok) {
        // A valid sample; a status text for the user makes it valid with a warning.
        std::string text;
        uint32_t code = 0;
        // A status text that can't be fetched counts as no text, so the sample stays plainly valid
        // instead of failing the cycle.
        if (GetStatusText(shown, text, code) != 0) shown = false;
        arm.dwDataStatus = shown ? 2 : 1;
        WriteStatusText(shown ? text : GlobalTransEngine().GetString(kTextDataValid));
    } else {
        arm.dwDataStatus = 0;
        std::string reason;
        WriteStatusText(GetLastErrorText(reason));
    }
    // The LEDs are written only on a change. The remembered state is updated only when connected,
    // so a change that falls into a disconnected time is sent later. A failed cycle has `shown`
    // false and so asks for the LEDs to be off.
    if (shown != m_pFlags->bLastLedState && m_pMotherboard->IsConnected()) {
        m_pFlags->bLastLedState = shown;
        SetErrorLeds(shown);
    }
}

bool COrx::GetMoverData()
{
    bool result = false;
    return KELT_GUARDED("COrx::GetMoverData", result, [&] {
        // Taken before the model lock, the same order as in GetData, where the record lock is
        // already held when the checks lock the model.
        std::lock_guard recordLock(m_csRecord);
        // The identity and the profile change with the specs (model lock).
        std::lock_guard modelLock(m_csKinetra);
        const sBoardInfo* mb = m_Boards.mother;
        // Tested before the first write, so a missing motherboard entry leaves the record's fields
        // as they were. GetData turns the false result into an error of the cycle.
        KELT_RAISE_UNLESS(mb != nullptr);
        sArmInfo& arm = m_pLive->ArmInfo;
        sPrivArmInfo& priv = m_pLive->PrivArmInfo;
        sPositionRecord& position = m_pLive->Position;
        arm.btMotherBoardVersion[0] = mb->byHardwareVersion;
        arm.btMotherBoardVersion[1] = mb->byFirmwareMajor;
        arm.btMotherBoardVersion[2] = mb->byFirmwareMinor;
        arm.dwEncoderBoardCount = m_dwEncoderBoardCount;
        arm.btPowerCode = PowerCode(m_StatusMessage);
        arm.btMotherBoardTemperature = mb->mother.byExternalTemperature;
        arm.btPlaybackVolume =
            static_cast<uint8_t>(m_context.settings.Copy(&CKeltSettings::m_Arm).dwPlaybackVolume);
        m_RecordTexts.Wide(m_strSerialNumber, 40, Bytes(arm.wszSerialNumber));
        arm.nMoverType = m_eMoverType;
        arm.dwComponentIdCount = m_dwComponentIdCount;
        // The size is that of the record's field, so the member array must hold at least as many
        // bytes.
        std::memcpy(arm.qwComponentIds, m_qwComponentIds.data(), sizeof arm.qwComponentIds);
        // A provisional value: FinishStatus writes the final status at the end of the cycle.
        arm.dwDataStatus = 1;
        arm.dwSerialNumber = m_dwSerialNumber;
        arm.nArmModel = m_nArmModel;
        arm.bRemoteMouse = m_RemoteMouse.IsOn() ? 1 : 0;
        arm.bAllAxesReset = AllEncodersReset() ? 1 : 0;
        for (uint32_t k = 0; k < 8; ++k) arm.btResetDone[k] = EncoderReset(k) ? 1 : 0;
        // The callback is optional; without one the camera capture is reported as closed.
        arm.bVideoCaptureOpen =
            m_Options.isArmCameraCaptureOpen && m_Options.isArmCameraCaptureOpen() ? 1 : 0;
        arm.bHeadLight = m_bHeadLightOn ? 1 : 0;
        arm.dwVolume = m_dwVolume;
        m_RecordTexts.Wide(m_strProfileName, 40, Bytes(arm.wszProfileName));
        arm.dwPerformanceLevel = m_dwPerformanceLevel;
        arm.dwArmVersion = m_dwArmVersion;

        priv.stArmCalculationDate = ToWireSystemTime(m_stArmCalculationDate);
        m_RecordTexts.Narrow(m_strArmCalculationComputer, 15, Bytes(priv.szArmCalculationComputer));
        priv.qwArmSecurityId = m_qwArmSecurityId;
        priv.nSelectedProfile = m_lSelectedProfile;
        m_RecordTexts.Narrow(m_strProfileName, 40, Bytes(priv.szProfileName));
        priv.stProfileCalculationDate = ToWireSystemTime(m_stProfileCalculationDate);
        m_RecordTexts.Narrow(m_strProfileCalculationComputer, 15, Bytes(priv.szProfileCalculationComputer));
        // Stays 0 if no kinematic model is loaded, so the record never keeps the count of an
        // earlier model.
        uint32_t assemblies = 0;
        if (m_pKinetra != nullptr) Model().GetNumberOfAssemblies(assemblies);
        priv.dwAssemblyCount = assemblies;
        priv.nArmBrand = static_cast<int32_t>(m_dwArmBrand);
        priv.dwHomePositionState = m_dwHomePositionState;
        priv.dwBoardRecordWord = mb->mother.dwFeaturePackID;
        uint32_t summaryWord = 0;
        std::string summaryText;
        m_Monitoring.GetSummary(summaryWord, summaryText);
        priv.nSelectedSmartArm = static_cast<int32_t>(summaryWord);
        m_RecordTexts.Narrow(summaryText, 80, Bytes(priv.szSelectedSmartArm));
        m_RecordTexts.Narrow(SMARTModulesText(), 80, Bytes(priv.szSmartModules));

        position.btMotherBoardTemperatures[0] = mb->mother.byBaseTemperature;
        position.btMotherBoardTemperatures[1] = mb->mother.byExternalTemperature;
        for (uint32_t k = 0; k < 8; ++k) {
            // Slots past the connected boards are written as 0 rather than skipped, which clears
            // temperatures left from a board that is gone. A reader can't tell such a 0 from a
            // measured one.
            const sBoardInfo* encoder = k < m_Boards.encoderCount ? m_Boards.encoders[k] : nullptr;
            position.btEncoderTemperatures1[k] =
                encoder != nullptr ? encoder->encoder.byHousingTemperature : 0;
            position.btEncoderTemperatures2[k] =
                encoder != nullptr ? encoder->encoder.byEncoderTemperature : 0;
        }
        return true;
    });
}

// Joins one entry for each known slot. With 3 blocks to read in slot 0 and a present board without
// blocks in slot 3, the text is "Base: 3 blk, Wrist: Ready".
std::string COrx::SMARTModulesText()
{
    // An encoder board at bus address 1, 2, 4 or 6 reports the module of slot 0 to 3.
    std::array<bool, kSMARTBoardSlots> reported{};
    for (uint32_t k = 0; k < m_Boards.encoderCount; ++k) {
        const sBoardInfo* encoder = m_Boards.encoders[k];
        static constexpr std::array<uint8_t, 4> kAddresses{1, 2, 4, 6};
        // The position in the list is the slot: address 4 is found at index 2 and so marks "D/E".
        // Boards at other addresses are passed over, as are those with the lowest register bit
        // clear.
        const auto at = std::find(kAddresses.begin(), kAddresses.end(), encoder->byAddress);
        if (at != kAddresses.end() && (encoder->encoder.dwUserRegister & 1) != 0)
            reported[static_cast<std::size_t>(at - kAddresses.begin())] = true;
    }
    static constexpr const char* kSlotNames[] = {"Base", "B/C", "D/E", "Wrist"};
    std::string text;
    for (std::size_t slot = 0; slot < kSMARTBoardSlots; ++slot) {
        const sSMARTBoardEntry& board = m_SMART.Boards()[slot];
        // A slot is left out only if neither source knows it. One that an encoder board reports
        // but that has no present entry is listed, and without blocks to read it ends as "Not
        // found".
        if (!board.bPresent && !reported[slot]) continue;
        if (!text.empty()) text += ", ";
        // Only four slots have names; a later one is numbered, so slot 5 becomes "Module5".
        text += slot < 4 ? std::string(kSlotNames[slot])
                         : platform::Format("Module%ld", static_cast<int32_t>(slot));
        text += ": ";
        if (board.wNbBlocksToRead != 0)
            text += platform::Format("%u blk", board.wNbBlocksToRead);
        else
            text += board.bPresent ? "Ready" : "Not found";
    }
    return text.empty() ? "No SMART module detected" : text;
}

ResultCode COrx::GetAxesResetStatus(std::array<uint32_t, 8>& states)
{
    // Stays false if the status request fails, which also stops UpdateRemoteMousePosition until a
    // later request succeeds. On failure the caller's array is left untouched.
    m_bCommunicationOK = false;
    if (!m_pMotherboard->GetStatus()) return ORX_ERROR_UNKNOWN;
    states.fill(0);
    // A request: the motherboard's table, not the data cycle's copy.
    for (uint32_t k = 0; k < 8; ++k) states[k] = m_pMotherboard->IsEncoderReset(k) ? 1 : 0;
    m_bCommunicationOK = true;
    return 0;
}

bool COrx::BoostFrequency()
{
    // Every queued set is handed out at once, and the arm is asked again at once
    // after an answer that filled its frame (a backlog, such as a fresh
    // connection's): the loop waits only when the arm had no more to give.
    return m_pMotherboard->HoldsPositionSet() || m_pMotherboard->ArmMayHoldMoreEvents() ||
           ScannerHoldsMoreFrames(2);
}

std::chrono::microseconds COrx::GetSamplePeriod()
{
    // A scanner whose frames come faster than the arm's events sets the pace: each
    // of its stripes is combined and sent as it comes, not at the arm's next event.
    const std::chrono::microseconds events = m_pMotherboard->GetEventPeriod();
    CScanner* scanner = ScannerDriver();
    const std::chrono::microseconds frames = scanner != nullptr ? scanner->GetFramePeriod() : events;
    // A period of zero means that none is known. Events of 4000 µs with frames of 2500 µs give
    // 2500; frames of 0 give the events' 4000; events of 0 give the frames' period. Without a
    // scanner both values are equal and the events' period is returned.
    return frames.count() != 0 && (events.count() == 0 || frames < events) ? frames : events;
}

bool COrx::ScannerHoldsMoreFrames(uint32_t count)
{
    CScanner* scanner = ScannerDriver();
    // The comparison is strict: GetData's count of 1 needs at least two waiting frames,
    // BoostFrequency's count of 2 at least three.
    return scanner != nullptr && scanner->GetNbScannerFrames() > count;
}

ResultCode COrx::GetMoverStatistics(std::string& text)
{
    text.clear();
    m_pMotherboard->GetEventsQueueText(text);
    return 0;
}
