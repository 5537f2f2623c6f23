// cMXAPI: construction, Init and Close, the connection, the receive thread's
// hooks, texts and the values other threads read.
#include "trackerlink/mx_api.h"

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "platform/process/process_info.h"

cMXAPI::cMXAPI(sMXAPIOptions options)
    // The thread's own start and stop waits run on real time; the protocol's
    // waits use the injected clock.
    : cThread("cMXAPI", platform::SystemClock()),
      m_KeltSettings(options.settings),
      m_clock(options.clock),
      m_socketFactory(std::move(options.socketFactory)),
      m_pWidget(options.pWidget),
      m_pErrorShow(options.pErrorShow)
{
}

cMXAPI::~cMXAPI()
{
    // The thread uses this object's members: it ends before they go.
    m_bRunning = false;
    Stop(platform::kInfinite, true);
    CloseSocket();
}

ResultCode cMXAPI::Init()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    const ResultCode code = KELT_GUARDED("cMXAPI::Init", result, [&]() -> ResultCode {
        // A new start never keeps the thread or the socket of an earlier one.
        Close();
        if (m_hThread.joinable()) RaiseError("cMXAPI is still running");
        const sLaserTrackerSettings& tracker = m_KeltSettings.m_LaserTracker;
        if (ConnectAs(tracker.sIPAddress, tracker.wIPPort, kReceiveThreadStarting) != 0)
            RaiseError("Connection to server failed - address and port correct?");
        m_Started.Reset();
        // Set before the thread starts, which clears it when it ends.
        m_bRunning = true;
        if (const uint32_t error = Create(); error != 0) RaiseError("cThread::Create -> 0x%lx", error);
        m_Started.Wait(platform::kInfinite);
        if (m_bStartFailed) RaiseError("cMXAPI is not running");
        return 0;
    });
    if (code != 0) Close();
    return code;
}

ResultCode cMXAPI::Close()
{
    m_bRunning = false;
    // A thread that does not end in time keeps reading its socket: the socket is
    // closed by a later Close or by the destructor.
    if (Stop(kCloseWaitMs, true) != 0) return 0;
    CloseSocket();
    return 0;
}

ResultCode cMXAPI::Connect(const std::string& host, uint16_t port)
{
    Close();
    if (m_hThread.joinable()) return ORX_ERROR_ALREADY_CONNECTED;
    m_hStopEvent.Reset();
    return ConnectAs(host, port, 0);
}

ResultCode cMXAPI::ConnectAs(const std::string& host, uint16_t port, uint32_t readerThread)
{
    CloseSocket();
    m_Reader.Reset();
    const auto address = platform::ResolveHost(host, port);
    if (!address) {
        m_dwLastError = ORX_COMM_TCP_INVALID_IP_ADDRESS;
        return ORX_ERROR_NOT_CONNECTED;
    }
    std::unique_ptr<platform::ITcpSocket> socket = m_socketFactory();
    if (socket == nullptr || socket->Create(address->family) != 0) {
        m_dwLastError = ORX_COMM_TCP_CANNOT_CREATE_SOCKET;
        return ORX_ERROR_NOT_CONNECTED;
    }
    // The send time-out also bounds the connection attempt; a read blocks one
    // slice at most.
    if (socket->SetSendTimeout(kConnectTimeoutMs) != 0 || socket->SetReceiveTimeout(kReadSliceMs) != 0) {
        socket->Close();
        m_dwLastError = ORX_COMM_TCP_CANNOT_COMMUNICATE;
        return ORX_ERROR_NOT_CONNECTED;
    }
    if (socket->Connect(*address) != 0) {
        socket->Close();
        m_dwLastError = ORX_COMM_TCP_CANNOT_CONNECT;
        return ORX_ERROR_NOT_CONNECTED;
    }
    m_dwReaderThread = readerThread;
    {
        std::lock_guard lock(m_csSend);
        m_pSocket = std::move(socket);
    }
    m_bConnected = true;
    LogTrace("Connection to server succeeded");
    return 0;
}

void cMXAPI::CloseSocket()
{
    m_bConnected = false;
    std::lock_guard lock(m_csSend);
    if (m_pSocket == nullptr) return;
    m_pSocket->Close();
    m_pSocket.reset();
}

bool cMXAPI::OnInitialize()
{
    bool started = false;
    KELT_GUARDED("cMXAPI::OnInitialize", started, [&] {
        if (m_pWidget != nullptr && m_pWidget->Init(*this) != 0) RaiseError("Cannot create widget thread");
        started = true;
    });
    m_bStartFailed = !started;
    m_Started.Set();
    return started;
}

bool cMXAPI::OnUninitialize()
{
    // A failure is logged and shown to the operator (by the owner's error box).
    bool unused = true;
    KELT_GUARDED("cMXAPI::OnUninitialize", unused, sGuardPolicy{.show = m_pErrorShow}, [&] {
        if (m_pWidget != nullptr && m_pWidget->Close() != 0) RaiseError("Cannot close widget thread");
    });
    return true;
}

std::string cMXAPI::ErrorText(ResultCode code) const
{
    return ::GetErrorText(code);
}

std::string cMXAPI::LastErrorText() const
{
    return ::GetErrorText(m_dwLastError);
}

std::string cMXAPI::GetStepText() const
{
    const int32_t step = m_lStep;
    std::string text = platform::Format("Step=%ld (%s)", step, MXStepName(step));
    if (step == MX_STEP_READY) {
        const int32_t profile = m_lCurrentProfile;
        text += platform::Format(", MeasProfile=%ld (%s)", profile, MXMeasurementProfileName(profile));
    }
    return text;
}

std::string cMXAPI::GetMeasurementProfileName(int32_t profile) const
{
    return MXMeasurementProfileName(profile);
}

bool cMXAPI::IsCommandPending() const
{
    std::lock_guard lock(m_csCommand);
    return m_bPending;
}

std::array<int32_t, 2> cMXAPI::GetCurrentTipAdapter() const
{
    std::lock_guard lock(m_csState);
    return m_CurrentTipAdapter;
}

int32_t cMXAPI::GetProbeKind() const
{
    std::lock_guard lock(m_csState);
    return m_ProbeInfo.Kind();
}

std::string cMXAPI::GetStatusText() const
{
    std::lock_guard lock(m_csState);
    return m_sStatusText;
}

std::vector<sMXReflectorItem> cMXAPI::GetReflectors() const
{
    std::lock_guard lock(m_csState);
    return m_Reflectors;
}

std::vector<sMXTipAdapterItem> cMXAPI::GetTipAdapters() const
{
    std::lock_guard lock(m_csState);
    return m_TipAdapters;
}

sMXSystemStatus cMXAPI::GetSystemStatus() const
{
    std::lock_guard lock(m_csState);
    return m_SystemStatus;
}

sMXEnvironment cMXAPI::GetEnvironment() const
{
    std::lock_guard lock(m_csState);
    return m_Environment;
}

std::array<int32_t, 9> cMXAPI::GetSystemSettings() const
{
    std::lock_guard lock(m_csState);
    return m_GetSystemSettings;
}

std::array<int32_t, 4> cMXAPI::GetTriggerBoardInfo() const
{
    std::lock_guard lock(m_csState);
    return m_TriggerBoardInfo;
}

int32_t cMXAPI::LongSystemParameter() const
{
    std::lock_guard lock(m_csState);
    return m_lLongSystemParameter;
}

void cMXAPI::SetProbeKind(int32_t kind)
{
    std::lock_guard lock(m_csState);
    m_ProbeInfo.values[3] = kind;
}

void cMXAPI::SetStatusText(std::string text)
{
    {
        std::lock_guard lock(m_csState);
        m_sStatusText = std::move(text);
    }
    Post(MX_WU_StatusText);
}

void cMXAPI::Post(eMXWidgetUpdate what)
{
    if (m_pWidget != nullptr) m_pWidget->PostUpdate(what);
}
