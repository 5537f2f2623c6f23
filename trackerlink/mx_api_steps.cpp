// cMXAPI: the receive thread and its initialisation state machine, the probe
// evaluation, the probe buttons and the measurement profiles.
#include <algorithm>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "platform/process/process_info.h"
#include "trackerlink/mx_api.h"

namespace {

// Pauses of the receive thread after a pass.
constexpr uint32_t kStepPauseMs = 10;
// Used when a step that may retry reports ORX_ERROR_NOT_READY; the same step then runs again.
constexpr uint32_t kNotReadyPauseMs = 2000;
constexpr uint32_t kReadyPauseMs = 1000;
// Set when a step fails. Packets that arrive during the pause are still read.
constexpr uint32_t kErrorPauseMs = 10000;

// Tested before the other bit, so a status of 0x880 counts as a reflector.
constexpr int32_t kStatusInfoReflector = 0x800;
constexpr int32_t kStatusInfoAskProbe = 0x80;

sMXCommandPacket SetSystemSettingsCommand(const std::array<int32_t, 9>& s)
{
    return MXCommand(MX_C_SetSystemSettings, {s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8]});
}

// The limits are inclusive and assume Celsius, mbar and relative humidity in percent, the units
// that InitSystem_Configure sets before it reads the environment. 20, 1013 and 50 pass in state 2;
// a pressure of 329.9 fails. NaN fails too, because its comparisons are false.
bool EnvironmentIsGood(int32_t state, const sMXEnvironment& environment)
{
    return state == 2 && environment.dTemperature >= -10.0 && environment.dTemperature <= 60.0 &&
           environment.dPressure >= 330.0 && environment.dPressure <= 1400.0 &&
           environment.dHumidity >= 0.0 && environment.dHumidity <= 100.0;
}

}  // namespace

void cMXAPI::SendOrRaise(const sMXCommandPacket& packet, std::string_view call)
{
    if (!SendPacket(packet.Bytes())) RaiseError("brc = %s", call);
}

// Sends one command and blocks until it is answered, so commands issued in a row run strictly one
// after the other. Any failure, including a non-zero answer status, raises an error and skips the
// rest of the caller's sequence; callers that must look at the status use SendOrRaise and
// WaitForAnswer instead.
void cMXAPI::Execute(const sMXCommandPacket& packet, std::string_view call, uint32_t waitMs)
{
    SendOrRaise(packet, call);
    const int32_t id = packet.CommandId();
    if (WaitForAnswer(id, waitMs) == 0) return;
    // The text names the condition that did not hold.
    if (waitMs == kDefaultWaitMs) RaiseError("WaitForAnswer(%s) == ORX_ERROR_SUCCESS", MXCommandName(id));
    RaiseError("WaitForAnswer(%s, %lu) == ORX_ERROR_SUCCESS", MXCommandName(id), waitMs);
}

// Each turn of the loop pauses while reading packets, checks for the end and then runs one step.
// Initialisation goes from INITIALIZING through WAITING, CONFIGURING and PROBE_CHANGED to READY.
// The result is 0 after a requested end and 1 when the connection was lost.
uint32_t cMXAPI::Run()
{
    uint32_t exitCode = 1;
    exitCode = KELT_GUARDED("cMXAPI::Run", exitCode, [&]() -> uint32_t {
        // From here on ReadsOnThisThread is true for this thread alone; others wait for the answer
        // event instead of reading the socket.
        m_dwReaderThread = platform::CurrentThreadId();
        {
            std::lock_guard lock(m_csCommand);
            // A command left pending by an earlier run would make the first SendPacket fail.
            m_bPending = false;
            m_lAnswerStatus = -1;
            m_AnswerEvent.Reset();
        }
        m_bExitRequested = false;
        SetStep(MX_STEP_INITIALIZING);
        uint32_t waitMs = kStepPauseMs;
        for (;;) {
            // The flag is tested before the pause, since the waits inside a step may already have
            // read the server's exit message, and again after it, since a packet read during the
            // pause may set it too.
            if (m_bExitRequested || WaitForActivity(waitMs) || m_bExitRequested) SetStep(MX_STEP_EXIT_THREAD);
            // Checked after the exit request and stronger than it: without a connection the stop
            // command of the exit step cannot be sent.
            if (!m_bConnected) {
                // The connection was dropped.
                SetStep(MX_STEP_ERROR);
                Post(MX_WU_StepMachineRan);
                return 1u;
            }
            // Runs one step; its result chooses the next step and the pause.
            auto advance = [&](ResultCode code, int32_t next, bool retries) {
                Post(MX_WU_StepMachineRan);
                if (code == 0) {
                    SetStep(next);
                    waitMs = kStepPauseMs;
                } else if (retries && code == ORX_ERROR_NOT_READY) {
                    waitMs = kNotReadyPauseMs;
                } else {
                    SetStep(MX_STEP_ERROR);
                    waitMs = kErrorPauseMs;
                }
            };
            switch (const int32_t step = m_lStep) {
                // No step leads out of this state except the exit. The loop goes on so that
                // packets are read and a stop is still noticed.
                case MX_STEP_ERROR:
                    break;
                case MX_STEP_READY:
                    Post(MX_WU_StepMachineRan);
                    // This is an upper limit: WaitForActivity also returns after each packet, so
                    // the step can run more often.
                    waitMs = kReadyPauseMs;
                    break;
                case MX_STEP_INITIALIZING:
                    advance(InitSystem_Clear(), MX_STEP_WAITING, false);
                    break;
                case MX_STEP_WAITING:
                    advance(InitSystem_CheckSystemStatus(), MX_STEP_CONFIGURING, true);
                    break;
                case MX_STEP_CONFIGURING:
                    advance(InitSystem_Configure(), MX_STEP_PROBE_CHANGED, true);
                    break;
                case MX_STEP_PROBE_CHANGED:
                    // A probe that cannot be evaluated ends the initialisation in MX_STEP_ERROR
                    // rather than repeating the step.
                    advance(OnProbeChanged(), MX_STEP_READY, false);
                    break;
                case MX_STEP_EXIT_THREAD:
                    // The server is told to stop measuring; no answer is awaited.
                    SendPacket(MXCommand(MX_C_StopMeasurement).Bytes());
                    // SendPacket has marked the command as pending, and no wait follows that would
                    // clear it.
                    EndPending();
                    return 0u;
                default:
                    RaiseError("Unknown step %ld", step);
            }
        }
    });
    // Once the thread ends, the link no longer runs (a new Init starts it again).
    m_bRunning = false;
    return exitCode;
}

ResultCode cMXAPI::InitSystem_Clear()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cMXAPI::InitSystem_Clear", result, [&]() -> ResultCode {
        // The stop is answered before the restore goes out, as Execute waits for each command.
        Execute(MXCommand(MX_C_StopMeasurement), "StopMeasurement()");
        Execute(MXCommand(MX_C_RestoreStartupConditions), "RestoreStartupConditions()");
        return 0;
    });
}

ResultCode cMXAPI::InitSystem_CheckSystemStatus()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cMXAPI::InitSystem_CheckSystemStatus", result, [&]() -> ResultCode {
        Execute(MXCommand(MX_C_GetSystemStatus), "GetSystemStatus()");
        // Execute returns after the answer handler has stored the status, so this copy is the
        // fresh one.
        const sMXSystemStatus status = GetSystemStatus();
        if (status.lLaserState == 3) {
            // Laser state 3 lets the start go on. Initialize is sent only if the tracker does not
            // already report initialisation state 5, and it has its own wait time.
            if (status.lInitializationState != 5)
                Execute(MXCommand(MX_C_Initialize), "Initialize()", kInitializeWaitMs);
            return 0;
        }
        SetStatusText(status.lLaserState == 2 ? "Laser is heating up, please wait"
                                              : "Laser is not ready, please wait");
        Post(MX_WU_StatusText);
        // Not a failure: Run stays in MX_STEP_WAITING and asks again after its pause.
        return ORX_ERROR_NOT_READY;
    });
}

ResultCode cMXAPI::InitSystem_Configure()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cMXAPI::InitSystem_Configure", result, [&]() -> ResultCode {
        // Read again because the environment check further down uses the lEnvironmentState of this
        // answer.
        Execute(MXCommand(MX_C_GetSystemStatus), "GetSystemStatus()");
        Execute(MXCommand(MX_C_GetTriggerBoardInfo), "GetTriggerBoardInfo()");
        if (GetTriggerBoardInfo()[0] == 0) {
            SetStatusText("There is no trigger board available");
            Post(MX_WU_StatusText);
            // This code is not the one that Run retries, so the missing board stops the
            // initialisation.
            return kMXBadEnvironment;
        }
        // The units must be set before GetEnvironmentParams, or the limits in EnvironmentIsGood
        // would be compared with values in other units.
        Execute(
            MXCommand(MX_C_SetUnits, {MX_LU_Millimeter, MX_AU_Degree, MX_TU_Celsius, MX_PU_Mbar, MX_HU_RH}),
            "SetUnits(MX_LU_Millimeter, MX_AU_Degree, MX_TU_Celsius, MX_PU_Mbar, MX_HU_RH)");
        Execute(MXCommand(MX_C_SetCoordinateSystemType, {MX_CS_RHR}), "SetCoordinateSystemType(MX_CS_RHR)");
        Execute(MXCommand(MX_C_SetLongSystemParameter, {MX_SP_ProbeConfig_Button, MX_PCB_4ButtonMode}),
                "SetLongSystemParameter(MX_SP_ProbeConfig_Button, MX_PCB_4ButtonMode)");
        Execute(MXCommand(MX_C_SetLongSystemParameter, {MX_SP_ProbeConfig_ButtonEvent, MX_PBE_EnableEvents}),
                "SetLongSystemParameter(MX_SP_ProbeConfig_ButtonEvent, MX_PBE_EnableEvents)");
        Execute(MXCommand(MX_C_GetEnvironmentParams), "GetEnvironmentParams()");
        Execute(MXCommand(MX_C_GetSystemSettings), "GetSystemSettings()");
        // Elements 0, 6, 7 and 8 go back as the tracker reported them; just 1 to 5 are replaced.
        std::array<int32_t, 9> settings = GetSystemSettings();
        // The sixth value shows real-time positions on the tracker (SetDisplayRTPos).
        settings[1] = 0;
        settings[2] = 0;
        settings[3] = 1;
        settings[4] = 1;
        settings[5] = 0;
        {
            // The stored copy follows the values about to be sent. The lock ends before Execute,
            // whose wait may need handlers that take m_csState.
            std::lock_guard lock(m_csState);
            m_GetSystemSettings = settings;
        }
        Execute(SetSystemSettingsCommand(settings), "SetSystemSettings(m_GetSystemSettings)");
        // If the state or one of the readings is out of range, all three values are replaced by
        // those from m_Settings, not just the bad one.
        if (!EnvironmentIsGood(GetSystemStatus().lEnvironmentState, GetEnvironment())) {
            SetStatusText("Bad environment data. Settings default values");
            Post(MX_WU_StatusText);
            Execute(
                MXCommand(MX_C_SetEnvironmentParams,
                          {m_Settings.dTemperature, m_Settings.dPressure, m_Settings.dHumidity}),
                "SetEnvironmentParams(m_Settings.dTemperature, m_Settings.dPressure, m_Settings.dHumidity)");
        }
        Execute(MXCommand(MX_C_SetStationaryModeParams, {1000, 0}), "SetStationaryModeParams(1000, false)");
        // The step can run again after a new start, and the answers append, so without this the
        // reflectors would be listed twice. The same holds for the tip adapters.
        ClearReflectors();
        Execute(MXCommand(MX_C_GetReflectors), "GetReflectors()");
        ClearTipAdapters();
        Execute(MXCommand(MX_C_GetTipAdapters), "GetTipAdapters()");
        Execute(MXCommand(MX_C_GetLongSystemParameter, {MX_SP_QuickReleaseStatus}),
                "GetLongSystemParameter(MX_SP_QuickReleaseStatus)");
        // LongSystemParameter returns the last answer whatever was asked, so it is read directly
        // after each query. The two relatch values below depend on the same order.
        if (LongSystemParameter() == 1) {
            SetStatusText("Quick release is open, please close it");
            Post(MX_WU_StatusText);
            return kMXBadEnvironment;
        }
        Execute(MXCommand(MX_C_GetLongSystemParameter, {MX_SP_RelatchFunctionAvailable}),
                "GetLongSystemParameter(MX_SP_RelatchFunctionAvailable)");
        m_bRelatchAvailable = LongSystemParameter() != 0;
        Execute(MXCommand(MX_C_GetLongSystemParameter, {MX_SP_RelatchFunctionActive}),
                "GetLongSystemParameter(MX_SP_RelatchFunctionActive)");
        m_bRelatchActive = LongSystemParameter() != 0;
        return 0;
    });
}

// Runs as the last step of the initialisation and also from OnSystemStatusChange, in the middle of
// a packet dispatch. It finds the probe kind, then brings the measurement profile in line with it.
ResultCode cMXAPI::OnProbeChanged()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cMXAPI::OnProbeChanged", result, [&]() -> ResultCode {
        Execute(MXCommand(MX_C_GetMeasurementStatusInfo), "GetMeasurementStatusInfo()", kStatusInfoWaitMs);
        int32_t statusInfo = 0;
        {
            std::lock_guard lock(m_csState);
            statusInfo = m_lMeasurementStatusInfo;
        }
        if (statusInfo & kStatusInfoReflector) {
            SetProbeKind(MX_PROBE_REFLECTOR);
            // The result is not used here. The switch below calls again for a reflector and
            // returns that code; if this call succeeded, the second one finds the profile
            // unchanged and sends nothing.
            SetMeasurementProfile(m_lCurrentProfile, true);
        } else if (statusInfo & kStatusInfoAskProbe) {
            {
                std::lock_guard lock(m_csState);
                // Emptied before the query, so the data of the previous probe does not survive an
                // answer that brings no new info.
                m_ProbeInfo = {};
            }
            // Execute is not used because it would raise on every non-zero status, and one of them
            // is an expected answer here.
            SendOrRaise(MXCommand(MX_C_GetMeasurementProbeInfo), "GetMeasurementProbeInfo()");
            const ResultCode code = WaitForAnswer(MX_C_GetMeasurementProbeInfo, kDefaultWaitMs);
            if (code == kMXAnswerStatusError) {
                int32_t status = 0;
                {
                    std::lock_guard lock(m_csCommand);
                    // Still the status of the probe query, since no other command has been sent in
                    // between.
                    status = m_lAnswerStatus;
                }
                // Status 75: no probe is mounted (the probe kind stays 0).
                if (status != kMXStatusNoProbe) RaiseError("GetMeasurementProbeInfo -> 0x%lx", status);
            } else if (code != 0) {
                RaiseError("WaitForAnswer(%s) == ORX_ERROR_SUCCESS",
                           MXCommandName(MX_C_GetMeasurementProbeInfo));
            }
        } else {
            SetProbeKind(MX_PROBE_NONE);
        }
        ResultCode code = 0;
        switch (GetProbeKind()) {
            case MX_PROBE_NONE:
                break;
            case MX_PROBE_REFLECTOR:
            case MX_PROBE_WAND:
            case MX_PROBE_MAST:
            case MX_PROBE_MAST_5:
                code = SetMeasurementProfile(m_lCurrentProfile, true);
                break;
            default:
                // An unknown kind is reported to the caller, yet the change is still counted
                // below.
                code = ORX_ERROR_UNSUPPORTED_VALUE;
                break;
        }
        // Counted after the profile has been handled, so a reader that sees the counter move does
        // not meet a change halfway through. An error raised above skips it.
        ++m_lProbeChangeCounter;
        return code;
    });
}

ResultCode cMXAPI::OnProbeButtonDown(int32_t button)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cMXAPI::OnProbeButtonDown", result, [&]() -> ResultCode {
        // Execute blocks until the command answer or a measurement result arrives, so the
        // measurement may be queued before this returns. The other buttons send nothing.
        if (button == 0) Execute(MXCommand(MX_C_StartMeasurement), "StartMeasurement()");
        return 0;
    });
}

// With fallback set, a profile that does not suit the current probe is replaced by the first
// allowed one, or by 0 if the probe allows none. Without it, such a profile is an error, so an
// explicit choice is not silently changed.
ResultCode cMXAPI::SetMeasurementProfile(int32_t profile, bool fallback)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cMXAPI::SetMeasurementProfile", result, [&]() -> ResultCode {
        const std::span<const int32_t> allowed = MXAllowedProfiles(GetProbeKind());
        if (std::find(allowed.begin(), allowed.end(), profile) == allowed.end()) {
            if (!fallback) RaiseError("Incompatible profile %ld", profile);
            profile = allowed.empty() ? 0 : allowed.front();
        }
        const int32_t current = m_lCurrentProfile;
        LogTrace("%s - Profile %ld -> %ld", "cMXAPI::SetMeasurementProfile", current, profile);
        // Nothing is sent for an unchanged profile, which makes repeated calls cheap.
        if (profile == current) return 0;
        if (profile < 0 || profile > kMXLastProfile) RaiseError("Unsupported profile");
        // If one of the commands fails, the error leaves before m_lCurrentProfile changes, so a
        // later call with the same profile sends the commands again.
        ApplyProfileCommands(profile);
        // The profile first: a reader that sees the counter move reads the new profile.
        m_lCurrentProfile = profile;
        ++m_lProfileChangeCounter;
        return 0;
    });
}

// Profiles 1, 3 and 5 measure stationary, while 2, 4, 6 and 7 measure continuously. 1 and 2 query
// the reflector, 3 and 4 require a tip, and 5 to 7 use the 6D modes without a tip. Profile 0 sends
// no command.
void cMXAPI::ApplyProfileCommands(int32_t profile)
{
    const auto setMode = [this](int32_t mode, std::string_view call) {
        Execute(MXCommand(MX_C_SetMeasurementMode, {mode}), call);
    };
    const auto internalTrigger = [this] {
        Execute(MXCommand(MX_C_SetTriggerSource, {MX_TS_Internal_Application}),
                "SetTriggerSource(MX_TS_Internal_Application)");
    };
    switch (profile) {
        case 1:
        case 2:
            // The answer updates m_lCurrentReflectorId and posts MX_WU_CurrentReflector, so
            // listeners learn which reflector the profile works with.
            Execute(MXCommand(MX_C_GetReflector), "GetReflector()");
            internalTrigger();
            if (profile == 1)
                setMode(MX_MM_Stationary, "SetMeasurementMode(MX_MM_Stationary)");
            else
                setMode(MX_MM_ContinuousTime, "SetMeasurementMode(MX_MM_ContinuousTime)");
            break;
        case 3:
        case 4:
            Execute(MXCommand(MX_C_SetLongSystemParameter, {MX_SP_ProbeConfig_Tip, MX_PCT_OnlyWithTip}),
                    "SetLongSystemParameter(MX_SP_ProbeConfig_Tip, MX_PCT_OnlyWithTip)");
            internalTrigger();
            if (profile == 3)
                setMode(MX_MM_Stationary, "SetMeasurementMode(MX_MM_Stationary)");
            else
                setMode(MX_MM_ContinuousTime, "SetMeasurementMode(MX_MM_ContinuousTime)");
            Execute(MXCommand(MX_C_GetTipAdapter), "GetTipAdapter()");
            break;
        case 5:
        case 6:
        case 7:
            // The answer refreshes m_ProbeInfo, so the stored probe data is current when the
            // profile takes effect.
            Execute(MXCommand(MX_C_GetMeasurementProbeInfo), "GetMeasurementProbeInfo()");
            Execute(MXCommand(MX_C_GetTipAdapter), "GetTipAdapter()");
            Execute(MXCommand(MX_C_SetLongSystemParameter, {MX_SP_ProbeConfig_Tip, MX_PCT_NoTipAllowed}),
                    "SetLongSystemParameter(MX_SP_ProbeConfig_Tip, MX_PCT_NoTipAllowed)");
            if (profile == 5) {
                internalTrigger();
                setMode(MX_MM_6DStationary, "SetMeasurementMode(MX_MM_6DStationary)");
            } else if (profile == 6) {
                internalTrigger();
                setMode(MX_MM_6DContinuousTime, "SetMeasurementMode(MX_MM_6DContinuousTime)");
            } else {
                // Unlike the others, profile 7 sets the mode first and the trigger source last, so
                // the trigger parameters are in place before the external source is selected.
                setMode(MX_MM_6DContinuousTime, "SetMeasurementMode(MX_MM_6DContinuousTime)");
                // Uses the board info stored by InitSystem_Configure; no new query is made here.
                if (GetTriggerBoardInfo()[0] != 0) {
                    Execute(MXCommand(MX_C_SetExternTriggerParams,
                                      {MX_CT_Negative, MX_TM_EventTrigger, MX_TSS_Low, 1}),
                            "SetExternTriggerParams(MX_CT_Negative, MX_TM_EventTrigger, MX_TSS_Low, 1)");
                }
                Execute(MXCommand(MX_C_SetTriggerSource, {MX_TS_External}),
                        "SetTriggerSource(MX_TS_External)");
            }
            break;
        default:
            break;
    }
}

// Changes one of the nine settings. They can only be sent together, so the current ones are read
// first and the other eight go back unchanged.
ResultCode cMXAPI::SetDisplayRTPos(bool on)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cMXAPI::SetDisplayRTPos", result, [&]() -> ResultCode {
        Execute(MXCommand(MX_C_GetSystemSettings), "GetSystemSettings()");
        std::array<int32_t, 9> settings{};
        {
            std::lock_guard lock(m_csState);
            // The change and the copy happen under one lock, so the array that is sent matches the
            // stored one. The command goes out after the lock is released, because its wait may
            // dispatch packets whose handlers take m_csState.
            m_GetSystemSettings[5] = on ? 1 : 0;
            settings = m_GetSystemSettings;
        }
        Execute(SetSystemSettingsCommand(settings), "SetSystemSettings(m_GetSystemSettings)");
        return 0;
    });
}
