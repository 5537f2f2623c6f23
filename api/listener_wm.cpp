#include "api/listener_wm.h"

#include "api/listener_wm_window.h"
#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/result_codes.h"
#include "platform/win32_error.h"
#include "platform/windows/windows.h"

namespace Halvik::KeltService::APIServer {
namespace {

constexpr uint32_t kWindowStartTimeoutMs = 2000;
constexpr uint32_t kListenerStopTimeoutMs = 10000;

}  // namespace

cListenerWM::cListenerWM(platform::Clock& clock) : m_clock(clock), m_Refusals(clock), m_Announcer(clock) {}

cListenerWM::~cListenerWM()
{
    Stop();
}

void cListenerWM::Start(cListenerHandler* handler)
{
    // What the window layer refuses from other processes goes to the server's log.
    platform::SetWindowLogSink([](const std::string& line) { LogError("%s", line); });
    // A client window may serve one connection at a time: the server keeps its
    // connection only to a window that says it serves several at once (the
    // client library's windows do), else every message ends its connection.
    platform::SetKeepConnections(platform::KeepConnections::WhereServed);
    m_pHandler = handler;
    m_pThread = std::make_unique<cListenerWMThread>(handler, this, m_clock);
    if (m_pThread->StartWindow(kWindowStartTimeoutMs) != 0) {
        m_pThread.reset();
        RaiseIfFailed(true, "m_pThread -> NULL");
    }
    if (const uint32_t started = m_Announcer.Start(m_pThread->GetWindow()); started != 0)
        RaiseError("cListenerWMAnnouncer -> %lu", static_cast<unsigned long>(started));
}

void cListenerWM::Stop()
{
    if (!m_pThread) return;
    // The window answers the announcement to itself until the announcing thread ends.
    m_Announcer.Stop(kListenerStopTimeoutMs, true);
    m_pThread->Quit(kListenerStopTimeoutMs);
    m_pThread.reset();
    platform::SetWindowLogSink({});
    platform::SetKeepConnections(platform::KeepConnections::Always);
}

uint32_t cListenerWM::Send(cSessionBase* session, const void* data, uint32_t size, uint32_t timeoutMs)
{
    if (session == nullptr) return ORX_ERROR_BAD_ARGUMENT;
    const platform::CopyDataStruct copyData{0, size, data};
    platform::LRESULT result = 0;
    if (platform::SendMessageTimeout(session->GetHandle(), platform::WM_COPYDATA, 0,
                                     reinterpret_cast<platform::LPARAM>(&copyData),
                                     platform::SMTO_ABORTIFHUNG, timeoutMs, &result))
        return 0;
    const uint32_t error = platform::GetLastError();
    return error != 0 ? error : ORX_ERROR_UNKNOWN;
}

uint32_t cListenerWM::SendShared(cSessionBase* session, std::shared_ptr<const uint8_t[]> data, uint32_t size,
                                 uint32_t timeoutMs)
{
    if (session == nullptr) return ORX_ERROR_BAD_ARGUMENT;
    platform::LRESULT result = 0;
    if (platform::SendSharedCopyDataTimeout(session->GetHandle(), 0, 0, std::move(data), size,
                                            platform::SMTO_ABORTIFHUNG, timeoutMs, &result))
        return 0;
    const uint32_t error = platform::GetLastError();
    return error != 0 ? error : ORX_ERROR_UNKNOWN;
}

platform::CopyDataBatchResult cListenerWM::SendSharedBatch(
    cSessionBase* session, std::span<const platform::SharedCopyDataMessage> messages)
{
    if (session == nullptr) return {0, messages.empty() ? 0u : 1u, ORX_ERROR_BAD_ARGUMENT};
    platform::CopyDataBatchResult outcome =
        platform::SendSharedCopyDataBatch(session->GetHandle(), messages, platform::SMTO_ABORTIFHUNG);
    if (outcome.unanswered > 0 && outcome.error == 0) outcome.error = ORX_ERROR_UNKNOWN;
    return outcome;
}

platform::HWND cListenerWM::GetWindow() const
{
    return m_pThread ? m_pThread->GetWindow() : platform::kNoWindow;
}

void cListenerWM::CheckSessionsAlive()
{
    static constexpr const char* kMethod = "Halvik::KeltService::APIServer::cListenerWMWindow::OnTimer";
    std::lock_guard lock(m_csSessions);
    for (const auto& [key, session] : m_Sessions) {
        if (platform::IsWindow(key)) continue;
        const uint32_t deadKey = key;
        LogError("%s - Window %d doesn't seem to be alive!", kMethod, static_cast<int>(deadKey));
        if (m_pHandler != nullptr) m_pHandler->OnDisconnect(this, session.get());
        // A session that no client registered outlives OnDisconnect; its window is
        // gone, so it goes now, or it would be found first on every later tick and
        // keep every other dead window from being dropped.
        m_Sessions.erase(deadKey);
        return;
    }
}

std::unique_ptr<cSessionBase> cListenerWM::NewSession(uint32_t key)
{
    return std::make_unique<cSessionWM>(key);
}

}  // namespace Halvik::KeltService::APIServer
