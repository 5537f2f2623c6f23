/*
 * Implements the client as one window and a message loop. Create makes the window, FindServer
 * fills in the server's window, and only then can Send, Register and Unregister work. Requests go
 * out as a single WM_COPYDATA block, and the server's messages come back to OnMessage, which
 * passes them to the observer. Queued messages are handled only while PumpUntil runs, so a caller
 * that stops pumping stops receiving them.
 */
#include "tools/console_client.h"

#include <cstring>

#include "api/messages/chunk_types.h"
#include "platform/clock.h"
#include "platform/win32_error.h"
#include "platform/windows/registered_messages.h"
#include "platform/windows/windows.h"

using namespace Halvik::KeltService::APIServer;

namespace {

constexpr const char* kServerWindowTitle = "KELT_SERVICEMESSAGEWINDOW";
constexpr const char* kAnnouncementName = "KELT_SERVERAVAILABLE";
constexpr const char* kClientWindowTitle = "kelt-console";

}  // namespace

cConsoleClient::cConsoleClient(sObserver observer)
    : m_Observer(std::move(observer)), m_uAnnouncement(platform::RegisterWindowMessage(kAnnouncementName))
{
}

cConsoleClient::~cConsoleClient()
{
    // The window's handler captures `this`, so the window must not outlive the object.
    if (m_hWnd != platform::kNoWindow) platform::DestroyWindow(m_hWnd);
}

bool cConsoleClient::Create()
{
    m_hWnd = platform::CreateWindow(
        kClientWindowTitle, [this](platform::HWND, platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) { return OnMessage(message, wParam, lParam); });
    return m_hWnd != platform::kNoWindow;
}

int64_t cConsoleClient::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam)
{
    if (message == platform::WM_COPYDATA) {
        const auto* data = reinterpret_cast<const platform::CopyDataStruct*>(lParam);
        // A null pointer is accepted only with a size of 0, which reaches the observer as an empty
        // message. Returning 0 tells the sender that the message was not taken.
        if (data == nullptr || (data->lpData == nullptr && data->cbData != 0)) return 0;
        if (m_Observer.onChunk)
            m_Observer.onChunk(std::span(static_cast<const uint8_t*>(data->lpData), data->cbData));
        return 1;
    }
    if (message == m_uAnnouncement) {
        const auto server = static_cast<platform::HWND>(lParam);
        // The first server found is kept. Later announcements still reach the observer but do not
        // replace it.
        if (m_hServer == platform::kNoWindow) m_hServer = server;
        if (m_Observer.onAnnouncement) m_Observer.onAnnouncement(server);
        return 0;
    }
    return platform::DefWindowProc(m_hWnd, message, wParam, lParam);
}

platform::HWND cConsoleClient::FindServer(uint32_t timeoutMs)
{
    // The server's window may be found by its title, or its announcement arrives.
    PumpUntil(
        [this] {
            // Looks again at each wake-up of the loop, after the messages are handled, so an
            // announcement that has just arrived saves the search.
            if (m_hServer == platform::kNoWindow) m_hServer = platform::FindWindow(kServerWindowTitle);
            return m_hServer != platform::kNoWindow;
        },
        timeoutMs);
    return m_hServer;
}

bool cConsoleClient::Send(int32_t chunkId, std::span<const int32_t> params, uint32_t envelopeFlags,
                          std::span<const uint8_t> payload, int64_t* answer)
{
    // The parameter count is checked before the copy into the envelope's fixed array. The last
    // error is set here because no system call has failed that would set it.
    if (m_hWnd == platform::kNoWindow || m_hServer == platform::kNoWindow || params.size() > 7) {
        platform::SetLastError(platform::kErrorInvalidParameter);
        return false;
    }
    // Zeroed first, so parameters that were not given are sent as 0.
    sRequestEnvelope envelope{};
    envelope.ChunkID = chunkId;
    for (std::size_t i = 0; i < params.size(); ++i) envelope.nParams[i] = params[i];
    envelope.dwClientWindow = m_hWnd;
    envelope.dwClientFlags = envelopeFlags;

    const auto* envelopeBytes = reinterpret_cast<const uint8_t*>(&envelope);
    std::vector<uint8_t> message;
    // WM_COPYDATA carries one pointer and one size, so envelope and payload must lie in one block.
    // The vector lives until the send has returned.
    message.reserve(sizeof envelope + payload.size());
    message.insert(message.end(), envelopeBytes, envelopeBytes + sizeof envelope);
    message.insert(message.end(), payload.begin(), payload.end());

    platform::CopyDataStruct data;
    data.cbData = static_cast<uint32_t>(message.size());
    data.lpData = message.data();
    platform::LRESULT result = 0;
    // Without SMTO_BLOCK the waiting thread can still be handed messages sent to its window, so
    // onChunk may run before Send returns.
    const bool ok = platform::SendMessageTimeout(m_hServer, platform::WM_COPYDATA, m_hWnd,
                                                 reinterpret_cast<platform::LPARAM>(&data),
                                                 platform::SMTO_ABORTIFHUNG, kSendTimeoutMs, &result);
    // Written on failure too, so look at the return value before trusting the answer.
    if (answer != nullptr) *answer = result;
    return ok;
}

bool cConsoleClient::Register(const sClientRegistration* registration, uint32_t envelopeFlags,
                              int64_t* answer)
{
    std::span<const uint8_t> payload;
    if (registration != nullptr)
        payload = std::span(reinterpret_cast<const uint8_t*>(registration), sizeof *registration);
    return Send(KELTCI_REGISTER, {}, envelopeFlags, payload, answer);
}

bool cConsoleClient::Unregister(int64_t* answer)
{
    return Send(KELTCI_UNREGISTER, {}, 0, {}, answer);
}

// Handles everything queued, then asks `done`, then checks the time. `done` is therefore asked at
// least once, even with a timeout of 0, and wins over a timeout reached in the same round.
bool cConsoleClient::PumpUntil(const std::function<bool()>& done, uint32_t timeoutMs)
{
    platform::Clock& clock = platform::MessageClock();
    const uint32_t start = clock.TickCount();
    for (;;) {
        platform::MSG msg;
        while (platform::PeekMessage(msg, platform::PM_REMOVE)) platform::DispatchMessage(msg);
        if (done()) return true;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32.
        const uint32_t elapsed = clock.TickCount() - start;
        if (elapsed >= timeoutMs) return false;
        // Sleeps until a message comes or the rest of the time is over. The check above keeps the
        // difference from going below zero. A condition that changes without a message is noticed
        // only at the next wake-up.
        platform::MsgWaitForMultipleObjects({}, timeoutMs - elapsed);
    }
}
