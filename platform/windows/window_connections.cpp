#include "platform/windows/window_connections.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/format.h"
#include "platform/io/fd_watcher.h"
#include "platform/win32_error.h"
#include "platform/windows/window_registry.h"
#include "platform/windows/window_sockets.h"
#include "platform/windows/window_wire.h"
#include "platform/windows/windows.h"

namespace platform::detail {
namespace {

// The most descriptors a serving process asks for; every open connection holds one.
constexpr rlim_t kWantedDescriptors = 65536;
// Processes whose refusals were reported; forgotten when it grows this large.
constexpr std::size_t kMaxReportedProcesses = 4096;
constexpr std::size_t kReadChunk = 64 * 1024;
// Bytes a connection reads ahead when it wants fewer: about a hundred posted
// frames, or a small sent frame whole.
constexpr std::size_t kReadAhead = 4096;

// From another process only these messages reach a window.
bool CrossesProcesses(UINT message)
{
    return message == WM_COPYDATA || message >= kFirstRegisteredMessage;
}

// Reports a refusal once per sending process and kind of refusal.
void ReportOnce(pid_t peer, bool forgedSender, const std::string& line)
{
    // Never destroyed: the fd watcher thread may report while the process exits.
    static auto* mutex = new std::mutex;
    static auto* reported = new std::set<std::pair<pid_t, bool>>;
    {
        std::lock_guard lock(*mutex);
        if (reported->size() >= kMaxReportedProcesses) reported->clear();
        if (!reported->emplace(peer, forgedSender).second) return;
    }
    WindowLog(line);
}

enum class SenderCheck { Owned, Refused, Busy };

// Closes the connection idle the longest; false when there is none.
bool CloseLongestIdle();

std::atomic<uint64_t> g_postponedChecks{0};

// Whether the process `peer` owns the window `sender`: the sender must be a live
// window whose socket was made by that very process. Busy: the sender window does
// not accept a connection now, so the answer is not known yet.
SenderCheck CheckSender(pid_t peer, HWND sender)
{
    if (sender == kNoWindow || sender == HWND_BROADCAST || peer <= 0) return SenderCheck::Refused;
    if (FindLocalWindow(sender)) return peer == getpid() ? SenderCheck::Owned : SenderCheck::Refused;
    for (bool roomMade = false;;) {
        int fd = -1;
        switch (ConnectToWindow(sender, fd)) {
            case ConnectResult::Connected: {
                const pid_t owner = PeerProcess(fd);
                close(fd);
                return owner == peer ? SenderCheck::Owned : SenderCheck::Refused;
            }
            case ConnectResult::Busy:
                return SenderCheck::Busy;
            case ConnectResult::Failed:
                // Out of descriptors: an idle connection makes room for the check.
                if (GetLastError() == kErrorTooManyOpenFiles && !roomMade && CloseLongestIdle()) {
                    roomMade = true;
                    continue;
                }
                return SenderCheck::Refused;
            default:
                return SenderCheck::Refused;
        }
    }
}

// Lets the process hold many connections: the soft descriptor limit goes up to
// the hard one (at most kWantedDescriptors). Returns how many connections the
// windows of the process may hold at once: half the limit, so that the rest of
// the process always finds descriptors, however many connections are kept idle.
std::size_t RaiseDescriptorLimit()
{
    static const std::size_t maxConnections = [] {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::size_t{512};
        const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? kWantedDescriptors
                                                              : std::min(limit.rlim_max, kWantedDescriptors);
        if (limit.rlim_cur < wanted) {
            limit.rlim_cur = wanted;
            setrlimit(RLIMIT_NOFILE, &limit);
            getrlimit(RLIMIT_NOFILE, &limit);
        }
        return std::max<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 2, 16);
    }();
    return maxConnections;
}

class Connection;

// The open connections of the process's windows and the timer that sweeps them.
class ConnectionTable {
public:
    static ConnectionTable& Instance()
    {
        // Never destroyed: the fd watcher may sweep until the process exits.
        static ConnectionTable* table = new ConnectionTable();
        return *table;
    }

    void Add(const std::shared_ptr<Connection>& connection);
    void Remove(const Connection* connection);
    std::size_t OpenCount();
    // The connection that has waited the longest for a frame it never began.
    std::shared_ptr<Connection> LongestIdle();

    // The listening sockets being served. A served socket that found no
    // descriptor for a waiting connection is stalled: the next sweep accepts again.
    void Serve(int listenFd);
    void StopServing(int listenFd);
    void Stall(HWND hwnd, int listenFd);

private:
    ConnectionTable() : m_timerFd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}
    // Runs on the fd watcher thread.
    void OnTimer();
    // Called with m_mutex held.
    void ArmTimer(bool on);

    std::mutex m_mutex;  // guards m_open and m_running
    std::unordered_map<const Connection*, std::shared_ptr<Connection>> m_open;
    const int m_timerFd;
    bool m_running = false;
    // Guards the two below; held while a sweep accepts on a stalled socket, so that
    // StopServing returns only when nothing accepts on it any more. Taken before
    // m_mutex.
    std::recursive_mutex m_servingMutex;
    std::set<int> m_served;
    std::vector<std::pair<HWND, int>> m_stalled;
};

void AcceptConnections(HWND hwnd, int listenFd);

// One accepted connection of a window's socket. Its frames are read and checked
// on the fd watcher thread (which also runs its sweeps, one callback at a time); a
// sent frame is handed to the owner thread of the window, which writes the reply
// and re-arms the reading. While that thread then blocks waiting for its next
// message, it reads the next frame itself (a feed of its queue's wake event),
// sparing the hand-over from the watcher thread: the watch is paused while it
// polls and armed again when its wait ends without the frame. One thread at a
// time reads (Claim).
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(int fd, HWND window)
        : m_fd(fd), m_window(window), m_peer(PeerProcess(fd)), m_fromOwnProcess(m_peer == getpid())
    {
    }
    ~Connection() { CloseFd(); }

    void Start()
    {
        m_readySince = MessageClock().TickCount();
        ConnectionTable::Instance().Add(shared_from_this());
        ArmRead();
    }

    // On the fd watcher thread: retries a pending sender check, closes a
    // connection whose frame is overdue.
    void Sweep()
    {
        Phase phase;
        uint32_t readySince;
        {
            std::lock_guard lock(m_mutex);
            phase = m_phase;
            readySince = m_readySince;
        }
        if (phase == Phase::Verifying) {
            if (!Claim()) return;
            const SenderCheck check = CheckSender(m_peer, m_frame.sender);
            bool goOn = false;
            if (check != SenderCheck::Busy || ++m_checkSweeps >= kSenderCheckSweeps)
                goOn = Admit(check) && Advance();
            Release();
            if (goOn) ArmRead();
            return;
        }
        if (phase == Phase::Owner || phase == Phase::Closed) return;
        if (MessageClock().TickCount() - readySince >= kFrameTimeoutMs) Close();
    }

    // True when the connection waits for a frame it has not begun.
    bool IdleSince(uint32_t& since)
    {
        std::lock_guard lock(m_mutex);
        since = m_readySince;
        return m_phase == Phase::Header && m_headerBytes == 0;
    }

    void Close()
    {
        {
            std::lock_guard lock(m_mutex);
            m_phase = Phase::Closed;
        }
        CloseFd();
        ConnectionTable::Instance().Remove(this);
    }

private:
    // Header: reading a frame header; Verifying: its sender window is busy and is
    // checked again at the next sweeps; Payload: reading the copy-data bytes of an
    // admitted frame; Discard: reading and dropping those of a refused one; Owner:
    // the owner thread handles the frame.
    enum class Phase { Header, Verifying, Payload, Discard, Owner, Closed };

    void ArmRead()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_fd < 0) return;
            if (FdWatcher::Instance().Watch(m_fd, FdReady::Read, [self = shared_from_this()] {
                    if (self->Claim()) self->ReadClaimed();
                }))
                return;
        }
        Close();
    }

    // Takes the reading of the connection for the calling thread (and ends the
    // owner's feed): false when another thread reads it now.
    bool Claim()
    {
        uint64_t feed;
        std::shared_ptr<ThreadQueue> fed;
        {
            std::lock_guard lock(m_mutex);
            if (m_reading) return false;
            m_reading = true;
            feed = std::exchange(m_feed, 0);
            fed = std::move(m_fedQueue);
        }
        if (feed != 0) fed->wake.RemoveFeed(feed);
        return true;
    }

    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_reading = false;
    }

    // Reads what has come on the thread that claimed the connection, then lets go
    // of it; the watcher watches again when reading goes on.
    void ReadClaimed()
    {
        const bool goOn = Advance();
        Release();
        if (goOn) ArmRead();
    }

    // Lets the owner thread read the next frame while it waits on its queue.
    void FeedOwner(const std::shared_ptr<ThreadQueue>& owner)
    {
        class OwnerFeed : public EventFeed {
        public:
            explicit OwnerFeed(std::shared_ptr<Connection> connection) : m_connection(std::move(connection))
            {
            }
            int BeginPoll() override { return m_connection->BeginOwnerPoll(); }
            void EndPoll(bool readable) override { m_connection->EndOwnerPoll(readable); }

        private:
            const std::shared_ptr<Connection> m_connection;
        };
        std::lock_guard lock(m_mutex);
        if (m_fd < 0 || m_feed != 0) return;
        m_feed = owner->wake.AddFeed(std::make_shared<OwnerFeed>(shared_from_this()));
        m_fedQueue = owner;
    }

    // The owner thread is about to block: it polls the connection instead of the
    // watcher while nobody reads it. The descriptor, or -1.
    int BeginOwnerPoll()
    {
        std::lock_guard lock(m_mutex);
        if (m_fd < 0 || m_reading || m_feed == 0) return -1;
        FdWatcher::Instance().Pause(m_fd);
        return m_fd;
    }

    // The owner's wait ended: it reads what came, or gives the watching back.
    void EndOwnerPoll(bool readable)
    {
        if (readable && Claim()) return ReadClaimed();
        {
            std::lock_guard lock(m_mutex);
            if (m_reading) return;  // its reader arms the watch when reading goes on
        }
        ArmRead();
    }

    // Reads and handles what has arrived. True when reading goes on (the caller
    // re-arms it); false when the connection waits for a sweep or the owner
    // thread, or is closed.
    bool Advance()
    {
        for (;;) {
            const Phase phase = CurrentPhase();
            if (phase == Phase::Verifying || phase == Phase::Owner || phase == Phase::Closed) return false;
            std::byte* target;
            std::size_t wanted;
            if (phase == Phase::Header) {
                target = m_header.data() + m_headerBytes;
                wanted = kFrameHeaderSize - m_headerBytes;
            } else {
                wanted = std::min<std::size_t>(m_remaining, kReadChunk);
                m_chunk.resize(wanted);
                target = m_chunk.data();
            }
            const ssize_t got = ReadSome(target, wanted);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && errno == EAGAIN) return true;
            if (got <= 0) {
                Close();
                return false;
            }
            const auto count = static_cast<std::size_t>(got);
            if (phase == Phase::Header) {
                m_headerBytes += count;
                if (m_headerBytes < kFrameHeaderSize) continue;
                if (!OnHeader()) return false;
                continue;
            }
            m_remaining -= count;
            if (phase == Phase::Discard) {
                if (m_remaining == 0) ReadyForNextFrame();
                continue;
            }
            m_payload.insert(m_payload.end(), m_chunk.begin(), m_chunk.begin() + got);
            if (m_remaining == 0 && !Deliver()) return false;
        }
    }

    // Reads at most `wanted` bytes into `target`: first those read ahead, else from
    // the socket, reading ahead (at most kReadAhead bytes) when fewer are wanted, so
    // that a run of small frames costs one read.
    ssize_t ReadSome(std::byte* target, std::size_t wanted)
    {
        if (m_aheadBegin == m_aheadEnd && wanted < kReadAhead) {
            m_ahead.resize(kReadAhead);
            const ssize_t got = read(m_fd, m_ahead.data(), m_ahead.size());
            if (got <= 0) return got;
            m_aheadBegin = 0;
            m_aheadEnd = static_cast<std::size_t>(got);
        }
        if (m_aheadBegin == m_aheadEnd) return read(m_fd, target, wanted);
        const std::size_t count = std::min(wanted, m_aheadEnd - m_aheadBegin);
        std::memcpy(target, m_ahead.data() + m_aheadBegin, count);
        m_aheadBegin += count;
        return static_cast<ssize_t>(count);
    }

    // A whole header is here. False when reading stops (a sweep or the owner
    // thread takes over, or the connection is closed).
    bool OnHeader()
    {
        if (const uint32_t status = DecodeFrameHeader(m_header, m_frame); status != 0) {
            // A malformed frame: say why, then drop the connection, since nothing
            // after it can be trusted to start a frame.
            WriteReply(status, 0);
            Close();
            return false;
        }
        if (!m_fromOwnProcess && !CrossesProcesses(m_frame.message)) {
            ReportOnce(m_peer, false,
                       Format("Window %08x refused message 0x%04x of process %d (window %08x): only "
                              "WM_COPYDATA and registered messages come from other processes",
                              m_window, m_frame.message, static_cast<int>(m_peer), m_frame.sender));
            return Admit(SenderCheck::Refused);
        }
        if (m_frame.sender != kNoWindow && m_frame.sender == m_verifiedSender)
            return Admit(SenderCheck::Owned);
        const SenderCheck check = CheckSender(m_peer, m_frame.sender);
        if (check == SenderCheck::Busy) {
            ++g_postponedChecks;
            m_checkSweeps = 0;
            SetPhase(Phase::Verifying);
            return false;
        }
        return Admit(check);
    }

    // Goes on with a frame whose sender check has its answer. False when reading
    // stops.
    bool Admit(SenderCheck check)
    {
        if (check == SenderCheck::Owned) {
            m_verifiedSender = m_frame.sender;
            if (m_frame.cbData == 0) return Deliver();
            // The payload grows as its bytes arrive, never beyond cbData.
            m_payload.clear();
            m_payload.reserve(std::min<std::size_t>(m_frame.cbData, kReadChunk));
            m_remaining = m_frame.cbData;
            SetPhase(Phase::Payload);
            return true;
        }
        if (check != SenderCheck::Refused || CrossesProcesses(m_frame.message))
            ReportOnce(
                m_peer, true,
                Format(check == SenderCheck::Busy
                           ? "Window %08x refused a message of process %d: its window %08x did not accept "
                             "the check"
                           : "Window %08x refused a message of process %d: it does not own window %08x",
                       m_window, static_cast<int>(m_peer), m_frame.sender));
        if (m_frame.kind == FrameKind::Posted) {
            // A posted frame gets no reply: one that cannot be delivered ends the connection.
            Close();
            return false;
        }
        // The answer goes out at once; copy-data bytes that follow are read and dropped.
        // A sender window that stayed busy is no forgery: its sender may try again.
        if (!Answer(check == SenderCheck::Busy ? kErrorBusy : kErrorAccessDenied)) return false;
        if (m_frame.cbData == 0) return true;
        m_remaining = m_frame.cbData;
        SetPhase(Phase::Discard);
        return true;
    }

    // Answers the frame just read with `status` and waits for the next one.
    bool Answer(uint32_t status)
    {
        if (!WriteReply(status, 0)) {
            Close();
            return false;
        }
        ReadyForNextFrame();
        return true;
    }

    // Hands an admitted frame to the owner thread of the window.
    bool Deliver()
    {
        std::vector<std::byte> payload = std::move(m_payload);
        m_payload = {};
        const std::shared_ptr<WindowRecord> window = FindLocalWindow(m_window);
        if (m_frame.kind == FrameKind::Posted) {
            if (!window || m_frame.message == WM_COPYDATA) {
                Close();
                return false;
            }
            QueuePostedMessage(*window->owner, MSG{m_window, m_frame.message, m_frame.wParam, m_frame.lParam,
                                                   MessageClock().TickCount()});
            ReadyForNextFrame();
            return true;
        }
        if (!window) return Answer(kErrorInvalidWindowHandle);
        auto message = std::make_shared<SentMessage>();
        message->hwnd = m_window;
        message->message = m_frame.message;
        message->wParam = m_frame.wParam;
        message->lParam = m_frame.lParam;
        message->sender = m_frame.sender;
        if (m_frame.message == WM_COPYDATA) {
            message->hasCopyData = true;
            message->dwData = m_frame.dwData;
            message->copyData = std::move(payload);
        }
        message->complete = [self = shared_from_this(), owner = window->owner](uint32_t replyStatus,
                                                                               LRESULT result) {
            if (!self->WriteReply(replyStatus, result)) return self->Close();
            self->ReadyForNextFrame();
            // Bytes read ahead with the frame (a sender that did not wait for the
            // reply) are gone on with at once; the socket will not tell of them.
            if (self->Claim()) {
                if (self->m_aheadBegin != self->m_aheadEnd) return self->ReadClaimed();
                self->Release();
            }
            self->FeedOwner(owner);
            self->ArmRead();
        };
        SetPhase(Phase::Owner);
        QueueSentMessage(*window, std::move(message));
        return false;
    }

    void ReadyForNextFrame()
    {
        std::lock_guard lock(m_mutex);
        if (m_phase == Phase::Closed) return;
        m_phase = Phase::Header;
        m_headerBytes = 0;
        m_readySince = MessageClock().TickCount();
    }

    bool WriteReply(uint32_t status, LRESULT result)
    {
        const auto bytes = EncodeReply(Reply{status, result});
        std::lock_guard lock(m_mutex);
        if (m_fd < 0) return false;
        // The sender reads each reply before its next frame, so the socket buffer
        // has room for these 16 bytes.
        const ssize_t written = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        return written == static_cast<ssize_t>(bytes.size());
    }

    Phase CurrentPhase()
    {
        std::lock_guard lock(m_mutex);
        return m_phase;
    }
    void SetPhase(Phase phase)
    {
        std::lock_guard lock(m_mutex);
        if (m_phase != Phase::Closed) m_phase = phase;
    }

    void CloseFd()
    {
        int fd;
        uint64_t feed;
        std::shared_ptr<ThreadQueue> fed;
        {
            std::lock_guard lock(m_mutex);
            fd = std::exchange(m_fd, -1);
            feed = std::exchange(m_feed, 0);
            fed = std::move(m_fedQueue);
        }
        if (feed != 0) fed->wake.RemoveFeed(feed);
        // Outside the lock: Unwatch may wait for a callback of this descriptor.
        if (fd >= 0) {
            FdWatcher::Instance().Unwatch(fd);
            close(fd);
        }
    }

    // Guards m_fd, m_phase, m_readySince, the reading claim, the feed and the reset of
    // m_headerBytes against the owner thread.
    std::mutex m_mutex;
    int m_fd;
    bool m_reading = false;  // a thread reads the connection (Claim)
    uint64_t m_feed = 0;     // the feed of the owner's wake event, 0 when none
    std::shared_ptr<ThreadQueue> m_fedQueue;
    Phase m_phase = Phase::Header;
    uint32_t m_readySince = 0;  // message clock: when the connection became ready for a frame
    std::size_t m_headerBytes = 0;

    // Touched only by the thread that claimed the reading (or, constant, by any).
    const HWND m_window;
    const pid_t m_peer;
    const bool m_fromOwnProcess;
    HWND m_verifiedSender = kNoWindow;
    int m_checkSweeps = 0;
    std::array<std::byte, kFrameHeaderSize> m_header{};
    FrameHeader m_frame;
    std::size_t m_remaining = 0;  // copy-data bytes still to read (Payload, Discard)
    std::vector<std::byte> m_payload;
    std::vector<std::byte> m_chunk;
    std::vector<std::byte> m_ahead;  // bytes read ahead; those from m_aheadBegin to m_aheadEnd are unused
    std::size_t m_aheadBegin = 0;
    std::size_t m_aheadEnd = 0;
};

void ConnectionTable::Add(const std::shared_ptr<Connection>& connection)
{
    std::lock_guard lock(m_mutex);
    m_open.emplace(connection.get(), connection);
    if (!m_running) ArmTimer(true);
}

void ConnectionTable::Serve(int listenFd)
{
    std::lock_guard lock(m_servingMutex);
    m_served.insert(listenFd);
}

void ConnectionTable::StopServing(int listenFd)
{
    std::lock_guard lock(m_servingMutex);
    m_served.erase(listenFd);
    std::erase_if(m_stalled, [listenFd](const auto& stalled) { return stalled.second == listenFd; });
}

void ConnectionTable::Stall(HWND hwnd, int listenFd)
{
    {
        std::lock_guard lock(m_servingMutex);
        if (m_served.count(listenFd) == 0) return;
        m_stalled.emplace_back(hwnd, listenFd);
    }
    std::lock_guard lock(m_mutex);
    if (!m_running) ArmTimer(true);
}

void ConnectionTable::Remove(const Connection* connection)
{
    std::shared_ptr<Connection> removed;  // freed after the lock is left
    std::lock_guard lock(m_mutex);
    const auto found = m_open.find(connection);
    if (found == m_open.end()) return;
    removed = std::move(found->second);
    m_open.erase(found);
}

std::size_t ConnectionTable::OpenCount()
{
    std::lock_guard lock(m_mutex);
    return m_open.size();
}

std::shared_ptr<Connection> ConnectionTable::LongestIdle()
{
    std::lock_guard lock(m_mutex);
    const uint32_t now = MessageClock().TickCount();
    std::shared_ptr<Connection> oldest;
    uint32_t longest = 0;
    for (const auto& [key, connection] : m_open) {
        uint32_t since = 0;
        if (connection->IdleSince(since) && (!oldest || now - since > longest)) {
            oldest = connection;
            longest = now - since;
        }
    }
    return oldest;
}

void ConnectionTable::ArmTimer(bool on)
{
    if (m_timerFd < 0) return;
    itimerspec period{};
    if (on) {
        period.it_interval.tv_nsec = static_cast<long>(kSweepPeriodMs) * 1000000L;
        period.it_value = period.it_interval;
    }
    timerfd_settime(m_timerFd, 0, &period, nullptr);
    m_running = on;
    if (on) FdWatcher::Instance().Watch(m_timerFd, FdReady::Read, [this] { OnTimer(); });
}

void ConnectionTable::OnTimer()
{
    uint64_t expirations = 0;
    (void)read(m_timerFd, &expirations, sizeof expirations);
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard servingLock(m_servingMutex);
        std::lock_guard lock(m_mutex);
        if (m_open.empty() && m_stalled.empty()) {
            ArmTimer(false);
            return;
        }
        for (const auto& [key, connection] : m_open) open.push_back(connection);
    }
    for (const auto& connection : open) connection->Sweep();
    {
        std::lock_guard servingLock(m_servingMutex);
        std::vector<std::pair<HWND, int>> stalled;
        stalled.swap(m_stalled);
        for (const auto& [hwnd, listenFd] : stalled) AcceptConnections(hwnd, listenFd);
    }
    FdWatcher::Instance().Watch(m_timerFd, FdReady::Read, [this] { OnTimer(); });
}

bool CloseLongestIdle()
{
    const auto idle = ConnectionTable::Instance().LongestIdle();
    if (!idle) return false;
    idle->Close();
    return true;
}

void AcceptConnections(HWND hwnd, int listenFd)
{
    ConnectionTable& table = ConnectionTable::Instance();
    const std::size_t maxConnections = RaiseDescriptorLimit();
    for (;;) {
        // At the most connections, or out of descriptors: the connection idle the
        // longest makes room. When there is none, the waiting connections stay
        // queued and the next sweep tries again, rather than the readiness of the
        // socket spinning here.
        if (table.OpenCount() >= maxConnections && !CloseLongestIdle()) return table.Stall(hwnd, listenFd);
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            std::make_shared<Connection>(fd, hwnd)->Start();
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EMFILE || errno == ENFILE) {
            if (CloseLongestIdle()) continue;
            return table.Stall(hwnd, listenFd);
        }
        break;
    }
    FdWatcher::Instance().Watch(listenFd, FdReady::Read,
                                [hwnd, listenFd] { AcceptConnections(hwnd, listenFd); });
}

}  // namespace

void ServeWindowSocket(HWND hwnd, int listenFd)
{
    ConnectionTable::Instance().Serve(listenFd);
    AcceptConnections(hwnd, listenFd);
}

uint64_t PostponedSenderChecks()
{
    return g_postponedChecks;
}

void StopServingWindowSocket(int listenFd)
{
    ConnectionTable::Instance().StopServing(listenFd);
    // Also drops a watch that an accept running now sets again.
    FdWatcher::Instance().Unwatch(listenFd);
}

}  // namespace platform::detail
