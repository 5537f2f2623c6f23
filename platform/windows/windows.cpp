// Windows of this process and the messages sent and posted to them, wherever
// their receiver lives: the calling thread, another thread, another process.
#include "platform/windows/windows.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/text.h"
#include "platform/win32_error.h"
#include "platform/windows/window_connections.h"
#include "platform/windows/window_registry.h"
#include "platform/windows/window_sending.h"
#include "platform/windows/window_sockets.h"

namespace platform {
namespace {

using detail::FindLocalWindow;
using detail::WindowRecord;

// The largest copy-data buffer a thread keeps for its next send (a scanner
// message fits).
constexpr std::size_t kKeptCopyDataBytes = 512u * 1024u;

// A message sent to a window of another thread of this process, with what its
// sender waits for. A thread reuses its last one once nobody else holds it (the
// receiver let go, no outer send of the thread still waits on it), so a stream of
// sends allocates nothing: the copy-data buffer keeps its capacity, the event its
// waiter list.
struct LocalSend : detail::SentMessage {
    Event done{ResetMode::Manual};
    std::mutex mutex;
    uint32_t status = 0;
    LRESULT result = 0;

    LocalSend()
    {
        // Called by the receiver through the queue's reference to this object, so
        // `this` outlives the call.
        complete = [this](uint32_t code, LRESULT value) {
            {
                std::lock_guard lock(mutex);
                status = code;
                result = value;
            }
            done.Set();
        };
    }
};

std::shared_ptr<LocalSend> TakeLocalSend()
{
    thread_local std::shared_ptr<LocalSend> t_last;
    if (!t_last || t_last.use_count() != 1) {
        t_last = std::make_shared<LocalSend>();
        return t_last;
    }
    // The receiver's last touch of it happens before its reference went.
    std::atomic_thread_fence(std::memory_order_acquire);
    t_last->done.Reset();
    t_last->status = 0;
    t_last->result = 0;
    return t_last;
}

// Copy data shared by the sender (SendSharedCopyDataTimeout).
struct SharedCopyData {
    uint32_t dwData = 0;
    std::shared_ptr<const uint8_t[]> bytes;
    uint32_t size = 0;
};

// How long a sender looks for the reply of a window of another thread of this
// process before it blocks. Such a receiver usually answers within microseconds;
// a reply found without blocking saves the sender a sleep and a wake-up.
constexpr auto kReplySpin = std::chrono::microseconds(20);

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Spins until `done` is set, at most kReplySpin. A message sent to this thread
// meanwhile waits for the spin's end; the thread's wake event cannot end the
// spin, as it stays set by other input that a send leaves queued.
void SpinForReply(const Event& done)
{
    const auto end = std::chrono::steady_clock::now() + kReplySpin;
    for (unsigned i = 1;; ++i) {
        if (done.IsSet()) return;
        CpuRelax();
        if (i % 16 == 0 && std::chrono::steady_clock::now() >= end) return;
    }
}

// Sends to a window of another thread of this process and waits for the owner's
// result, handling messages sent to the caller's own windows meanwhile. With
// `shared`, the message is a WM_COPYDATA of those bytes.
uint32_t SendToOtherThread(const WindowRecord& window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                           uint32_t timeoutMs, LRESULT* result, const SharedCopyData* shared = nullptr)
{
    const std::shared_ptr<LocalSend> sent = TakeLocalSend();
    sent->hwnd = window.hwnd;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->sender = detail::SenderForCurrentThread();
    sent->hasCopyData = message == WM_COPYDATA;
    sent->dwData = 0;
    sent->copyData.clear();
    if (sent->copyData.capacity() > kKeptCopyDataBytes) sent->copyData.shrink_to_fit();
    sent->sharedData.reset();
    sent->sharedSize = 0;
    if (shared != nullptr) {
        sent->dwData = shared->dwData;
        sent->sharedData = shared->bytes;
        sent->sharedSize = shared->size;
    } else if (sent->hasCopyData) {
        // The receiver gets its own copy, so a sender that times out may free its bytes.
        const auto* copyData = reinterpret_cast<const CopyDataStruct*>(lParam);
        sent->dwData = copyData->dwData;
        const auto* bytes = static_cast<const std::byte*>(copyData->lpData);
        sent->copyData.assign(bytes, bytes + copyData->cbData);
        sent->lParam = 0;
    }
    detail::QueueSentMessage(window, sent);

    const bool handleIncoming = (flags & SMTO_BLOCK) == 0;
    const auto queue = detail::CurrentQueue();
    Clock& clock = MessageClock();
    const uint32_t start = clock.TickCount();
    SpinForReply(sent->done);
    for (;;) {
        if (handleIncoming) detail::HandleSentMessages(*queue);
        if (sent->done.IsSet()) break;
        uint32_t remaining = kInfinite;
        if (timeoutMs != kInfinite) {
            const uint32_t elapsed = clock.TickCount() - start;
            if (elapsed >= timeoutMs) break;
            remaining = timeoutMs - elapsed;
        }
        Event* events[] = {&sent->done, &queue->wake};
        clock.WaitAny(std::span<Event* const>(events, handleIncoming ? 2 : 1), remaining);
    }
    queue->Wake();  // input seen while waiting is still queued
    std::lock_guard lock(sent->mutex);
    if (!sent->done.IsSet()) return kErrorTimeout;
    sent->sharedData.reset();  // the receiver is done with them
    if (sent->status == 0 && result) *result = sent->result;
    return sent->status;
}

uint32_t SendToWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, uint32_t timeoutMs,
                      LRESULT* result)
{
    if (const auto window = FindLocalWindow(hwnd)) {
        if (window->owner == detail::CurrentQueue()) {
            const LRESULT value =
                detail::CallProcedure(*window, detail::SenderForCurrentThread(), message, wParam, lParam);
            if (result) *result = value;
            return 0;
        }
        return SendToOtherThread(*window, message, wParam, lParam, flags, timeoutMs, result);
    }
    if (hwnd == kNoWindow) return kErrorInvalidWindowHandle;
    const CopyDataStruct* copyData =
        message == WM_COPYDATA ? reinterpret_cast<const CopyDataStruct*>(lParam) : nullptr;
    return detail::SendFrame(hwnd, FrameKind::Sent, message, wParam, copyData ? 0 : lParam, copyData, flags,
                             timeoutMs, result);
}

bool PostToWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (const auto window = FindLocalWindow(hwnd)) {
        const MSG msg{hwnd, message, wParam, lParam, MessageClock().TickCount()};
        return detail::QueuePostedMessage(*window->owner, msg) || FailWith(kErrorInvalidWindowHandle);
    }
    if (hwnd == kNoWindow) return FailWith(kErrorInvalidWindowHandle);
    // A post never waits: the frame goes into the connection's buffer, a new
    // connection's when a kept one has no room.
    const uint32_t status =
        detail::SendFrame(hwnd, FrameKind::Posted, message, wParam, lParam, nullptr, SMTO_BLOCK, 0, nullptr);
    return status == 0 || FailWith(status);
}

}  // namespace

HWND CreateWindow(std::string_view title, WindowProc procedure)
{
    auto window = std::make_shared<WindowRecord>();
    window->owner = detail::CurrentQueue();
    window->hwnd = detail::CreateWindowSocket(window->listenFd);
    if (window->hwnd == kNoWindow) return kNoWindow;
    window->title = std::string(title);
    window->procedure = std::move(procedure);
    if (!detail::WriteTitleFile(window->hwnd, window->title)) {
        const uint32_t error = GetLastError();
        detail::CloseWindowSocket(window->hwnd, window->listenFd);
        SetLastError(error);
        return kNoWindow;
    }
    const HWND hwnd = window->hwnd;
    const int listenFd = window->listenFd;
    detail::AddLocalWindow(std::move(window));
    detail::ServeWindowSocket(hwnd, listenFd);
    return hwnd;
}

bool DestroyWindow(HWND hwnd)
{
    const auto window = FindLocalWindow(hwnd);
    if (!window) return FailWith(kErrorInvalidWindowHandle);
    if (window->owner != detail::CurrentQueue()) return FailWith(kErrorAccessDenied);
    detail::CallProcedure(*window, kNoWindow, WM_DESTROY, 0, 0);
    detail::RemoveWindow(window);
    return true;
}

bool IsWindow(HWND hwnd)
{
    if (hwnd == kNoWindow || hwnd == HWND_BROADCAST) return false;
    if (FindLocalWindow(hwnd)) return true;
    return detail::RemoteWindowAlive(hwnd);
}

bool SetWindowText(HWND hwnd, std::string_view title)
{
    const auto window = FindLocalWindow(hwnd);
    if (!window) return FailWith(IsWindow(hwnd) ? kErrorAccessDenied : kErrorInvalidWindowHandle);
    if (!detail::WriteTitleFile(hwnd, title)) return false;
    window->title = std::string(title);
    return true;
}

std::optional<std::string> GetWindowText(HWND hwnd)
{
    if (const auto window = FindLocalWindow(hwnd)) return window->title;
    if (!IsWindow(hwnd)) {
        SetLastError(kErrorInvalidWindowHandle);
        return std::nullopt;
    }
    return detail::ReadTitleFile(hwnd).value_or(std::string());
}

HWND FindWindow(std::string_view title)
{
    for (const auto& window : detail::LocalWindows())
        if (EqualsNoCase(window->title, title)) return window->hwnd;
    for (const HWND hwnd : detail::ListedWindows()) {
        if (FindLocalWindow(hwnd)) continue;
        const auto text = detail::ReadTitleFile(hwnd);
        if (text && EqualsNoCase(*text, title) && detail::RemoteWindowAlive(hwnd)) return hwnd;
    }
    return kNoWindow;
}

uint32_t GetWindowThreadId(HWND hwnd)
{
    const auto window = FindLocalWindow(hwnd);
    return window ? window->owner->threadId : 0;
}

std::vector<HWND> GetProcessWindows(uint32_t processId)
{
    std::vector<HWND> handles;
    if (processId == static_cast<uint32_t>(getpid())) {
        for (const auto& window : detail::LocalWindows()) handles.push_back(window->hwnd);
        std::sort(handles.begin(), handles.end());
        return handles;
    }
    for (const HWND hwnd : detail::ListedWindows()) {
        if (FindLocalWindow(hwnd)) continue;
        int fd = -1;
        if (detail::ConnectToWindow(hwnd, fd) != detail::ConnectResult::Connected) continue;
        const pid_t owner = detail::PeerProcess(fd);
        close(fd);
        if (owner > 0 && static_cast<uint32_t>(owner) == processId) handles.push_back(hwnd);
    }
    return handles;
}

LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) return FailWith(kErrorInvalidParameter);
    if (hwnd == kNoWindow) {
        const MSG msg{kNoWindow, message, wParam, lParam, MessageClock().TickCount()};
        return detail::QueuePostedMessage(*detail::CurrentQueue(), msg);
    }
    if (hwnd == HWND_BROADCAST) {
        for (const HWND target : detail::ListedWindows()) PostToWindow(target, message, wParam, lParam);
        return true;
    }
    return PostToWindow(hwnd, message, wParam, lParam);
}

bool PostThreadMessage(uint32_t threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) return FailWith(kErrorInvalidParameter);
    const auto queue = detail::QueueOfThread(threadId);
    const MSG msg{kNoWindow, message, wParam, lParam, MessageClock().TickCount()};
    return (queue && detail::QueuePostedMessage(*queue, msg)) || FailWith(kErrorInvalidThreadId);
}

void PostQuitMessage(int exitCode)
{
    const auto queue = detail::CurrentQueue();
    {
        std::lock_guard lock(queue->mutex);
        queue->quit = true;
        queue->quitCode = exitCode;
    }
    queue->Wake();
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    return SendMessageTimeout(hwnd, message, wParam, lParam, SMTO_NORMAL, kInfinite, &result) ? result : 0;
}

bool SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, uint32_t timeoutMs,
                        LRESULT* result)
{
    if (result) *result = 0;
    if (message == WM_COPYDATA) {
        const auto* copyData = reinterpret_cast<const CopyDataStruct*>(lParam);
        if (!copyData || (copyData->cbData > 0 && !copyData->lpData) || copyData->cbData > kMaxCopyDataBytes)
            return FailWith(kErrorInvalidParameter);
    }
    if (hwnd != HWND_BROADCAST) {
        const uint32_t status = SendToWindow(hwnd, message, wParam, lParam, flags, timeoutMs, result);
        return status == 0 || FailWith(status);
    }
    uint32_t firstFailure = 0;
    for (const HWND target : detail::ListedWindows()) {
        const uint32_t status = SendToWindow(target, message, wParam, lParam, flags, timeoutMs, nullptr);
        if (status != 0 && status != kErrorInvalidWindowHandle && firstFailure == 0) firstFailure = status;
    }
    return firstFailure == 0 || FailWith(firstFailure);
}

bool SendSharedCopyDataTimeout(HWND hwnd, WPARAM wParam, uint32_t dwData,
                               std::shared_ptr<const uint8_t[]> bytes, uint32_t size, UINT flags,
                               uint32_t timeoutMs, LRESULT* result)
{
    if (result) *result = 0;
    if ((size > 0 && !bytes) || size > kMaxCopyDataBytes) return FailWith(kErrorInvalidParameter);
    if (hwnd != HWND_BROADCAST) {
        const auto window = FindLocalWindow(hwnd);
        if (window && window->owner != detail::CurrentQueue()) {
            const SharedCopyData shared{dwData, std::move(bytes), size};
            const uint32_t status =
                SendToOtherThread(*window, WM_COPYDATA, wParam, 0, flags, timeoutMs, result, &shared);
            return status == 0 || FailWith(status);
        }
    }
    const CopyDataStruct copyData{dwData, size, bytes.get()};
    return SendMessageTimeout(hwnd, WM_COPYDATA, wParam, reinterpret_cast<LPARAM>(&copyData), flags,
                              timeoutMs, result);
}

CopyDataBatchResult SendSharedCopyDataBatch(HWND hwnd, std::span<const SharedCopyDataMessage> messages,
                                            UINT flags)
{
    const auto valid = [](const SharedCopyDataMessage& message) {
        return (message.size == 0 || message.bytes) && message.size <= kMaxCopyDataBytes;
    };
    const bool remote = messages.size() > 1 && hwnd != HWND_BROADCAST && hwnd != kNoWindow &&
                        !FindLocalWindow(hwnd) && std::all_of(messages.begin(), messages.end(), valid);
    CopyDataBatchResult outcome;
    if (remote) {
        std::vector<detail::CopyDataFrame> frames;
        frames.reserve(messages.size());
        for (const SharedCopyDataMessage& message : messages)
            frames.push_back({message.bytes.get(), message.size, message.timeoutMs});
        outcome = detail::SendCopyDataBatch(hwnd, frames, flags);
        if (outcome.error != 0) SetLastError(outcome.error);
        return outcome;
    }
    // A single message takes the plain send, and a window of this process each
    // message as it comes: no batch saves them anything.
    for (const SharedCopyDataMessage& message : messages) {
        if (!SendSharedCopyDataTimeout(hwnd, 0, 0, message.bytes, message.size, flags, message.timeoutMs,
                                       nullptr)) {
            outcome.unanswered = 1;
            outcome.error = GetLastError();
            return outcome;
        }
        ++outcome.answered;
    }
    return outcome;
}

}  // namespace platform
