// CQZx: the camera commands, the acquisition modes and the scanner's values.

#include <cstring>

#include "foundation/error_raising.h"
#include "foundation/translation/trans_engine.h"
#include "platform/text.h"
#include "scanners/qzx/qzx.h"
#include "scanners/qzx/qzx_show.h"
#include "scanners/settings/profile_qzx.h"
#include "scanners/settings/scanning_settings.h"

namespace {

constexpr uint32_t kModeWaitMs = 5000;
constexpr uint32_t kIdlePauseMs = 500;
constexpr uint32_t kLiveOperationMode = 3;
// Counted in UTF-16 units: after the 4-byte value, the last possible unit lies in bytes 64 and 65
// of the entry.
constexpr std::size_t kEntryNameChars = 31;

// A value list entry: the value, then its name in UTF-16 (at most 31 characters).
sScannerValueEntryBytes Entry(int32_t value, uint32_t textId)
{
    sScannerValueEntryBytes entry{};
    std::memcpy(entry.data(), &value, sizeof value);
    std::u16string name = platform::Utf8ToUtf16(GlobalTransEngine().GetString(textId));
    // The minimum keeps resize from lengthening a short name. Bytes behind the name stay zero from
    // the initialisation.
    name.resize(std::min(name.size(), kEntryNameChars));
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto unit = static_cast<uint16_t>(name[i]);
        // Each unit is stored low byte first whatever the host's byte order: "A" gives 0x41, then
        // 0x00.
        entry[4 + 2 * i] = static_cast<std::byte>(unit & 0xFF);
        entry[5 + 2 * i] = static_cast<std::byte>(unit >> 8);
    }
    return entry;
}

}  // namespace

// A requested start counts as started, so that StartMode, StopMode and StopCamera also act on a
// camera that has not yet confirmed its start.
bool CQZx::IsCameraStarting() const
{
    return m_bCameraStarted || m_bStartRequested;
}

// Shared path of the simple camera commands. The lock is held for the whole library call, and the
// preset ORX_ERROR_API is the result when the call's code is not 0. The method name is what tells
// the commands apart in the log, as __LINE__ is the same for all of them.
template <class Call>
ResultCode CQZx::Command(const char* method, const char* callName, Call call)
{
    std::lock_guard lock(m_csSettings);
    ResultCode result = ORX_ERROR_API;
    return RunGuarded(cGuardSite(method, __LINE__), result, [&]() -> ResultCode {
        const int32_t code = call();
        // Stored on success too, so the value belongs to the latest call and not to the latest
        // failure.
        m_lLastApiResult = code;
        if (code != 0) RaiseError("%s -> %ld", callName, code);
        return 0;
    });
}

ResultCode CQZx::SetExposureTime(uint32_t mode, float value)
{
    return Command("CQZx::SetExposureTime", "QZ_API_SetExposureTime",
                   [&] { return QZ_API_SetExposureTime(&m_CameraRecord, mode, value, 0, 0, 0); });
}

ResultCode CQZx::SetLaser(uint32_t mode, uint32_t value)
{
    return Command("CQZx::SetLaser", "QZ_API_SetLaser",
                   [&] { return QZ_API_SetLaser(&m_CameraRecord, mode, static_cast<float>(value)); });
}

ResultCode CQZx::SetSpotLaser(uint32_t mode, float value)
{
    return Command("CQZx::SetSpotLaser", "QZ_API_SetSpotLaser",
                   [&] { return QZ_API_SetSpotLaser(&m_CameraRecord, mode, value); });
}

ResultCode CQZx::SetOperationMode(uint32_t mode)
{
    return Command("CQZx::SetOperationMode", "QZ_API_SetOperationMode",
                   [&] { return QZ_API_SetOperationMode(&m_CameraRecord, static_cast<int32_t>(mode)); });
}

ResultCode CQZx::SetLedBrightnessControl(uint32_t mode, int32_t value)
{
    std::lock_guard lock(m_csSettings);
    ResultCode result = ORX_ERROR_BAD_ARGUMENT;
    return KELT_GUARDED("CQZx::SetLedBrightnessControl", result, [&]() -> ResultCode {
        LogTrace("SetLedBrightnessControl(%lu, %ld)...", mode, value);
        if (mode > 2) RaiseError("Invalid Mode");
        // Mode 0 takes 0 to 16, while modes 1 and 2 take -8 to 8.
        const bool inLimits = mode == 0 ? value >= 0 && value <= 16 : value >= -8 && value <= 8;
        if (!inLimits) RaiseError("iValue is outside the limits");
        // A negative value travels as its two's complement byte: -8 is sent as 248.
        const uint8_t command[3] = {4, static_cast<uint8_t>(mode), static_cast<uint8_t>(value)};
        uint32_t answer = 0;
        // A refused LED command is only logged and the method still returns 0. Unlike the other
        // commands, it leaves the last API result unchanged.
        if (const int32_t code = QZ_API_LedCommand(&m_CameraRecord, command, &answer); code != 0)
            LogError("QZ_API_LedCommand(%u, %u, %u) -> %ld", command[0], command[1], command[2], code);
        return 0;
    });
}

// Waits for the event that ReceiveStatus sets when the awaited message arrives. The caller must
// have reset the event and named the status before its library call. The event is a manual-reset
// one, so a message that comes before the wait begins is not lost.
ResultCode CQZx::WaitEndOfCommand(uint32_t timeoutMs)
{
    ResultCode result = ORX_ERROR_TIMEOUT;
    return KELT_GUARDED("CQZx::WaitEndOfCommand", result, [&]() -> ResultCode {
        // Zero means do not wait at all, and gives success without any confirmation.
        if (timeoutMs == 0) return 0;
        const uint32_t wait = m_hCommandDone.Wait(timeoutMs, m_Clock);
        if (wait != 0) RaiseError("WaitForSingleObject(%lu ms) -> %ld", timeoutMs, wait);
        return 0;
    });
}

// Does nothing if the camera is started or starting. Otherwise it asks for the start under the
// lock, then releases the lock and waits for the camera's message.
ResultCode CQZx::StartCamera(uint32_t timeoutMs)
{
    {
        std::lock_guard lock(m_csSettings);
        if (IsCameraStarting()) return 0;
        // The event and the awaited status are prepared before the library call, since the message
        // may arrive on another thread before that call returns. A signal left from an earlier
        // command would otherwise end the wait at once.
        m_hCommandDone.Reset();
        m_dwAwaitedStatus = kQZStatusStarted;
        // Both counters restart with the camera: the driver's own trigger numbers begin at 1
        // again, and ReceivePoints accepts low numbers after an earlier run with higher ones.
        m_dwFramesOffered = 0;
        m_lLastTriggerNumber = 0;
        ResultCode ignored = 0;
        KELT_GUARDED("CQZx::StartCamera", ignored, [&] {
            const int32_t code = QZ_API_StartCam(&m_CameraRecord);
            m_lLastApiResult = code;
            if (code != 0) RaiseError("QZ_API_StartCam -> %ld", code);
            // Started until the camera says otherwise: a mode change before its
            // status message must not start it a second time.
            m_bStartRequested = true;
        });
    }
    return WaitEndOfCommand(timeoutMs);
}

// Mirror of StartCamera. A failing library call is logged but not returned from the guarded block;
// with a timeout above 0 the caller learns of it through the wait that runs out.
ResultCode CQZx::StopCamera(uint32_t timeoutMs)
{
    {
        std::lock_guard lock(m_csSettings);
        if (!IsCameraStarting()) return 0;
        m_hCommandDone.Reset();
        m_dwAwaitedStatus = kQZStatusStopped;
        // Withdraws an unconfirmed start. m_bCameraStarted is left alone here and changes only
        // when ReceiveStatus gets the stop message.
        m_bStartRequested = false;
        ResultCode ignored = 0;
        KELT_GUARDED("CQZx::StopCamera", ignored, [&] {
            const int32_t code = QZ_API_StopCam(&m_CameraRecord);
            m_lLastApiResult = code;
            if (code != 0) RaiseError("QZ_API_StopCam -> %ld", code);
        });
    }
    // Waited for without the lock: the camera's messages and other commands go on.
    return WaitEndOfCommand(timeoutMs);
}

// Not guarded, so a missing profile raises through to the caller. The same holds for
// GetScannerFrameFrequency.
double CQZx::GetTriggerFrequency()
{
    const sQZFrequencies& f = Profile().TriggerGeneratorFrequencies;
    return IsWireless() ? f.iWireless : f.iWired;
}

double CQZx::GetScannerFrameFrequency()
{
    const sQZFrequencies& f = Profile().ScannerFrameFrequencies;
    return IsWireless() ? f.iWireless : f.iWired;
}

bool CQZx::IsWireless() const
{
    // An empty function object would throw when called, so a driver created without this option
    // counts as wired.
    return m_Options.isWireless && m_Options.isWireless();
}

// Stops whatever runs, then sets operation mode, line laser and spot laser in that order before
// the camera is started. A failing step ends the sequence, except in idle mode, where failures are
// only logged.
ResultCode CQZx::StartMode(uint32_t mode)
{
    static constexpr const char* kMethod = "CQZx::StartMode";
    ResultCode result = ORX_ERROR_UNKNOWN;
    qzx::cShowFailure show(*this, false, &CQZx::Show);
    return KELT_GUARDED(kMethod, result, sGuardPolicy{.show = &show}, [&]() -> ResultCode {
        LogTrace("%s...", kMethod);
        if (IsCameraStarting()) {
            // A camera that cannot be stopped ends the call here, before any setting is changed.
            if (const ResultCode code = StopMode(); code != 0)
                RaiseErrorCode(result, code, "StopMode -> 0x%lx (%s)", code, GetErrorText(code));
        }
        // Raises with the step's own code as the result, so the caller sees, for example,
        // ORX_ERROR_TIMEOUT from StartCamera and not the preset ORX_ERROR_UNKNOWN.
        const auto check = [&](ResultCode code, const char* what) {
            if (code != 0)
                RaiseErrorCode(result, code, "pOrxQzCam->%s -> 0x%lx (API=%ld)", what, code,
                               m_lLastApiResult.load());
        };
        // In contrast to check, a failed stop is only logged and the mode change goes on.
        const auto stopCamera = [&] {
            if (!IsCameraStarting()) return;
            if (const ResultCode code = StopCamera(kModeWaitMs); code != 0)
                LogError("pOrxQzCam->StopCamera -> 0x%lx (API=%ld)", code, m_lLastApiResult.load());
        };
        switch (mode) {
            case SCANNER_MODE_LIVE:
                stopCamera();
                check(SetOperationMode(kLiveOperationMode), "SetOperationMode");
                check(SetLaser(0, 0), "SetLaser");
                check(SetSpotLaser(0, 0), "SetSpotLaser");
                // A timeout of 0 returns without waiting for the camera's message;
                // m_bStartRequested marks the camera as starting in the meantime.
                check(StartCamera(0), "StartCamera");
                return 0;
            case SCANNER_MODE_PREVIEW:
            case SCANNER_MODE_CAPTURE:
            case SCANNER_MODE_AUTO_EXPOSURE: {
                // Frames, statistics and mover counters of the previous run are dropped while the
                // camera stands still, so that the new run does not combine old frames with new
                // ones.
                FlushMoverFrames();
                FlushScannerFrames();
                m_ReceptionStatistics.Reset();
                m_CombinationStatistics.Reset();
                m_dwLastMoverTimestamp = 0;
                m_dwLastMoverTriggerIndex = 0;
                m_dwMoverFrameCounter = 0;
                const int32_t scanMode = Profile().iScanMode;
                if (scanMode != 0 && scanMode != 1) RaiseError("Unsupported iScanMode value %ld", scanMode);
                // Scan mode 0 selects operation mode 1, and scan mode 1 selects 2. Other values
                // were refused above, before the camera is given any command.
                const uint32_t operationMode = scanMode == 0 ? 1 : 2;
                LogTrace("SetOperationMode(%lu)...", operationMode);
                check(SetOperationMode(operationMode), "SetOperationMode");
                // Only capture uses laser mode 2; preview and auto exposure use 1.
                check(SetLaser(mode == SCANNER_MODE_CAPTURE ? 2 : 1, 0), "SetLaser");
                check(SetSpotLaser(1, 0), "SetSpotLaser");
                LogTrace("StartCamera...");
                // Waits up to 5 seconds, so success here means that the camera has confirmed its
                // start.
                check(StartCamera(kModeWaitMs), "StartCamera");
                LogTrace("Camera waiting for trigger...");
                return 0;
            }
            case SCANNER_MODE_IDLE:
                stopCamera();
                if (const ResultCode code = SetLaser(1, 0); code != 0)
                    LogError("pOrxQzCam->SetLaser -> 0x%lx (API=%ld)", code, m_lLastApiResult.load());
                if (const ResultCode code = SetSpotLaser(1, 0); code != 0)
                    LogError("pOrxQzCam->SetSpotLaser -> 0x%lx (API=%ld)", code, m_lLastApiResult.load());
                // Blocks the calling thread for half a second, even if the laser commands failed.
                m_Clock.Sleep(kIdlePauseMs);
                return 0;
            default:
                // An unknown mode is refused only at this point, so a mode that was running has
                // already been stopped.
                RaiseError("Unexpected mode %lu", mode);
        }
    });
}

// Can be called with the camera already stopped: it then only closes the pass timer and logs the
// statistics. If the stop fails, the raise skips both.
ResultCode CQZx::StopMode()
{
    static constexpr const char* kMethod = "CQZx::StopMode";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        LogTrace("%s - m_bCameraStarted=%ld", kMethod, static_cast<int32_t>(m_bCameraStarted.load()));
        if (IsCameraStarting()) {
            LogTrace("StopCamera...");
            if (const ResultCode code = StopCamera(kModeWaitMs); code != 0)
                RaiseErrorCode(result, code, "pOrxQzCam->StopCamera -> 0x%lx (API=%ld)", code,
                               m_lLastApiResult.load());
        }
        m_ReceptionStatistics.m_Pass.Stop();
        LogDebug("%s", m_ReceptionStatistics.Text());
        LogDebug("%s", m_CombinationStatistics.Text());
        return 0;
    });
}

// Changes only the profile's scan mode; the camera gets it with the next StartMode for preview,
// capture or auto exposure. StopMode locks m_csSettings again further down on this same thread, so
// that lock has to be re-entrant.
ResultCode CQZx::SetCurrentMode(int32_t mode)
{
    std::lock_guard lock(m_csSettings);
    ResultCode result = ORX_ERROR_BAD_ARGUMENT;
    result = KELT_GUARDED("CQZx::SetCurrentMode", result, [&]() -> ResultCode {
        if (GetScannerMode() == SCANNER_MODE_CAPTURE) RaiseError("Mode can't be set if scanner is capturing");
        if (mode != 0 && mode != 1) RaiseError("Invalid mode %ld", mode);
        // Set after both checks, so a refused call leaves the scanner mode as it was.
        SetScannerMode(SCANNER_MODE_APPLYING_SETTINGS);
        if (m_bCameraStarted || m_bStartRequested) {
            if (const ResultCode code = StopMode(); code != 0)
                RaiseErrorCode(result, code, "Scanner capture can't be stopped");
        }
        Profile().iScanMode = mode;
        return 0;
    });
    // Placed behind the guard so that a failed StopMode does not leave the scanner in the applying
    // state.
    if (GetScannerMode() == SCANNER_MODE_APPLYING_SETTINGS) SetScannerMode(SCANNER_MODE_NONE);
    return result;
}

// The lists are offered only while the worker runs.
ResultCode CQZx::ListWhileRunning(const char* method, std::vector<sScannerValueEntryBytes>& entries,
                                  std::initializer_list<std::pair<int32_t, uint32_t>> items)
{
    // Cleared before the status check, so a failed call leaves an empty list and no old entries.
    entries.clear();
    ResultCode result = ORX_ERROR_NOT_CONNECTED;
    return RunGuarded(cGuardSite(method, __LINE__), result, [&]() -> ResultCode {
        const uint32_t status = GetStatus();
        // The initialising status is accepted as well, but waiting for the camera and setting it
        // up are not.
        if (status != QZX_STATUS_RUNNING && status != QZX_STATUS_INITIALISING)
            RaiseError("%s can't be called if thread is not running", method);
        for (const auto& [value, textId] : items) entries.push_back(Entry(value, textId));
        return 0;
    });
}

ResultCode CQZx::GetAvailableModes(std::vector<sScannerValueEntryBytes>& entries)
{
    return ListWhileRunning("CQZx::GetAvailableModes", entries, {{0, 10181}});
}

ResultCode CQZx::GetAvailableModeParameters(std::vector<sScannerValueEntryBytes>& entries)
{
    return ListWhileRunning("CQZx::GetAvailableModeParameters", entries, {{0, 10116}, {1, 10176}});
}

ResultCode CQZx::GetCurrentMode(int32_t& mode)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("CQZx::GetCurrentMode", result, [&]() -> ResultCode {
        mode = Profile().iScanMode;
        return 0;
    });
}

// Needs no profile or camera, as both values are fixed: parameter 0 gives 1024.0 and parameter 1
// gives 30.0, each stored as the eight raw bytes of a double. The value is not written when the
// arguments are refused.
ResultCode CQZx::GetModeParameter(int32_t mode, int32_t parameter, std::array<std::byte, 8>& value)
{
    ResultCode result = ORX_ERROR_BAD_ARGUMENT;
    return KELT_GUARDED("CQZx::GetModeParameter", result, [&]() -> ResultCode {
        if (mode != 0 || (parameter != 0 && parameter != 1)) RaiseError("Invalid parameter");
        const double number = parameter == 0 ? 1024.0 : 30.0;
        std::memcpy(value.data(), &number, sizeof number);
        return 0;
    });
}

// An empty list with success is how the missing feature is reported here, whereas reading or
// setting a sensitivity fails with ORX_ERROR_NOT_SUPPORTED_BY_PROBE.
ResultCode CQZx::GetAvailableSensitivities(std::vector<sScannerValueEntryBytes>& entries)
{
    entries.clear();
    return 0;
}

ResultCode CQZx::GetCurrentSensitivity(int32_t& sensitivity)
{
    // The output is set to 0 although the call then fails, so the caller never reads an
    // uninitialised value.
    sensitivity = 0;
    ResultCode result = ORX_ERROR_NOT_SUPPORTED_BY_PROBE;
    return KELT_GUARDED("CQZx::GetCurrentSensitivity", result,
                        [&]() -> ResultCode { RaiseError("Sensitivity is not supported by scanner"); });
}

ResultCode CQZx::GetAvailableFilterTypes(std::vector<sScannerValueEntryBytes>& entries)
{
    entries.clear();
    return 0;
}

// Fails without writing to the output, unlike GetCurrentSensitivity.
ResultCode CQZx::GetCurrentFilterValue(int32_t, int32_t&)
{
    ResultCode result = ORX_ERROR_NOT_SUPPORTED_BY_PROBE;
    return KELT_GUARDED("CQZx::GetCurrentFilterValue", result,
                        [&]() -> ResultCode { RaiseError("Feature is not supported by scanner"); });
}

ResultCode CQZx::GetAvailableKeyStoneModes(std::vector<sScannerValueEntryBytes>& entries)
{
    // Does not go through ListWhileRunning, so the single entry is available whatever the worker's
    // status.
    entries = {Entry(1, 10180)};
    return 0;
}

// Read from the profile and not from the camera. Without a profile the call fails and the output
// keeps its old value; GetSensorHeight works the same way.
ResultCode CQZx::GetSensorWidth(int32_t& pixels)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("CQZx::GetSensorWidth", result, [&]() -> ResultCode {
        pixels = static_cast<int32_t>(Profile().SensorSize.dwWidth);
        return 0;
    });
}

ResultCode CQZx::GetSensorHeight(int32_t& pixels)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("CQZx::GetSensorHeight", result, [&]() -> ResultCode {
        pixels = static_cast<int32_t>(Profile().SensorSize.dwHeight);
        return 0;
    });
}

ResultCode CQZx::GetLaserColor(uint32_t& colour)
{
    // Red sits in the lowest byte, so the value is 0x003741EF.
    colour = 239u | (65u << 8) | (55u << 16);  // RGB(239, 65, 55)
    return 0;
}

ResultCode CQZx::SetCurrentSensitivity(int32_t)
{
    ResultCode result = ORX_ERROR_NOT_SUPPORTED_BY_PROBE;
    return KELT_GUARDED("CQZx::SetCurrentSensitivity", result,
                        [&]() -> ResultCode { RaiseError("Feature is not supported by scanner"); });
}

// Takes the settings lock before it refuses, so it can wait for a running camera command although
// it changes nothing.
ResultCode CQZx::SetCurrentFilterValue(int32_t, int32_t)
{
    std::lock_guard lock(m_csSettings);
    ResultCode result = ORX_ERROR_NOT_SUPPORTED_BY_PROBE;
    return KELT_GUARDED("CQZx::SetCurrentFilterValue", result,
                        [&]() -> ResultCode { RaiseError("Feature is not supported by scanner"); });
}
