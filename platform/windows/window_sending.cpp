#include "platform/windows/window_sending.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/io/fd_watcher.h"
#include "platform/win32_error.h"
#include "platform/windows/window_kept_connections.h"
#include "platform/windows/window_registry.h"
#include "platform/windows/window_sockets.h"
#include "platform/windows/windows.h"

namespace platform::detail {
namespace {

class PendingReply;

// How long the sending thread reads its reply itself before the fd watcher takes over.
constexpr uint32_t kDirectReplyMs = 20;
// A window whose backlog is full takes a post on a later try, for this long at most.
constexpr auto kBusyPostWait = std::chrono::milliseconds(2000);
constexpr auto kBusyPostRetry = std::chrono::microseconds(500);

std::atomic<uint64_t> g_postponedPosts{0};

// Windows that did not answer in time, each with the reply still awaited. Never
// destroyed: the fd watcher thread may finish a reply while the process exits.
struct HungWindows {
    std::mutex mutex;
    std::map<HWND, std::shared_ptr<PendingReply>> windows;
    // How many windows are hung, written under the lock: with none (nearly always)
    // a send neither asks nor clears under a lock that every sending thread takes.
    std::atomic<std::size_t> count{0};
};
HungWindows& Hung()
{
    static auto* hung = new HungWindows;
    return *hung;
}

void ClearHung(HWND hwnd)
{
    if (Hung().count == 0) return;
    std::lock_guard lock(Hung().mutex);
    Hung().windows.erase(hwnd);
    Hung().count = Hung().windows.size();
}

// How a reply ended: its status and result, or why none came.
struct ReplyOutcome {
    uint32_t status = 0;
    LRESULT result = 0;
    bool endedBeforeReply = false;  // the connection ended before any byte of the reply
    bool replied = false;           // a well-formed reply came
};

// Gathers the replies of one connection from a non-blocking socket, on whichever
// thread reads them. It reads at most the bytes of the `replies` replies it was
// made for, all that have come in one call: a batch's replies that came together
// cost one read, and no byte past the last awaited reply is taken.
class ReplyReader {
public:
    explicit ReplyReader(std::size_t replies = 1) : m_bytes(replies * kReplySize) {}

    // A whole reply has come and waits to be taken: Read needs no call.
    bool HasReply() const { return m_end - m_begin >= kReplySize; }

    // Takes the next reply: false while it is incomplete, true with its outcome.
    bool Read(int fd, ReplyOutcome& outcome)
    {
        while (!HasReply()) {
            const ssize_t got = recv(fd, m_bytes.data() + m_end, m_bytes.size() - m_end, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && errno == EAGAIN) return false;
            // Closed before the reply: the window went away.
            if (got <= 0) {
                outcome = ReplyOutcome{kErrorInvalidWindowHandle, 0, m_end == m_begin, false};
                return true;
            }
            m_end += static_cast<std::size_t>(got);
        }
        std::array<std::byte, kReplySize> bytes;
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_begin), kReplySize, bytes.begin());
        m_begin += kReplySize;
        Reply reply;
        outcome = DecodeReply(bytes, reply) ? ReplyOutcome{reply.status, reply.result, false, true}
                                            : ReplyOutcome{kErrorInvalidData, 0, false, false};
        return true;
    }

private:
    std::vector<std::byte> m_bytes;
    std::size_t m_begin = 0;  // the next reply's first byte
    std::size_t m_end = 0;    // bytes read so far
};

// Gives the connection back after its reply: only one that carried a clean
// answer in time serves again.
void EndLease(ConnectionLease& lease, const ReplyOutcome& outcome, bool abandoned)
{
    if (outcome.replied && outcome.status == 0 && !abandoned)
        GiveBackConnection(lease);
    else
        DropConnection(lease);
}

// The reply to one sent frame, read on the fd watcher thread as soon as it comes;
// the connection is then given back (kept for the next message, or closed). A
// sender that gave up abandons it: the reply is still read when it comes, the
// connection closed, and the window is then hung no more.
class PendingReply : public std::enable_shared_from_this<PendingReply> {
public:
    // Goes on with the bytes of the reply that `reader` already has. With
    // `handsBack`, more replies follow on the connection: a clean one leaves it to
    // the sender (TakeBack) instead of giving it back.
    PendingReply(ConnectionLease lease, const ReplyReader& reader, bool handsBack = false)
        : m_lease(lease), m_fd(lease.fd), m_hwnd(lease.hwnd), m_handsBack(handsBack), m_reader(reader)
    {
    }
    ~PendingReply()
    {
        if (m_fd >= 0) DropConnection(m_lease);
    }

    // Starts reading; 0, or the error that keeps it from starting.
    uint32_t Arm()
    {
        std::lock_guard lock(m_mutex);
        if (m_done) return 0;
        if (FdWatcher::Instance().Watch(m_fd, FdReady::Read,
                                        [self = shared_from_this()] { self->OnReadable(); }))
            return 0;
        return GetLastError();
    }

    Event& Done() { return m_doneEvent; }

    // True when the connection ended before any byte of the reply came.
    bool EndedBeforeReply()
    {
        std::lock_guard lock(m_mutex);
        return m_outcome.endedBeforeReply;
    }

    // True with the reply's status and result once it is read (or failed).
    bool Result(uint32_t& status, LRESULT& result)
    {
        std::lock_guard lock(m_mutex);
        if (!m_done) return false;
        status = m_outcome.status;
        result = m_outcome.result;
        return true;
    }

    // The connection of a clean reply read with `handsBack`, for the next one, and
    // the replies read with it.
    ConnectionLease TakeBack(ReplyReader& reader)
    {
        std::lock_guard lock(m_mutex);
        reader = m_reader;
        return m_lease;
    }

    // The sender stops waiting: false when the reply came meanwhile (Result has
    // it), else the window is hung until the reply comes.
    bool Abandon()
    {
        std::lock_guard lock(m_mutex);
        if (m_done) return false;
        m_abandoned = true;
        std::lock_guard hungLock(Hung().mutex);
        Hung().windows[m_hwnd] = shared_from_this();
        Hung().count = Hung().windows.size();
        return true;
    }

private:
    void OnReadable()
    {
        ReplyOutcome outcome;
        if (!m_reader.Read(m_fd, outcome)) {
            Arm();
            return;
        }
        bool abandoned;
        bool handedBack;
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
            m_outcome = outcome;
            m_fd = -1;
            abandoned = m_abandoned;
            if (abandoned) ClearHung(m_hwnd);
            handedBack = m_handsBack && !abandoned && outcome.replied && outcome.status == 0;
        }
        FdWatcher::Instance().Unwatch(m_lease.fd);  // from its own callback: returns at once
        if (!handedBack) EndLease(m_lease, outcome, abandoned);
        m_doneEvent.Set();
    }

    std::mutex m_mutex;  // guards what follows but the reader, used only on the watcher thread
    ConnectionLease m_lease;
    int m_fd;  // -1 once the lease is given back
    const HWND m_hwnd;
    const bool m_handsBack;
    bool m_done = false;
    bool m_abandoned = false;
    ReplyOutcome m_outcome;
    ReplyReader m_reader;
    Event m_doneEvent{ResetMode::Manual};
};

// Waits on the message clock until `fd` is ready for writing; while waiting,
// handles messages sent to the calling thread's windows. False after the deadline
// (last error 1460).
class WriteWait {
public:
    WriteWait(int fd, uint32_t start, uint32_t timeoutMs, bool handleIncoming)
        : m_fd(fd), m_start(start), m_timeout(timeoutMs), m_handleIncoming(handleIncoming)
    {
    }
    ~WriteWait()
    {
        if (m_watched) FdWatcher::Instance().Unwatch(m_fd);
    }

    // True when it watched the descriptor (replacing any earlier watch of it).
    bool Watched() const { return m_watched; }

    bool Wait()
    {
        if (!m_queue) m_queue = CurrentQueue();
        m_watched = true;
        for (;;) {
            if (m_handleIncoming) HandleSentMessages(*m_queue);
            if (!FdWatcher::Instance().WatchToEvent(m_fd, FdReady::Write, m_ready)) return false;
            const uint32_t remaining = Remaining(m_start, m_timeout);
            if (remaining == 0) {
                SetLastError(kErrorTimeout);
                return false;
            }
            Event* events[] = {&m_ready, &m_queue->wake};
            const uint32_t woken =
                MessageClock().WaitAny(std::span<Event* const>(events, m_handleIncoming ? 2 : 1), remaining);
            if (woken == 0) return true;
            if (woken != 1 && woken != kWaitTimeout) {
                SetLastError(kErrorInvalidHandle);
                return false;
            }
        }
    }

    // Milliseconds left of `timeoutMs` since `start` on the message clock.
    static uint32_t Remaining(uint32_t start, uint32_t timeoutMs)
    {
        if (timeoutMs == kInfinite) return kInfinite;
        const uint32_t elapsed = MessageClock().TickCount() - start;
        return elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
    }

private:
    int m_fd;
    uint32_t m_start;
    uint32_t m_timeout;
    bool m_handleIncoming;
    bool m_watched = false;
    std::shared_ptr<ThreadQueue> m_queue;
    Event m_ready{ResetMode::Auto};
};

// Writes the parts in order, in as few calls as the socket takes; `written` counts
// the parts written whole. 0, or the Win32 error: 1460 when the deadline passed,
// 1400 when the peer closed.
uint32_t WriteParts(int fd, WriteWait& wait, std::span<iovec> parts, std::size_t& written)
{
    written = 0;
    while (written < parts.size()) {
        if (parts[written].iov_len == 0) {
            ++written;
            continue;
        }
        msghdr message{};
        message.msg_iov = parts.data() + written;
        message.msg_iovlen = std::min<std::size_t>(parts.size() - written, IOV_MAX);
        const ssize_t sent = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent > 0) {
            for (auto count = static_cast<std::size_t>(sent); count > 0;) {
                iovec& part = parts[written];
                const std::size_t taken = std::min(count, part.iov_len);
                part.iov_base = static_cast<std::byte*>(part.iov_base) + taken;
                part.iov_len -= taken;
                count -= taken;
                if (part.iov_len == 0) ++written;
            }
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno == EAGAIN) {
            if (!wait.Wait()) return GetLastError();
            continue;
        }
        return kErrorInvalidWindowHandle;
    }
    return 0;
}

// The parts of one frame: its header and its copy-data bytes.
std::array<iovec, 2> FrameParts(const std::array<std::byte, kFrameHeaderSize>& header, const void* bytes,
                                uint32_t size)
{
    return {iovec{const_cast<std::byte*>(header.data()), header.size()},
            iovec{const_cast<void*>(bytes), size}};
}

bool HasSentMessages(ThreadQueue& queue)
{
    std::lock_guard lock(queue.mutex);
    return !queue.sent.empty();
}

// The sending thread reads its reply itself while it has nothing else to do: for
// at most kDirectReplyMs of real time (then the wait goes on on the message
// clock) and only until a message is sent to its windows (when `queue` is given):
// the fd watcher then takes over the reading before the thread handles it.
// True with the outcome when the reply came or the connection ended. Sets
// `tookWake` when it consumed a signal of the queue's wake event.
bool ReadReplyDirectly(int fd, ReplyReader& reader, ThreadQueue* queue, uint32_t start, uint32_t timeoutMs,
                       ReplyOutcome& outcome, bool& tookWake)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDirectReplyMs);
    Event* events[] = {queue ? &queue->wake : nullptr};
    const std::span<Event* const> wake(events, queue ? 1 : 0);
    // Right after the frame went out its reply is not there yet: wait first,
    // unless it came with an earlier one.
    for (bool readable = reader.HasReply();;) {
        if (readable && reader.Read(fd, outcome)) return true;
        if (queue && HasSentMessages(*queue)) return false;
        const uint32_t remaining = WriteWait::Remaining(start, timeoutMs);
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (remaining == 0 || left <= 0) return false;
        const uint32_t woken = WaitAnyOrReadable(wake, fd, std::min(remaining, static_cast<uint32_t>(left)));
        if (queue && woken == 0) tookWake = true;
        readable = woken == wake.size();
    }
}

// Waits for the reply on the message clock, handling messages sent to the calling
// thread's windows meanwhile; 1460 when it does not come in time.
uint32_t AwaitReply(PendingReply& pending, const std::shared_ptr<ThreadQueue>& queue, uint32_t start,
                    uint32_t timeoutMs, bool handleIncoming, LRESULT* result)
{
    uint32_t status = 0;
    LRESULT value = 0;
    for (;;) {
        if (pending.Result(status, value)) break;
        if (handleIncoming) HandleSentMessages(*queue);
        if (pending.Result(status, value)) break;
        const uint32_t remaining = WriteWait::Remaining(start, timeoutMs);
        if (remaining == 0) {
            if (pending.Abandon()) {
                queue->Wake();
                return kErrorTimeout;
            }
            continue;  // the reply came just now
        }
        Event* events[] = {&pending.Done(), &queue->wake};
        MessageClock().WaitAny(std::span<Event* const>(events, handleIncoming ? 2 : 1), remaining);
    }
    queue->Wake();  // input seen while waiting is still queued
    if (status == 0 && result) *result = value;
    return status;
}

// A post does not fail for a window that is alive and only slow to accept (its
// backlog full, as after a burst of posts, each on a connection of its own): the
// connection is tried again, in real time, for kBusyPostWait at most.
ConnectResult TakeConnectionForPost(HWND hwnd, bool mayReuse, ConnectionLease& lease)
{
    const auto until = std::chrono::steady_clock::now() + kBusyPostWait;
    ConnectResult result = TakeConnection(hwnd, mayReuse, lease);
    if (result == ConnectResult::Busy) ++g_postponedPosts;
    while (result == ConnectResult::Busy && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(kBusyPostRetry);
        result = TakeConnection(hwnd, mayReuse, lease);
    }
    return result;
}

// Sends the frames over one connection to the window and adds what became of
// them to `outcome`: all of them over a connection that may be kept, else the
// first one alone.
void SendOverOneConnection(HWND hwnd, std::span<const CopyDataFrame> frames, UINT flags,
                           CopyDataBatchResult& outcome)
{
    const auto fail = [&](uint32_t status, std::size_t unanswered) {
        outcome.unanswered = unanswered;
        outcome.error = status;
    };
    if ((flags & SMTO_ABORTIFHUNG) != 0 && IsWindowHung(hwnd)) return fail(kErrorTimeout, 1);
    const uint32_t start = MessageClock().TickCount();
    const bool handleIncoming = (flags & SMTO_BLOCK) == 0;
    FrameHeader header;
    header.message = WM_COPYDATA;
    header.sender = SenderForCurrentThread();
    // A kept connection that the window closed meanwhile is replaced once by a new one.
    for (bool mayReuse = true;; mayReuse = false) {
        ConnectionLease lease;
        switch (TakeConnection(hwnd, mayReuse, lease)) {
            case ConnectResult::Connected:
                break;
            case ConnectResult::Gone:
                ClearHung(hwnd);
                return fail(kErrorInvalidWindowHandle, 1);
            case ConnectResult::Busy:
                return fail(kErrorTimeout, 1);
            case ConnectResult::Failed:
                return fail(GetLastError(), 1);
        }
        // Only a window that serves connections side by side is known to read a
        // frame while an earlier one of the connection waits for its answer.
        const std::size_t count = lease.keepable ? frames.size() : 1;
        std::vector<std::array<std::byte, kFrameHeaderSize>> headers(count);
        std::vector<iovec> parts;
        parts.reserve(2 * count);
        uint32_t writeTimeout = 0;  // the frames are written within the longest of their time-outs
        for (std::size_t i = 0; i < count; ++i) {
            header.cbData = frames[i].size;
            headers[i] = EncodeFrameHeader(header);
            const auto frame = FrameParts(headers[i], frames[i].bytes, frames[i].size);
            parts.insert(parts.end(), frame.begin(), frame.end());
            writeTimeout = std::max(writeTimeout, frames[i].timeoutMs);
        }
        const bool reused = lease.reused;
        uint32_t status = 0;
        std::size_t partsWritten = 0;
        bool tookWake = false;  // a wait consumed a signal of the queue's wake event
        {
            WriteWait wait(lease.fd, start, writeTimeout, handleIncoming);
            status = WriteParts(lease.fd, wait, parts, partsWritten);
            tookWake = wait.Watched();
        }
        const auto queue = CurrentQueue();
        if (status != 0) {
            DropConnection(lease);
            if (tookWake) queue->Wake();
            if (reused && status == kErrorInvalidWindowHandle) continue;
            // The frames written whole may still be handled; the one cut short is the failed one.
            return fail(status, std::min(count, partsWritten / 2 + 1));
        }
        uint32_t replyStart = start;
        ReplyReader reader(count);
        for (std::size_t i = 0; i < count; ++i) {
            const bool last = i + 1 == count;
            ReplyOutcome reply;
            bool endedBeforeReply = false;
            if (ReadReplyDirectly(lease.fd, reader, handleIncoming ? queue.get() : nullptr, replyStart,
                                  frames[i].timeoutMs, reply, tookWake)) {
                // The connection serves the next frame's reply unless this one was the last or failed.
                if (last || !reply.replied || reply.status != 0) EndLease(lease, reply, false);
                status = reply.status;
                endedBeforeReply = reply.endedBeforeReply;
            } else {
                const auto pending = std::make_shared<PendingReply>(lease, reader, !last);
                if (const uint32_t armed = pending->Arm(); armed != 0) {
                    outcome.answered += i;
                    return fail(armed, count - i);
                }
                status =
                    AwaitReply(*pending, queue, replyStart, frames[i].timeoutMs, handleIncoming, nullptr);
                endedBeforeReply = pending->EndedBeforeReply();
                if (status == 0 && !last) lease = pending->TakeBack(reader);
            }
            if (status != 0) {
                if (tookWake) queue->Wake();  // input seen while waiting is still queued
                // A kept connection closed by the window before it read a frame: none was handled.
                if (i == 0 && status == kErrorInvalidWindowHandle && reused && endedBeforeReply) break;
                if (status != kErrorTimeout) ClearHung(hwnd);
                outcome.answered += i;
                return fail(status, count - i);
            }
            replyStart = MessageClock().TickCount();
        }
        if (status != 0) continue;
        if (tookWake) queue->Wake();
        ClearHung(hwnd);
        outcome.answered += count;
        return;
    }
}

}  // namespace

uint64_t PostponedPosts()
{
    return g_postponedPosts;
}

bool IsWindowHung(HWND hwnd)
{
    if (Hung().count == 0) return false;
    std::lock_guard lock(Hung().mutex);
    return Hung().windows.count(hwnd) != 0;
}

uint32_t SendFrame(HWND hwnd, FrameKind kind, UINT message, WPARAM wParam, LPARAM lParam,
                   const CopyDataStruct* copyData, UINT flags, uint32_t timeoutMs, LRESULT* result)
{
    const uint32_t size = copyData ? copyData->cbData : 0;
    if (size > kMaxCopyDataBytes || (size > 0 && copyData->lpData == nullptr)) return kErrorInvalidParameter;
    if ((flags & SMTO_ABORTIFHUNG) != 0 && IsWindowHung(hwnd)) return kErrorTimeout;
    const uint32_t start = MessageClock().TickCount();
    FrameHeader header;
    header.kind = kind;
    header.message = message;
    header.sender = SenderForCurrentThread();
    header.wParam = wParam;
    header.lParam = lParam;
    header.dwData = copyData ? copyData->dwData : 0;
    header.cbData = size;
    const auto headerBytes = EncodeFrameHeader(header);
    const bool handleIncoming = (flags & SMTO_BLOCK) == 0;
    // A posted frame that the receiver refuses ends its connection unanswered, so
    // only one it takes leaves the connection fit for the next message.
    const bool postKeepsConnection = header.sender != kNoWindow && message >= kFirstRegisteredMessage;
    // A kept connection that the window closed meanwhile is replaced once by a new one.
    for (bool mayReuse = true;; mayReuse = false) {
        ConnectionLease lease;
        switch (kind == FrameKind::Posted ? TakeConnectionForPost(hwnd, mayReuse, lease)
                                          : TakeConnection(hwnd, mayReuse, lease)) {
            case ConnectResult::Connected:
                break;
            case ConnectResult::Gone:
                ClearHung(hwnd);
                return kErrorInvalidWindowHandle;
            case ConnectResult::Busy:
                return kErrorTimeout;  // its backlog is full: the owner does not accept
            case ConnectResult::Failed:
                return GetLastError();
        }
        uint32_t status = 0;
        bool tookWake = false;  // a wait consumed a signal of the queue's wake event
        {
            WriteWait wait(lease.fd, start, timeoutMs, handleIncoming);
            auto parts = FrameParts(headerBytes, size > 0 ? copyData->lpData : nullptr, size);
            std::size_t written = 0;
            status = WriteParts(lease.fd, wait, parts, written);
            tookWake = wait.Watched();
        }
        if (status != 0) {
            DropConnection(lease);
            // A post finds no room on a kept connection whose window lags behind
            // (nothing of the frame was written then): a new connection takes it.
            const bool postWithoutRoom = kind == FrameKind::Posted && status == kErrorTimeout;
            if (lease.reused && (status == kErrorInvalidWindowHandle || postWithoutRoom)) continue;
            return status;
        }
        if (kind == FrameKind::Posted) {
            if (postKeepsConnection)
                GiveBackConnection(lease);
            else
                DropConnection(lease);
            return 0;
        }
        const bool reused = lease.reused;
        const auto queue = CurrentQueue();
        ReplyReader reader;
        ReplyOutcome outcome;
        bool endedBeforeReply;
        if (ReadReplyDirectly(lease.fd, reader, handleIncoming ? queue.get() : nullptr, start, timeoutMs,
                              outcome, tookWake)) {
            EndLease(lease, outcome, false);
            if (tookWake) queue->Wake();  // input seen while waiting is still queued
            status = outcome.status;
            if (status == 0 && result) *result = outcome.result;
            endedBeforeReply = outcome.endedBeforeReply;
        } else {
            const auto pending = std::make_shared<PendingReply>(lease, reader);
            if (const uint32_t armed = pending->Arm(); armed != 0) return armed;
            status = AwaitReply(*pending, queue, start, timeoutMs, handleIncoming, result);
            endedBeforeReply = pending->EndedBeforeReply();
        }
        if (status == kErrorInvalidWindowHandle && reused && endedBeforeReply) continue;
        if (status != kErrorTimeout) ClearHung(hwnd);
        return status;
    }
}

CopyDataBatchResult SendCopyDataBatch(HWND hwnd, std::span<const CopyDataFrame> frames, UINT flags)
{
    CopyDataBatchResult outcome;
    while (outcome.answered < frames.size() && outcome.error == 0)
        SendOverOneConnection(hwnd, frames.subspan(outcome.answered), flags, outcome);
    return outcome;
}

}  // namespace platform::detail
