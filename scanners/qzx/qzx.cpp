// CQZx: the object, its worker thread and the camera connection.

#include "scanners/qzx/qzx.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <shared_mutex>

#include "foundation/error_raising.h"
#include "foundation/operator/ui_services.h"
#include "foundation/translation/trans_engine.h"
#include "scanners/qzx/qzx_description.h"
#include "scanners/qzx/qzx_gate.h"
#include "scanners/qzx/qzx_show.h"
#include "scanners/settings/profile_qzx.h"
#include "scanners/settings/scanning_settings.h"

namespace {

constexpr const char* kCaption = "KeltService";
constexpr uint32_t kMessageBoxFlags = 0x10030;  // warning icon, topmost
constexpr uint32_t kOverTemperatureText = 30136;
constexpr uint32_t kStopTimeoutMs = 10000;
// Run waits at most this long per round, so this also sets how often Step looks at the connection
// and the temperature.
constexpr uint32_t kLoopPeriodMs = 10;
constexpr uint32_t kStoppingPauseMs = 500;

// std::equal with both end iterators also compares the lengths. The cast to unsigned char is
// needed because tolower is undefined for negative char values.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

CQZx::CQZx(const sScannerServices& services, int32_t generation, sQZxOptions options)
    : CScanner(services),
      cThread("CQZx", services.clock),
      m_lGeneration(generation),
      m_Options(std::move(options))
{
    SetScannerStatus(QZX_STATUS_ENDED);
    // The gate gets the object last, after the members and the status are set; the destructor
    // takes it back first.
    qzx::Gate().Open(this);
}

CQZx::~CQZx()
{
    qzx::Gate().Close(this);
    // The worker runs this class's methods on its members, so it has to end here, without a time
    // limit, before members and base classes are destroyed.
    Stop(platform::kInfinite, true);
}

// Without a message box in the options the text is silently dropped.
void CQZx::Show(const std::string& text)
{
    if (m_Options.messageBox != nullptr) m_Options.messageBox->Notify(text, kCaption, kMessageBoxFlags);
}

cScannerQzx& CQZx::Profile()
{
    // The result is null for a missing profile and for one of another type, so both raise the same
    // text.
    auto* profile = dynamic_cast<cScannerQzx*>(m_Settings.GetScannerOrNull());
    RaiseIfFailed(profile == nullptr, "m_pScanner != NULL");
    return *profile;
}

int32_t CQZx::ProductId() const
{
    std::lock_guard descriptionLock(m_csDescription);
    return static_cast<int32_t>(qzx::GetInt(m_ScannerDescription, qzx::kSensorTypeOffset));
}

bool CQZx::IsCameraAddress(const std::string& text)
{
    if (text.empty() || text.size() > 15) return false;
    int parts = 0;
    std::size_t start = 0;
    // The comparison includes text.size() so that a final dot is noticed: after the last dot of
    // "1.2.3." start equals the size, the group is empty and the address is refused.
    while (start <= text.size()) {
        std::size_t end = text.find('.', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view part(text.data() + start, end - start);
        if (part.empty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        if (std::stoi(std::string(part)) > 255) return false;
        ++parts;
        start = end + 1;
    }
    return parts == 4;
}

// Only starts the worker; the camera is connected and set up later on that thread, so a return of
// 0 says nothing about the camera. A call while the thread is joinable changes nothing.
ResultCode CQZx::Init()
{
    if (m_ServiceLevel.IsLoggingLevelAtLeast10()) LogTrace("%s...", "CQZx::Init");
    ResultCode result = ORX_ERROR_UNKNOWN;
    qzx::cShowFailure show(*this, true, &CQZx::Show);
    return KELT_GUARDED("CQZx::Init", result, sGuardPolicy{.show = &show}, [&]() -> ResultCode {
        if (m_hThread.joinable()) return 0;
        // The base first: it clears the warning text, which a worker that fails at
        // once must be able to set.
        if (const ResultCode code = CScanner::Init(); code != 0)
            RaiseErrorCode(result, code, "CScanner::Init -> 0x%lx (%s)", code, GetErrorText(code));
        // Set before Create, since the new thread may read it at once.
        m_bFirstConnection = true;
        if (const uint32_t code = Create(); code != 0)
            RaiseError("cThread::Create -> 0x%lx (API=%ld)", code, m_lLastApiResult.load());
        SetScannerMode(SCANNER_MODE_INITIALISING);
        return 0;
    });
}

ResultCode CQZx::Close()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    qzx::cShowFailure show(*this, false, &CQZx::Show);
    return KELT_GUARDED("CQZx::Close", result, sGuardPolicy{.show = &show}, [&]() -> ResultCode {
        CScanner::Close();
        if (const uint32_t code = Stop(kStopTimeoutMs, true); code != 0)
            RaiseError("cThread::Stop -> 0x%lx (API=%ld)", code, m_lLastApiResult.load());
        return 0;
    });
}

// Does not send the settings itself: it stops a running capture and sets the status on which Step
// calls SetCamera in a later round.
ResultCode CQZx::ApplySettings()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    qzx::cShowFailure show(*this, false, &CQZx::Show);
    return KELT_GUARDED("CQZx::ApplySettings", result, sGuardPolicy{.show = &show}, [&]() -> ResultCode {
        if (m_bCameraStarted) {
            if (const ResultCode code = StopMode(); code != 0)
                RaiseErrorCode(result, code, "Scanner capture can't be stopped");
        }
        // Other states are refused because overwriting them would, for example, send a worker that
        // is stopping back to setting up the camera.
        const uint32_t status = GetStatus();
        if (status != QZX_STATUS_RUNNING && status != QZX_STATUS_INITIALISING)
            RaiseError("Settings can't be applied if thread is not running, m_ScannerStatus = %lu", status);
        SetScannerStatus(QZX_STATUS_SETTING_CAMERA);
        return 0;
    });
}

void CQZx::FillConnection()
{
    const cMoverScanner* moverScanner = m_Settings.GetMoverScanner();
    RaiseIfFailed(moverScanner == nullptr, "m_pMoverScanner != NULL");
    const std::string address = moverScanner->sCommunication_IPAddress.empty()
                                    ? kDefaultAddress
                                    : moverScanner->sCommunication_IPAddress;
    if (!IsCameraAddress(address))
        RaiseError("Camera address \"%s\" is not a dotted IPv4 address of at most 15 characters", address);
    m_CameraRecord.iReserved0 = 0;
    std::memset(m_CameraRecord.ConnectionName, 0, sizeof m_CameraRecord.ConnectionName);
    std::strcpy(m_CameraRecord.ConnectionName, kConnectionName);
    std::memset(m_CameraRecord.IPAddress, 0, sizeof m_CameraRecord.IPAddress);
    // No terminator is copied; it comes from the memset above, so the field must be longer than
    // the longest address of 15 characters.
    std::memcpy(m_CameraRecord.IPAddress, address.data(), address.size());
    m_CameraRecord.Port =
        moverScanner->wCommunication_Port != 0 ? moverScanner->wCommunication_Port : kDefaultPort;
    m_CameraRecord.ConnectionCallback = &CB_Connection;
    LogTrace("Camera %s at %s:%ld", kConnectionName, address, m_CameraRecord.Port);
}

// Starts the camera library and registers the callbacks under the settings lock. The guard's error
// text is collected in failure instead of going to a message box, and becomes the warning text
// once the library has been shut down again.
bool CQZx::OnInitialize()
{
    std::lock_guard lock(m_csSettings);
    bool result = false;
    bool bLibraryStarted = false;
    std::string failure;
    class cKeep : public IGuardShow {
    public:
        explicit cKeep(std::string& text) : m_text(text) {}
        void ShowRaised(const std::string& text) override { m_text = text; }
        void ShowUnknown() override { m_text = GlobalTransEngine().GetString(qzx::kUnknownExceptionText); }

    private:
        std::string& m_text;
    } keep(failure);
    result = KELT_GUARDED("CQZx::OnInitialize", result, sGuardPolicy{.show = &keep}, [&] {
        SetScannerStatus(QZX_STATUS_INITIALISING);
        m_dwFramesOffered = 0;
        m_lLastTriggerNumber = 0;
        m_bCameraStarted = false;
        LogTrace("Using SR API header %hs, %hs...", kHeaderVersion, kHeaderDate);
        qzx::PutText(m_ScannerDescription, qzx::kHeadersVersionOffset, qzx::kShortTextChars,
                     platform::Format("%hs, %hs", kHeaderVersion, kHeaderDate));
        const char* version = QZ_API_GetAPIVersion();
        const std::string library = version != nullptr ? version : "";
        LogTrace("Using SR API dll %hs...", library);
        qzx::PutText(m_ScannerDescription, qzx::kLibraryVersionOffset, qzx::kShortTextChars, library);
        if (!EqualNoCase(library, kHeaderVersion))
            LogWarn("API header version doesn't match API DLL version");
        if (const int32_t code = QZ_API_Init(&CB_StatusMsg); code != 0)
            RaiseError("QZ_API_Init -> %ld (%s)", code, GetSRErrorText(code));
        // Set as soon as the library runs, so that a later raise, for example for a bad address in
        // FillConnection, still leads to QZ_API_Exit below.
        bLibraryStarted = true;
        // The record must be filled before the library receives its address.
        FillConnection();
        QZ_API_StartCameraConnectionManagement(&m_CameraRecord);
        QZ_API_RegisterUserCB(kQZCallbackImage, kQZCallbackImageFlags,
                              reinterpret_cast<QZUserCallback>(&CB_Image));
        QZ_API_RegisterUserCB(kQZCallbackPoints, kQZCallbackPointsFlags,
                              reinterpret_cast<QZUserCallback>(&CB_XYZ));
        return true;
    });
    if (!result) {
        // The mover's Init has returned already: the failure must stay visible.
        if (bLibraryStarted) {
            QZ_API_StopCameraConnectionManagement(&m_CameraRecord);
            QZ_API_Exit();
        }
        SetWarningText(failure);
        SetScannerStatus(QZX_STATUS_ENDED);
    }
    return result;
}

uint32_t CQZx::Run()
{
    SetScannerStatus(QZX_STATUS_WAITING_FOR_CAMERA);
    bool bStop = false;
    for (;;) {
        platform::Event* const events[] = {&m_hStopEvent};
        const uint32_t wait = m_Clock.WaitAny(events, kLoopPeriodMs);
        if (wait == 0) {
            if (m_ServiceLevel.IsLoggingLevelAtLeast30()) LogTrace("%s - StopEvent set", "CQZx::Run");
            // Stays set for later rounds: if Step raises while stopping, RunStep puts the status
            // back to waiting, and the next round must ask for the stop again even if its wait
            // times out.
            bStop = true;
        } else if (wait != platform::kWaitTimeout) {
            return 0;
        }
        if (RunStep(bStop)) return 0;
    }
}

bool CQZx::RunStep(bool bStopRequested)
{
    std::lock_guard lock(m_csSettings);
    bool bEnd = false;
    // Assumed until Step returns, since an exception skips the assignment that clears it. The
    // status then goes back to waiting, and if the camera is still connected the following rounds
    // set it up again.
    bool bFailed = true;
    KELT_GUARDED("CQZx::Run", bEnd, [&] {
        bEnd = Step(bStopRequested);
        bFailed = false;
        return bEnd;
    });
    if (bFailed) SetScannerStatus(QZX_STATUS_WAITING_FOR_CAMERA);
    return bEnd;
}

// Does the work of one state per call and returns true only when the worker should end. The normal
// path is waiting, setting, running, and a lost connection leads back to waiting. A stop request
// takes effect in the same call, because the status is read after it has been set.
bool CQZx::Step(bool bStopRequested)
{
    static constexpr const char* kMethod = "CQZx::Run";
    const bool trace = m_ServiceLevel.IsLoggingLevelAtLeast10();
    if (bStopRequested) SetScannerStatus(QZX_STATUS_STOPPING);
    const bool bConnected = m_CameraRecord.ConnectionState == kQZConnected;
    switch (const uint32_t status = GetStatus()) {
        case QZX_STATUS_WAITING_FOR_CAMERA:
            if (bConnected) SetScannerStatus(QZX_STATUS_SETTING_CAMERA);
            return false;
        case QZX_STATUS_SETTING_CAMERA: {
            if (trace)
                LogTrace("%s - SCS_SETTING_CAMERA, m_bFirstConnection=%lu", kMethod,
                         static_cast<uint32_t>(m_bFirstConnection.load()));
            const ResultCode code = SetCamera();
            if (code == 0) {
                if (trace) LogTrace("%s - SCS_SETTING_CAMERA OK", kMethod);
                SetScannerStatus(QZX_STATUS_RUNNING);
            } else if (code == ORX_ERROR_INVALID_SPECS) {
                // Not retried: the next round runs the stopping state, which ends the worker.
                // Other failures raise and are tried again by way of RunStep.
                SetScannerStatus(QZX_STATUS_STOPPING);
            } else {
                RaiseError("SetCamera -> 0x%lx (%s)", code, GetErrorText(code));
            }
            return false;
        }
        case QZX_STATUS_RUNNING:
            if (!bConnected) {
                if (trace)
                    LogTrace("%s - connectionstate=%lu", kMethod,
                             static_cast<uint32_t>(m_CameraRecord.ConnectionState.load()));
                // A camera that reconnects is set up from the start, so the flags of the lost
                // connection must not survive.
                m_bCameraStarted = false;
                m_bStartRequested = false;
                SetScannerStatus(QZX_STATUS_WAITING_FOR_CAMERA);
            } else if (GetScannerMode() != SCANNER_MODE_OVER_TEMPERATURE && ProductId() == 4 &&
                       m_CameraRecord.Temperature > m_fCameraTemperatureLimit) {
                // The mode set below makes the condition above fail from then on, otherwise the
                // message would repeat every round. The status stays at running.
                LogFatal("%s - System is over maximum operating temperature (%.1lf°C)", kMethod,
                         static_cast<double>(m_fMaxOperatingTemperature));
                SetWarningText(GlobalTransEngine().GetString(kOverTemperatureText));
                SetScannerMode(SCANNER_MODE_OVER_TEMPERATURE);
            }
            return false;
        case QZX_STATUS_STOPPING:
            // Commands go out only while the camera is connected. Their failures are logged, not
            // raised, because a raise would send the status back to waiting and keep the worker
            // from ending in this round.
            if (bConnected) {
                if (m_bCameraStarted) {
                    if (const ResultCode code = StopCamera(0); code != 0)
                        LogError("StopCamera -> 0x%lx (%s)", code, GetErrorText(code));
                }
                if (const ResultCode code = SetLaser(1, 0); code != 0)
                    LogError("SetLaser -> 0x%lx (%s)", code, GetErrorText(code));
                if (const ResultCode code = SetSpotLaser(1, 0); code != 0)
                    LogError("SetSpotLaser -> 0x%lx (%s)", code, GetErrorText(code));
                m_Clock.Sleep(kStoppingPauseMs);
            }
            return true;
        default:
            RaiseError("Unexpected step %lu", status);
    }
}

// Stops the camera, then the connection management, then the library. The first two only log a
// failure so that QZ_API_Exit is still called; if that one fails it raises, and the status stays
// at stopping instead of ended.
bool CQZx::OnUninitialize()
{
    static constexpr const char* kMethod = "CQZx::OnUninitialize";
    std::lock_guard lock(m_csSettings);
    const bool trace = m_ServiceLevel.IsLoggingLevelAtLeast10();
    bool result = false;
    return KELT_GUARDED(kMethod, result, [&] {
        if (trace) LogTrace("%s - QZ_API_StopCam...", kMethod);
        SetScannerStatus(QZX_STATUS_STOPPING);
        if (const int32_t code = QZ_API_StopCam(&m_CameraRecord); code != 0)
            LogError("QZ_API_StopCam -> %ld (%s)", code, GetSRErrorText(code));
        LogTrace("%s - QZ_API_StopCameraConnectionManagement...", kMethod);
        if (const int32_t code = QZ_API_StopCameraConnectionManagement(&m_CameraRecord); code != 0)
            LogError("QZ_API_StopCameraConnectionManagement -> %ld (%s)", code, GetSRErrorText(code));
        LogTrace("%s - QZ_API_Exit...", kMethod);
        if (const int32_t code = QZ_API_Exit(); code != 0)
            RaiseError("QZ_API_Exit -> %ld (%s)", code, GetSRErrorText(code));
        SetScannerStatus(QZX_STATUS_ENDED);
        LogTrace("%s OK", kMethod);
        return true;
    });
}
