// Request execution: the table lookup, the pending list, the answers, the client
// events, and the handler of every request of the table.
#include <cstring>
#include <mutex>

#include "api/client_types.h"
#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/settings/settings_record.h"
#include "monitoring/engine/smart_services.h"
#include "movers/control_panel.h"
#include "platform/format.h"
#include "platform/text.h"
#include "references/reference_request.h"
#include "service/main_thread/client_result.h"
#include "service/main_thread/main_thread.h"
#include "service/main_thread/request_table.h"

using namespace Halvik::KeltService::APIServer;

namespace {

// The same name marks the guarded block, the refusal sink and the trace line of ExecuteRequestNow.
constexpr const char* kExecuteNow = "cMainThread::ExecuteRequestNow";
// HandlePlaySound reads only the first 24 of these 84 bytes (the last value is four bytes at
// offset 20), but the whole length must still match.
constexpr uint32_t kPlaySoundSize = 84;
constexpr uint32_t kScriptRequestSize = 280;
constexpr uint32_t kForcedProbeSize = 72;
constexpr uint32_t kCaptureFrameSize = 260;
constexpr uint32_t kScanningProfileSize = 202;
constexpr uint32_t kMaskAll = 0xFFFFFFFF;

uint32_t PayloadSize(const cMainThread::sClientRequest& request)
{
    return static_cast<uint32_t>(request.Payload.size());
}

// The match must be exact: a longer payload is refused as well as a shorter one. Handlers call
// this before ReadAt, which relies on it. The raise leaves the handler at once, so nothing after a
// failed check runs.
void CheckSize(const cMainThread::sClientRequest& request, uint32_t expected)
{
    if (PayloadSize(request) != expected)
        RaiseError("Invalid data size %lu instead %lu", PayloadSize(request), expected);
}

// Copies the bytes out because an offset need not be aligned for T: HandleReference reads eight
// bytes at offset 4. There is no bounds check here, so the caller must make sure that offset +
// sizeof(T) does not exceed the size of the vector.
template <class T>
T ReadAt(const std::vector<uint8_t>& bytes, std::size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// This is a view, not a copy. It holds only while the request lives and its payload is not
// resized.
std::span<const std::byte> AsBytes(const std::vector<uint8_t>& bytes)
{
    return std::as_bytes(std::span<const uint8_t>(bytes));
}

// Takes a truth value, not a ResultCode. Since 0 is the good ResultCode, callers pass code == 0;
// passing the code itself would turn success into failure. The cause of a failure is lost here,
// whereas MapResultToClientCode keeps a distinction for the client.
int32_t SuccessOrFailure(bool ok)
{
    return ok ? CLIENT_RESULT_SUCCESS : CLIENT_RESULT_FAILURE;
}

// The refusals of one request by one method are of one kind; those of every id the
// table does not know are of one kind too, so that no id makes a kind of its own.
int64_t RefusedRequest(int32_t requestId)
{
    if (FindRequestDescriptor(requestId) == nullptr) return cRefusalLog::cSink::kUnknownRequest;
    return requestId;
}

}  // namespace

// Either runs a request at once or puts it on the pending list, as its table row says. Ownership
// leaves the caller only when the request is queued, and the caller's pointer is then empty. After
// immediate execution or a refusal the caller still owns the request.
void cMainThread::Execute(std::unique_ptr<sClientRequest>& request)
{
    // Without a request there is no client id to answer to, so nothing is sent.
    if (!request) return;
    static constexpr const char* kExecute = "cMainThread::Execute";
    int32_t code = CLIENT_RESULT_FAILURE;
    bool handled = false;
    // The ids are read before the guarded block, because the block may move the request into the
    // pending list.
    cRefusalLog::cSink refusals(m_Refusals, request->lClientId, kExecute, RefusedRequest(request->lRequestId));
    handled = KELT_GUARDED(kExecute, handled, sGuardPolicy{.log = &refusals}, [&] {
        const sRequestDescriptor* descriptor = FindRequestDescriptor(request->lRequestId);
        if (descriptor == nullptr)
            RaiseError("Request %lu not supported", static_cast<unsigned long>(request->lRequestId));
        // Refuses early, before the request takes a place in the list. ExecuteRequestNow tests the
        // connection again, since it can be lost while a request waits.
        if (descriptor->bNeedsConnection != 0 && !TakeMover().IsConnected()) {
            code = CLIENT_RESULT_NOT_CONNECTED;
            RaiseError("Machine must be connected to execute this request");
        }
        if (descriptor->bExecuteNow != 0) {
            // The returned bool is dropped on purpose: ExecuteRequestNow has already dealt with
            // the answer. Passing on its false would make the last line of Execute send a second
            // one.
            ExecuteRequestNow(*request);
            return true;
        }
        LogTrace("Request enqueued...");
        // Guards the pending list only. The lock is held until the lambda returns, so it covers
        // the insertion and nothing slower.
        std::lock_guard lock(m_csRequests);
        m_PendingRequests.push_back(std::move(request));
        return true;
    });
    // Moving the request is the last step before true is returned, so a request that was not
    // handled is still here to be dereferenced. The code is plain failure unless the connection
    // test changed it.
    if (!handled) SendResultToClient(*request, code);
}

// Sets the sound event mask anew when a client comes or goes; other events leave it alone. On a
// connection only the type of the new client counts. On a disconnection all bits are set only if
// the server exists, no client of the two quiet types is left and at least one other client
// remains.
void cMainThread::OnEvent(const sClientEvent& event)
{
    bool quiet = false;
    if (event.lEventId == CLIENT_EVENT_CONNECTED)
        quiet = event.lClientType == CLIENT_TYPE_INTERNAL || event.lClientType == CLIENT_TYPE_QUENBREL;
    else if (event.lEventId == CLIENT_EVENT_DISCONNECTED)
        quiet = m_pAPIServer == nullptr || m_pAPIServer->IsClientTypeConnected(CLIENT_TYPE_QUENBREL) ||
                m_pAPIServer->IsClientTypeConnected(CLIENT_TYPE_INTERNAL) ||
                m_pAPIServer->GetNbConnectedClients(false) == 0;
    else
        return;
    // Taken only after the server has been asked about its clients, so the settings lock is not
    // held during those calls.
    std::lock_guard lock(m_Services.settings.Lock());
    m_Services.settings.m_Arm.dwSoundEventMask = quiet ? kInitialSoundEventMask : kMaskAll;
}

// Packs the request id, the client code and an optional payload into one KELTCI_RESULT chunk; an
// empty payload gives the bare code. It runs outside the guarded blocks of Execute and
// ExecuteRequestNow, so it does not raise on a missing server or a failed chunk, and the outcome
// of the send is not passed on.
void cMainThread::SendResultToClient(const sClientRequest& request, int32_t clientResult,
                                     std::span<const uint8_t> payload)
{
    if (m_pAPIServer == nullptr) return;
    cChunk chunk;
    if (!chunk.MakeChunk(KELTCI_RESULT, payload.data(), static_cast<uint32_t>(payload.size()),
                         request.lRequestId, clientResult)) {
        LogError("KELTCI_RESULT chunk error");
        return;
    }
    m_pAPIServer->SendMessageToClient(request.lClientId, chunk);
}

// Unlike SendResultToClient, this raises when there is no server or the send gives a non-zero
// code, so it has to be called inside a guarded block.
void cMainThread::SendToClient(const sClientRequest& request, cChunk& data)
{
    if (m_pAPIServer == nullptr || m_pAPIServer->SendMessageToClient(request.lClientId, data) != 0)
        RaiseError("SendEventToClient failed");
}

// Runs one request to its end and sends the bare result code if no handler has sent a fuller
// answer. Returns true only for CLIENT_RESULT_SUCCESS, so a refusal such as "not supported" counts
// as false.
bool cMainThread::ExecuteRequestNow(const sClientRequest& request)
{
    int32_t result = CLIENT_RESULT_FAILURE;
    bool answered = false;
    // Stays true until the table row has been read, so a request with an unknown id still gets its
    // failure code.
    bool sendResult = true;
    cRefusalLog::cSink refusals(m_Refusals, request.lClientId, kExecuteNow, RefusedRequest(request.lRequestId));
    result = KELT_GUARDED(kExecuteNow, result, sGuardPolicy{.log = &refusals}, [&] {
        const sRequestDescriptor* descriptor = FindRequestDescriptor(request.lRequestId);
        if (descriptor == nullptr)
            RaiseError("Request %lu not supported", static_cast<unsigned long>(request.lRequestId));
        sendResult = descriptor->bSendResult != 0;
        // The handler's own hold on the mover: the mover lives until the request
        // ends, and the main loop never waits for the request.
        const sMoverRef mover = TakeMover();
        // The code is stored in the captured result before the raise, because the raise ends the
        // lambda and no return value comes from it.
        if (descriptor->bNeedsConnection != 0 && !mover.IsConnected()) {
            result = CLIENT_RESULT_NOT_CONNECTED;
            RaiseError("Machine must be connected to execute this request");
        }
        LogTrace("%s(%lu)...", kExecuteNow, static_cast<unsigned long>(request.lRequestId));
        return DispatchRequest(request, mover, answered);
    });
    // Two things suppress the bare code: a handler that has already sent its data, and a table row
    // that wants no result.
    if (!answered && sendResult) SendResultToClient(request, result);
    return result == CLIENT_RESULT_SUCCESS;
}

// Picks the handler and returns the client code. A branch sets answered once it has sent a
// complete answer itself; otherwise the returned code becomes the answer. Handlers that take a
// CPCMM& get a dereferenced pointer and need an existing mover, while those that can do without
// one take the sMoverRef and test it.
int32_t cMainThread::DispatchRequest(const sClientRequest& request, const sMoverRef& mover, bool& answered)
{
    const int32_t moverType = ConfiguredMoverType();
    const bool currentArm = IsCurrentArmType(moverType);
    IMoverOperations& operations = Operations(mover);
    const auto folded = [](ResultCode code) { return static_cast<int32_t>(MapResultToClientCode(code)); };
    // Code 0 means that the called method has sent its data, so answered becomes true and no bare
    // code follows. Any other code leaves answered false, and the given failure value goes to the
    // client instead.
    const auto answeredOr = [&](ResultCode code, int32_t failure) {
        answered = code == 0;
        return code == 0 ? CLIENT_RESULT_SUCCESS : failure;
    };
    const int32_t* params = request.lParams;

    switch (request.lRequestId) {
        case CLIENT_REQUEST_PLAY_SOUND:
            return HandlePlaySound(request, *mover.pMover);
        case CLIENT_REQUEST_REMOTE_MOUSE:
            return SuccessOrFailure(
                mover->EnableRemoteMouse(params[0] != 0, static_cast<uint32_t>(params[1])));
        case CLIENT_REQUEST_RUN_SCRIPT:
            return HandleScript(request, *mover.pMover);
        case CLIENT_REQUEST_CONTROL_PANEL:
            return SuccessOrFailure(OpenControlPanel(static_cast<uint32_t>(params[0]),
                                                     m_Services.pDesktopWindows, m_Services.pMessageBox));
        case CLIENT_REQUEST_DISPLAY_SETUP:
            return HandleDisplaySetup(mover);
        case CLIENT_REQUEST_UPDATE_SETTING:
            return HandleUpdateSetting(request);
        case CLIENT_REQUEST_RESET_ARM:
            return SuccessOrFailure(mover->ResetArm());
        case CLIENT_REQUEST_GET_SETTING:
            return HandleGetSetting(request, answered);
        case CLIENT_REQUEST_AVAILABLE_PROBES: {
            const ResultCode code = GetAndSendAvailableProbesToClient(request);
            return answeredOr(code, folded(code));
        }
        case CLIENT_REQUEST_FORCED_PROBE_ID:
            return HandleForcedProbeId(request, *mover.pMover);
        case CLIENT_REQUEST_RESET_TRIGGER_COUNTER:
            // For other mover types the operation is not called at all; the client gets "not
            // supported" rather than an error from the mover.
            return currentArm ? folded(operations.ResetTriggerCounter()) : CLIENT_RESULT_NOT_SUPPORTED;
        case CLIENT_REQUEST_ARM_INFO:
        case CLIENT_REQUEST_PROBE_INFO:
            return HandleSendArmOrProbe(request, mover);
        case CLIENT_REQUEST_GET_SETTING_V2:
            return HandleGetSettingV2(request, answered);
        case CLIENT_REQUEST_UPDATE_SETTING_V2:
            return HandleUpdateSettingV2(request);
        case CLIENT_REQUEST_SOUND_EVENT_MASK:
            return HandleSoundEventMask(request);
        case CLIENT_REQUEST_CAMERA_SPECS: {
            const ResultCode code = GetAndSendCameraSpecsToClient(request);
            return answeredOr(code, folded(code));
        }
        case CLIENT_REQUEST_VIDEO_CAPTURE_START:
            return folded(VideoCapture_Start());
        case CLIENT_REQUEST_VIDEO_CAPTURE_STOP:
            return folded(VideoCapture_Stop());
        case CLIENT_REQUEST_VIDEO_CAPTURE_FRAME:
            CheckSize(request, kCaptureFrameSize);
            return folded(VideoCapture_CaptureFrame(request.lClientId, request.Payload));
        case CLIENT_REQUEST_VIDEO_FRAME_SUBSCRIBE:
            return folded(VideoCapture_Subscribe(request));
        case CLIENT_REQUEST_VIDEO_FRAME_UNSUBSCRIBE:
            return folded(VideoCapture_Unsubscribe(request));
        case CLIENT_REQUEST_HEAD_LIGHT_ON:
            return folded(HeadLight_OnOff(true));
        case CLIENT_REQUEST_HEAD_LIGHT_OFF:
            return folded(HeadLight_OnOff(false));
        case CLIENT_REQUEST_HAPTIC_FEEDBACK:
            // Nothing is switched by this request. It is a question, and the result code itself is
            // the yes or no.
            if (!currentArm) return CLIENT_RESULT_NOT_SUPPORTED;
            return mover->SupportsHapticFeedback() ? CLIENT_RESULT_SUCCESS : CLIENT_RESULT_NOT_SUPPORTED;
        case CLIENT_REQUEST_PROBE_CALIBRATION:
            return HandleProbeCalibration(request, operations, answered);
        // Both requests carry a record of the same size and pass the same arm test; only the
        // request id decides which operation gets it.
        case CLIENT_REQUEST_VALIDATE_PROBE_CALIBRATION:
        case CLIENT_REQUEST_CANCEL_PROBE_CALIBRATION:
            if (!currentArm) return CLIENT_RESULT_NOT_SUPPORTED;
            CheckSize(request, kProbeCalibrationStepSize);
            return folded(request.lRequestId == CLIENT_REQUEST_VALIDATE_PROBE_CALIBRATION
                              ? operations.ValidateProbeCalibration(AsBytes(request.Payload))
                              : operations.CancelProbeCalibration(AsBytes(request.Payload)));
        // The two parameters are signed in the request and wrap on conversion: -1 arrives as
        // 4294967295.
        case CLIENT_REQUEST_GET_SPECS: {
            const ResultCode code = GetAndSendSpecsToClient(request, static_cast<uint32_t>(params[0]),
                                                            static_cast<uint32_t>(params[1]));
            return answeredOr(code, folded(code));
        }
        case CLIENT_REQUEST_SET_SPECS: {
            const auto* bytes = reinterpret_cast<const std::byte*>(request.Payload.data());
            const std::vector<std::byte> specs(bytes, bytes + request.Payload.size());
            return SuccessOrFailure(mover->SetNewSpecs(specs, static_cast<uint32_t>(params[0]), 1) == 0);
        }
        case CLIENT_REQUEST_GET_SETTINGS_RECORD:
            return answeredOr(GetAndSendSettingsToClient(request), CLIENT_RESULT_FAILURE);
        case CLIENT_REQUEST_STORE_SETTINGS_RECORD:
            // The exact size is what lets the payload be viewed as one whole sSettingsRecord in
            // the cast below.
            CheckSize(request, sizeof(sSettingsRecord));
            return SuccessOrFailure(
                SaveSettingsInRegistry(reinterpret_cast<const sSettingsRecord*>(request.Payload.data())));
        case CLIENT_REQUEST_UPDATE_PROBE_SPECS:
            return HandleUpdateProbeSpecs(request, operations);
        case CLIENT_REQUEST_REFERENCE:
            return HandleReference(request, operations);
        case CLIENT_REQUEST_REFERENCES:
            return answeredOr(GetAndSendReferencesToClient(request), CLIENT_RESULT_FAILURE);
        case CLIENT_REQUEST_INVALIDATE_PROBE_CALIBRATIONS:
            return currentArm ? folded(operations.InvalidateAllProbeCalibrations())
                              : CLIENT_RESULT_NOT_SUPPORTED;
        case CLIENT_REQUEST_CALIBRATION_PROFILES:
            return answeredOr(GetAndSendAvailableArmCalibrationProfilesToClient(request),
                              CLIENT_RESULT_FAILURE);
        case CLIENT_REQUEST_SELECT_PROFILE:
            return HandleSelectProfile(request, *mover.pMover);
        case CLIENT_REQUEST_INDICATOR_SAMPLE:
            return HandleIndicatorSample(request);
        case CLIENT_REQUEST_ARM_WIFI_MODULE:
            return HandleArmWiFiModule(request, operations, answered);
        case CLIENT_REQUEST_SCANNING_PROFILE:
            return HandleScanningProfile(request, *mover.pMover);
        // Ids without a table row do not get here, as ExecuteRequestNow raises for them before
        // dispatching.
        default:
            // Registration, unregistration and request 0 need nothing more here.
            return CLIENT_RESULT_SUCCESS;
    }
}

// The byte at offset 4 chooses the form. If it is not zero, SpeakerSound gets the value at offset
// 0; if it is zero, SpeakerCustomSound gets those at 8, 12 and 16. The value at offset 20 is the
// last argument in both cases.
int32_t cMainThread::HandlePlaySound(const sClientRequest& request, CPCMM& mover)
{
    CheckSize(request, kPlaySoundSize);
    const auto& bytes = request.Payload;
    const auto last = ReadAt<uint32_t>(bytes, 20);
    ResultCode code = 0;
    if (ReadAt<uint8_t>(bytes, 4) != 0)
        code = mover.SpeakerSound(ReadAt<uint32_t>(bytes, 0), last);
    else
        code = mover.SpeakerCustomSound(ReadAt<uint32_t>(bytes, 8), ReadAt<uint32_t>(bytes, 12),
                                        ReadAt<uint32_t>(bytes, 16), last);
    return SuccessOrFailure(code == 0);
}

int32_t cMainThread::HandleScript(const sClientRequest& request, CPCMM& mover)
{
    CheckSize(request, kScriptRequestSize);
    if (m_Services.pScripts == nullptr) return CLIENT_RESULT_FAILURE;
    const auto& bytes = request.Payload;
    bool positionGiven = false;
    // The payload begins with four 32-bit numbers, and one that is not zero is enough: 0, 0, 5, 0
    // counts as a given position, four zeros do not.
    for (std::size_t i = 0; i < 4; ++i) positionGiven = positionGiven || ReadAt<int32_t>(bytes, i * 4) != 0;
    auto record = std::make_unique<sMachineState>();
    // One snapshot supplies the probe type, the scanner model and the arm data, so the script gets
    // values taken together.
    mover.GetDataSnapshot(record.get());
    const ResultCode code = m_Services.pScripts->ExecuteScript(
        bytes, record->ProbeInfo.nProbeType, record->ProbeInfo.nScannerModel, positionGiven,
        record->ArmInfo.dwArmVersion, record->ArmInfo.dwPerformanceLevel, mover.GetProbeModeFlags());
    return SuccessOrFailure(code == 0);
}

// A running mover of the Quolla or Tavero kind shows its own set-up. Otherwise only a configured
// Quolla type goes on, with a mover made for this call and destroyed on return. A configured
// Tavero type without a mover is therefore "not supported".
int32_t cMainThread::HandleDisplaySetup(const sMoverRef& mover)
{
    if (mover && (IsQuollaType(ConfiguredMoverType()) || IsTaveroType(ConfiguredMoverType())))
        return SuccessOrFailure(mover->DisplaySetup());
    const eMoverType configured = ConfiguredMoverType();
    if (!IsQuollaType(configured)) return CLIENT_RESULT_NOT_SUPPORTED;
    // A temporary mover of the configured kind shows its set-up.
    sMoverObjects temporary = m_Services.moverFactory.Create(configured, m_MoverContext);
    if (!temporary.pMover) return CLIENT_RESULT_NOT_SUPPORTED;
    return SuccessOrFailure(temporary.pMover->DisplaySetup());
}

// The new id goes to the settings in memory, then to the mover, then to the store. If the store
// fails, WriteSettingsAreas raises and the client gets a failure, though the first two steps have
// already taken effect.
int32_t cMainThread::HandleForcedProbeId(const sClientRequest& request, CPCMM& mover)
{
    const int32_t type = ConfiguredMoverType();
    if (!IsCurrentArmType(type) && type != MOVER_TAVERO_USB) return CLIENT_RESULT_NOT_SUPPORTED_BY_MOVER;
    CheckSize(request, kForcedProbeSize);
    const auto probeId = ReadAt<uint64_t>(request.Payload, 0);
    {
        std::lock_guard lock(m_Services.settings.Lock());
        m_Services.settings.m_Arm.ui64ForcedProbeID = probeId;
    }
    mover.SetForcedProbeID(probeId);
    WriteSettingsAreas(SETTINGS_AREA_ARM);
    return CLIENT_RESULT_SUCCESS;
}

// Sends the record as data and leaves answered untouched, so the bare success code follows it if
// the table row asks for a result. Without a mover the client gets a reset record; for arm
// information it still carries the configured type.
int32_t cMainThread::HandleSendArmOrProbe(const sClientRequest& request, const sMoverRef& mover)
{
    const bool arm = request.lRequestId == CLIENT_REQUEST_ARM_INFO;
    // Declared before the two chunks that are bound to it, so it outlives both.
    auto record = std::make_unique<sMachineState>();
    if (mover) {
        mover->GetDataSnapshot(record.get());
    } else {
        record->Reset();
        if (arm) record->ArmInfo.nMoverType = ConfiguredMoverType();
    }
    cChunk data;
    cChunk companion;
    data.Bind(arm ? KELTCI_ARM : KELTCI_PROBE, record.get());
    companion.Bind(arm ? KELTCI_PRIV_ARM : KELTCI_PRIV_PROBE, record.get());
    // The companion goes only to privileged clients that asked for it.
    if (m_pAPIServer != nullptr) m_pAPIServer->SendMessageToClient(request.lClientId, data, &companion);
    return CLIENT_RESULT_SUCCESS;
}

// The first parameter holds the bits, the second says whether to set or clear them; other bits
// keep their state. With a mask of 0x0F, clearing 0x06 leaves 0x09. The change is made in memory
// only, and OnEvent replaces the whole mask when a client connects or disconnects.
int32_t cMainThread::HandleSoundEventMask(const sClientRequest& request)
{
    if (!IsCurrentArmType(ConfiguredMoverType())) return CLIENT_RESULT_NOT_SUPPORTED;
    std::lock_guard lock(m_Services.settings.Lock());
    uint32_t& mask = m_Services.settings.m_Arm.dwSoundEventMask;
    const auto bits = static_cast<uint32_t>(request.lParams[0]);
    if (request.lParams[1] != 0)
        mask |= bits;
    else
        mask &= ~bits;
    return CLIENT_RESULT_SUCCESS;
}

int32_t cMainThread::HandleProbeCalibration(const sClientRequest& request, IMoverOperations& operations,
                                            bool& answered)
{
    if (!IsCurrentArmType(ConfiguredMoverType())) return CLIENT_RESULT_NOT_SUPPORTED;
    CheckSize(request, kProbeCalibrationRecordSize);
    // Zeroed first, so bytes that the calculation does not fill go out as zeros.
    std::array<std::byte, kProbeCalibrationRecordSize> result{};
    const ResultCode code = operations.RunProbeCalibrationCalculation(AsBytes(request.Payload), result);
    const int32_t clientResult = SuccessOrFailure(code == 0);
    // The record is sent even after a failed calculation, together with the failure code. Setting
    // answered then keeps the bare code from following it.
    SendResultToClient(request, clientResult, RecordBytes(result));
    answered = true;
    return clientResult;
}

// Open to the Tavero types as well as the current arms. For Tavero the probe information is marked
// for sending whatever code the update gave.
int32_t cMainThread::HandleUpdateProbeSpecs(const sClientRequest& request, IMoverOperations& operations)
{
    const int32_t type = ConfiguredMoverType();
    if (!IsCurrentArmType(type) && !IsTaveroType(type)) return CLIENT_RESULT_NOT_SUPPORTED;
    CheckSize(request, kProbeSpecsRecordSize);
    const ResultCode code = operations.UpdateProbeSpecs(AsBytes(request.Payload));
    // The older arms do not report the change themselves.
    if (IsTaveroType(type)) m_bSendProbeInfo = true;
    return MapResultToClientCode(code);
}

int32_t cMainThread::HandleReference(const sClientRequest& request, IMoverOperations& operations)
{
    if (!IsCurrentArmType(ConfiguredMoverType())) return CLIENT_RESULT_NOT_SUPPORTED;
    CheckSize(request, kReferenceRequestSize);
    const std::span<const std::byte> record = AsBytes(request.Payload);
    // An operation number without a case below keeps this value, so the client gets its mapped
    // code and no operation is called.
    ResultCode code = ORX_ERROR_UNKNOWN;
    switch (ReadAt<int32_t>(request.Payload, 0)) {
        case REFERENCE_OPERATION_ADD:
            code = operations.AddReference(record);
            break;
        case REFERENCE_OPERATION_DELETE:
            code = operations.DeleteReference(record);
            break;
        // The three operations share one call. The whole record is passed on, including the
        // operation number at its start.
        case REFERENCE_OPERATION_MODIFY:
        case REFERENCE_OPERATION_CHECK_ONE:
        case REFERENCE_OPERATION_CHECK_ALL:
            code = operations.ModifyReference(record);
            break;
        case REFERENCE_OPERATION_SELECT_LEAPFROG: {
            code = operations.SetLeap(record);
            sReferenceEvent event{};
            // The id fills bytes 4 to 11, right after the operation number. An id of 0 gives an
            // event with bLocked 0.
            event.qwReferenceId = ReadAt<uint64_t>(request.Payload, 4);
            event.bLocked = event.qwReferenceId != 0 ? 1 : 0;
            event.nReferenceKind = REFERENCE_LEAPFROG;
            if (m_pAPIServer != nullptr) m_pAPIServer->SendReferenceToAllClients(event);
            break;
        }
        default:
            break;
    }
    return MapResultToClientCode(code);
}

// Stores the index that the mover reports after the selection, not the one requested, so the
// settings follow the mover if the two differ.
int32_t cMainThread::HandleSelectProfile(const sClientRequest& request, CPCMM& mover)
{
    if (!IsCurrentArmType(ConfiguredMoverType())) return CLIENT_RESULT_NOT_SUPPORTED;
    mover.SelectProfile(static_cast<uint32_t>(request.lParams[0]));
    auto record = std::make_unique<sMachineState>();
    mover.GetDataSnapshot(record.get());
    {
        std::lock_guard lock(m_Services.settings.Lock());
        m_Services.settings.m_Arm.lSelectedProfileIndex = record->PrivArmInfo.nSelectedProfile;
    }
    WriteSettingsAreas(SETTINGS_AREA_ARM);
    return CLIENT_RESULT_SUCCESS;
}

int32_t cMainThread::HandleIndicatorSample(const sClientRequest& request)
{
    // The span of fixed length built further down requires exactly this many bytes, so the test
    // has to come first.
    if (PayloadSize(request) != kIndicatorSampleSize)
        RaiseError("Invalid data size: %lu != %lu", PayloadSize(request), kIndicatorSampleSize);
    if (m_Services.pSMART == nullptr || !m_Services.pSMART->IsInitialized())
        return MapResultToClientCode(ORX_ERROR_NOT_INITIALIZED);
    const auto sample =
        DecodeIndicatorSample(std::span<const uint8_t, kIndicatorSampleSize>(request.Payload));
    return MapResultToClientCode(m_Services.pSMART->PushIndicator(sample));
}

int32_t cMainThread::HandleScanningProfile(const sClientRequest& request, CPCMM& mover)
{
    if (PayloadSize(request) != kScanningProfileSize)
        RaiseError("Invalid data size: %lu != %lu", PayloadSize(request), kScanningProfileSize);
    // The whole payload is one text field: 202 bytes hold 101 UTF-16 units.
    const std::string name = platform::ReadUtf16Field(AsBytes(request.Payload));
    return MapResultToClientCode(mover.Scanning_SelectProfile(name, true));
}
