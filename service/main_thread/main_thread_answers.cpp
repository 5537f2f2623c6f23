// The answers that carry a data block, the head light, video capture and the
// text of the connection step.
#include <algorithm>
#include <cstring>

#include "arm/mover/orx_types.h"
#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/settings/settings_record.h"
#include "foundation/translation/trans_engine.h"
#include "monitoring/engine/smart_services.h"
#include "movers/calibration_profile_record.h"
#include "references/reference_holder_access.h"
#include "service/main_thread/main_thread.h"

using namespace Halvik::KeltService::APIServer;

namespace {

// VideoCapture_Start pushes the first indicator with the value 1, and VideoCapture_Stop pushes the
// second with the measured seconds, so one period of use gives one of each.
constexpr uint32_t kIndicatorCameraUseStarted = 80200;
constexpr uint32_t kIndicatorCameraUseSeconds = 80100;

// The head light and video capture share this model test, so a model added here is let through to
// both.
bool IsKX7OrSpindrel(int32_t model)
{
    return model == ARM_MODEL_KX7 || model == ARM_MODEL_SPINDREL;
}

// A wide calibration profile record as the mover handed it out, whole: a shorter
// entry is padded with zeros, a longer one cut to the record's size.
void AppendProfileRecord(std::vector<uint8_t>& out, const std::string& record)
{
    // The old end of the buffer is where this record begins. As each call adds exactly one record
    // size, record i lies at i * sizeof(sCalibrationProfileW) and a reader can step through the
    // payload without separators.
    const std::size_t start = out.size();
    // Growing comes before out.data() is taken, because resize may move the buffer. The zeros it
    // adds are the padding that a short entry keeps.
    out.resize(start + sizeof(sCalibrationProfileW), 0);
    std::memcpy(out.data() + start, record.data(), std::min(record.size(), sizeof(sCalibrationProfileW)));
}

// Copies the records as they lie in memory, so T must be trivially copyable and its layout is what
// the client receives. Three records give 3 * sizeof(T) bytes.
template <class T>
std::vector<uint8_t> ListBytes(const std::vector<T>& records)
{
    std::vector<uint8_t> bytes(records.size() * sizeof(T));
    // An empty vector may hand out a null data pointer, which memcpy must not get even for zero
    // bytes. An empty list therefore becomes an empty payload.
    if (!bytes.empty()) std::memcpy(bytes.data(), records.data(), bytes.size());
    return bytes;
}

}  // namespace

ResultCode cMainThread::GetAndSendAvailableProbesToClient(const sClientRequest& request)
{
    static constexpr const char* kMethod = "cMainThread::GetAndSendAvailableProbesToClient";
    // The value for failures that bring no code of their own: RaiseError leaves it as it is, while
    // RaiseErrorCode is handed `result` together with the code to report. The other guarded
    // methods below work the same way.
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        const sMoverRef mover = TakeMover();
        // IsConnected also covers the case of no mover at all. The held copy keeps the object
        // alive but not its connection, which the main loop may close right after this test.
        if (!mover.IsConnected()) RaiseError("m_pPCMM not initialized");
        uint32_t count = 0;
        std::vector<uint8_t> payload;
        ResultCode code = 0;
        // The wide and the ANSI record are different types, so the request's character set decides
        // the layout of the whole payload, not only of its texts.
        if (request.bUnicodeCharset) {
            std::vector<sProbeInfo> probes;
            code = mover->GetAvailableProbesW(count, probes);
            payload = ListBytes(probes);
        } else {
            std::vector<sProbeInfoA> probes;
            code = mover->GetAvailableProbesA(count, probes);
            payload = ListBytes(probes);
        }
        // Raised before a chunk exists, so a failed query has sent the client no part of a list.
        if (code != 0)
            RaiseErrorCode(result, code, "mover->GetAvailableProbes -> 0x%lx (%s)", code, GetErrorText(code));
        // The chunk carries the request id and the success result beside the payload, which lets
        // the client match the answer to its request. `count` is not sent; the number of records
        // follows from the payload's size.
        cChunk chunk;
        if (!chunk.MakeChunk(KELTCI_RESULT, payload.data(), static_cast<uint32_t>(payload.size()),
                             request.lRequestId, CLIENT_RESULT_SUCCESS))
            RaiseError("chunk.MakeChunk(KELTCI_RESULT) -> FALSE");
        // SendToClient raises when the delivery fails, so the 0 below is reached only after the
        // chunk was sent.
        SendToClient(request, chunk);
        return 0;
    });
}

ResultCode cMainThread::GetAndSendAvailableArmCalibrationProfilesToClient(const sClientRequest& request)
{
    static constexpr const char* kMethod = "cMainThread::GetAndSendAvailableArmCalibrationProfilesToClient";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        const sMoverRef mover = TakeMover();
        if (!mover.IsConnected()) RaiseError("m_pPCMM not initialized");
        // Profiles exist here as wide records only. An ANSI request ends with ORX_ERROR_UNKNOWN
        // before the mover is asked for anything.
        if (!request.bUnicodeCharset) RaiseError("ansi not supported");
        uint32_t count = 0;
        std::vector<std::string> profiles;
        if (const ResultCode code = mover->GetAvailableProfilesW(count, profiles); code != 0)
            RaiseErrorCode(result, code, "mover->GetAvailableArmCalibrationProfiles -> 0x%lx (%s)", code,
                           GetErrorText(code));
        std::vector<uint8_t> payload;
        // Keeps the mover's order and brings every entry to the same size, so n profiles give n *
        // sizeof(sCalibrationProfileW) bytes.
        for (const std::string& record : profiles) AppendProfileRecord(payload, record);
        cChunk chunk;
        if (!chunk.MakeChunk(KELTCI_RESULT, payload.data(), static_cast<uint32_t>(payload.size()),
                             request.lRequestId, CLIENT_RESULT_SUCCESS))
            RaiseError("chunk.GenerateChunk(KELTCI_RESULT) -> FALSE");
        SendToClient(request, chunk);
        return 0;
    });
}

ResultCode cMainThread::GetAndSendReferencesToClient(const sClientRequest& request)
{
    static constexpr const char* kMethod = "cMainThread::GetAndSendReferencesToClient";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        const sMoverRef mover = TakeMover();
        if (!mover.IsConnected()) RaiseError("m_pPCMM not initialized");
        // The holder is a shared pointer of its own, so it stays valid through the export below.
        const std::shared_ptr<IReferenceHolder> holder = mover->GetReferenceHolder();
        if (holder == nullptr)
            RaiseErrorCode(result, ORX_ERROR_UNKNOWN, "mover->GetReferenceHolder -> 0x%lx",
                           ORX_ERROR_UNKNOWN);
        std::string text;
        if (const ResultCode code = holder->ExportVarsBlock(&text); code != 0)
            RaiseErrorCode(result, code, "pRefH->ExportVarsBlock -> 0x%lx", code);
        cChunk chunk;
        // The size is that of the text without its terminating zero, so the receiver has to go by
        // the chunk's size to find the end.
        if (!chunk.MakeChunk(KELTCI_RESULT, text.data(), static_cast<uint32_t>(text.size()),
                             request.lRequestId, CLIENT_RESULT_SUCCESS))
            RaiseError("chunk.MakeChunk(KELTCI_RESULT) -> FALSE");
        SendToClient(request, chunk);
        return 0;
    });
}

ResultCode cMainThread::GetAndSendSpecsToClient(const sClientRequest& request, uint32_t selector,
                                                uint32_t option)
{
    static constexpr const char* kMethod = "cMainThread::GetAndSendSpecsToClient";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        const sMoverRef mover = TakeMover();
        // Asks only that a mover exists, not that it is connected, unlike the probe, profile and
        // reference answers above.
        if (!mover) RaiseError("m_pPCMM not initialized");
        std::vector<std::byte> blob;
        // Starts as the requested selector and goes through GetSpecs. The chunk below is labelled
        // with this variable, not with `selector`, so it has to be set before the call.
        uint32_t kind = selector;
        if (const ResultCode code = mover->GetSpecs(selector, blob, kind, option); code != 0)
            RaiseErrorCode(result, code, "CPCMM::GetSpecs -> 0x%lX (%s)", code, GetErrorText(code));
        cChunk chunk;
        // The kind and the option take the two places that hold the request id and the result in a
        // KELTCI_RESULT chunk. This answer therefore carries no request id, and the client has to
        // recognise it by kind and option.
        if (!chunk.MakeChunk(KELTCI_SPECS, blob.data(), static_cast<uint32_t>(blob.size()),
                             static_cast<int32_t>(kind), static_cast<int32_t>(option)))
            RaiseError("KELTCI_SPECS chunk error");
        SendToClient(request, chunk);
        return 0;
    });
}

// Works from the settings alone, so it also answers while there is no mover.
ResultCode cMainThread::GetAndSendSettingsToClient(const sClientRequest& request)
{
    static constexpr const char* kMethod = "cMainThread::GetAndSendSettingsToClient";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        // Owned by the unique_ptr, so the record is freed on the raising paths too. It must live
        // until MakeChunk has read it.
        auto record = std::make_unique<sSettingsRecord>();
        if (!m_Services.settings.FillRecord(record.get())) RaiseError("KELTCI_PRIV_SETTINGS chunk error");
        cChunk chunk;
        if (!chunk.MakeChunk(KELTCI_PRIV_SETTINGS, record.get(), sizeof(sSettingsRecord)))
            RaiseError("KELTCI_PRIV_SETTINGS chunk error");
        SendToClient(request, chunk);
        return 0;
    });
}

ResultCode cMainThread::GetAndSendCameraSpecsToClient(const sClientRequest& request)
{
    static constexpr const char* kMethod = "cMainThread::GetAndSendCameraSpecsToClient";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        const sMoverRef mover = TakeMover();
        // Without a mover, Operations gives the default operations instead of a null, so the calls
        // below need no test of their own.
        IMoverOperations& operations = Operations(mover);
        // This and the next failure are returned as plain codes instead of being raised, so
        // neither brings an error text.
        if (!operations.HasCamera()) return ORX_ERROR_UNKNOWN;
        std::array<std::byte, kCameraSpecsSize> specs{};
        if (const ResultCode code = operations.GetCameraSpecs(specs); code != 0) return code;
        cChunk chunk;
        chunk.MakeChunk(KELTCI_CAMERA_SPECS, specs.data(), static_cast<uint32_t>(specs.size()));
        SendToClient(request, chunk);
        return 0;
    });
}

ResultCode cMainThread::HeadLight_OnOff(bool on)
{
    static constexpr const char* kMethod = "cMainThread::HeadLight_OnOff";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        const sMoverRef mover = TakeMover();
        if (!mover) RaiseErrorCode(result, ORX_ERROR_NOT_CONNECTED, "Please connect to arm first");
        // The tests run from general to specific: a mover, the configured type, the model, then
        // the light itself. The client gets the reason of the first that fails, and the arm is
        // switched only when all have passed. The type comes from the settings, the model and the
        // light from the mover held here.
        if (!IsCurrentArmType(ConfiguredMoverType()))
            RaiseErrorCode(result, ORX_ERROR_NOT_SUPPORTED_BY_ARM, "Only supported by Orx arms");
        IMoverOperations& operations = Operations(mover);
        if (!IsKX7OrSpindrel(operations.GetArmModel()))
            RaiseErrorCode(result, ORX_ERROR_NOT_SUPPORTED_BY_ARM, "Only supported by KX7/Spindrel arm");
        if (!operations.HasHeadLight())
            RaiseErrorCode(result, ORX_ERROR_NOT_SUPPORTED_BY_ARM, "Arm has no head light");
        if (const ResultCode code = operations.PowerOnOffHeadLight(on); code != 0)
            RaiseErrorCode(result, code, "Cannot control head light power");
        return 0;
    });
}

ResultCode cMainThread::VideoCapture_Start()
{
    static constexpr const char* kMethod = "cMainThread::VideoCapture_Start";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        const sMoverRef mover = TakeMover();
        if (!mover) RaiseErrorCode(result, ORX_ERROR_NOT_CONNECTED, "Please connect to arm first");
        IMoverOperations& operations = Operations(mover);
        // Stricter than the head light: the configured type must be exactly MOVER_ORX_USB, so a
        // KX7 on another kind of connection is refused here although its head light can be
        // switched.
        if (ConfiguredMoverType() != MOVER_ORX_USB || !IsKX7OrSpindrel(operations.GetArmModel()))
            RaiseErrorCode(result, ORX_ERROR_NOT_SUPPORTED_BY_ARM,
                           "Only supported by KX7/Spindrel arms using an USB connection");
        if (!operations.HasCamera())
            RaiseErrorCode(result, ORX_ERROR_NOT_SUPPORTED_BY_ARM, "Arm has no USB camera");
        // Without a capture service the start fails with ORX_ERROR_NOT_IMPLEMENTED, before any use
        // is counted.
        const ResultCode code = m_Services.pVideoCapture != nullptr ? m_Services.pVideoCapture->Init()
                                                                    : ORX_ERROR_NOT_IMPLEMENTED;
        if (code != 0) RaiseErrorCode(result, code, "Cannot create video capture widget thread");
        // A repeated start calls Init again but leaves the running measurement alone. With starts
        // at 0 s and 20 s and a stop at 50 s, one start is counted and 50 seconds are reported.
        if (!m_bCameraUseRunning) {
            m_CameraUse.Start();
            m_bCameraUseRunning = true;
            if (m_Services.pSMART != nullptr)
                m_Services.pSMART->PushIndicator(kIndicatorCameraUseStarted, 1, 1, kNoParameter,
                                                 kNoParameter);
        }
        return 0;
    });
}

// Needs no mover, so capture can still be stopped after the arm has gone. Without a capture
// service there is nothing to close and the call succeeds.
ResultCode cMainThread::VideoCapture_Stop()
{
    static constexpr const char* kMethod = "cMainThread::VideoCapture_Stop";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        if (m_Services.pVideoCapture != nullptr) {
            // A failed close raises before the measurement is ended, so the time keeps running and
            // a later successful stop reports the whole span.
            if (const ResultCode code = m_Services.pVideoCapture->Close(); code != 0)
                RaiseErrorCode(result, code, "Cannot stop video capture widget thread");
        }
        // A stop without a counted start, or a second stop, reports no seconds.
        if (m_bCameraUseRunning) {
            m_bCameraUseRunning = false;
            const double seconds = m_CameraUse.GetElapsedSeconds(false);
            if (m_Services.pSMART != nullptr)
                m_Services.pSMART->PushIndicator(kIndicatorCameraUseSeconds, seconds, 1, kNoParameter,
                                                 kNoParameter);
            m_CameraUse.Reset();
        }
        return 0;
    });
}

// Answers with plain codes, outside the guard used above. The request bytes are handed on unread,
// so checking them is up to CaptureFrame.
ResultCode cMainThread::VideoCapture_CaptureFrame(int32_t clientId, std::span<const uint8_t> request)
{
    if (m_Services.pVideoCapture == nullptr || !m_Services.pVideoCapture->IsRunning())
        return ORX_ERROR_NOT_INITIALIZED;
    return m_Services.pVideoCapture->CaptureFrame(clientId, request);
}

ResultCode cMainThread::VideoCapture_Subscribe(const sClientRequest& request)
{
    // Frames can be subscribed to only while capture runs, so VideoCapture_Start has to come
    // first.
    if (m_Services.pVideoCapture == nullptr || !m_Services.pVideoCapture->IsRunning())
        return ORX_ERROR_NOT_INITIALIZED;
    // A missing API server gives the same code as a capture that is not running, but only this one
    // reaches the log line below.
    const ResultCode code = m_pAPIServer != nullptr
                                ? m_pAPIServer->VideoFrameSuscribeOnOff(request.lClientId, true)
                                : ORX_ERROR_NOT_INITIALIZED;
    if (code != 0) LogError("VideoFrameSuscribeOnOff -> 0x%lx (%s)", code, GetErrorText(code));
    return code;
}

ResultCode cMainThread::VideoCapture_Unsubscribe(const sClientRequest& request)
{
    // Once capture has stopped, the call is refused here and the API server is not told, so the
    // client's subscription is left as it was.
    if (m_Services.pVideoCapture == nullptr || !m_Services.pVideoCapture->IsRunning())
        return ORX_ERROR_NOT_INITIALIZED;
    const ResultCode code = m_pAPIServer != nullptr
                                ? m_pAPIServer->VideoFrameSuscribeOnOff(request.lClientId, false)
                                : ORX_ERROR_NOT_INITIALIZED;
    if (code != 0) LogError("VideoFrameSuscribeOnOff -> 0x%lx (%s)", code, GetErrorText(code));
    return code;
}

std::string cMainThread::GetConnectionStateText()
{
    const cTransEngine& trans = GlobalTransEngine();
    // The step is atomic and read once, so the text fits one moment of the loop, which may already
    // have moved on when the caller shows it.
    switch (m_lStep) {
        case STEP_ACQUIRE:
        case STEP_SEND:
            return trans.GetString(30010);
        case STEP_MAINTENANCE:
            return trans.GetString(30106);
        case STEP_IDLE:
            // Idle has a text of its own only while the service is paused; idle for another reason
            // shows "?". isPaused is called without a test, so it must never be set to an empty
            // function.
            return m_Services.isPaused() ? trans.GetString(30012) : "?";
        // Creating, connecting, disconnecting and deleting share one text, as would a step added
        // later without a case here.
        default:
            return trans.GetString(30009);
    }
}
