#include "platform/windows/window_connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/format.h"
#include "platform/io/fd_watcher.h"
#include "platform/win32_error.h"
#include "platform/windows/verified_senders.h"
#include "platform/windows/window_connections.h"
#include "platform/windows/window_sockets.h"
#include "platform/windows/windows.h"

namespace platform::detail {
namespace {

// Processes whose refusals were reported; forgotten when it grows this large.
constexpr std::size_t kMaxReportedProcesses = 4096;
constexpr std::size_t kReadChunk = 64 * 1024;
// A payload up to this size gets its room at once, so that it is not copied again
// each time it outgrows it (a scanner stripe went through 64, 128, 256 and 512 KB);
// room reserved is not memory used until bytes arrive to fill it. A larger one
// grows as its bytes arrive.
constexpr std::size_t kPayloadRoomAtOnce = 1024 * 1024;
// Bytes a connection reads ahead when it wants fewer: about a hundred posted
// frames, or a small sent frame whole.
constexpr std::size_t kReadAhead = 4096;
// Replies held back at most while the next frames of their connection are
// already read (see WriteReply).
constexpr std::size_t kMaxHeldReplies = 32;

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

std::atomic<uint64_t> g_postponedChecks{0};
std::atomic<uint64_t> g_senderChecks{0};
std::atomic<uint64_t> g_acceptedConnections{0};
std::atomic<uint64_t> g_replyWrites{0};

// Whether the process `peer` owns the window `sender`: the sender must be a live
// window whose socket was made by that very process. Busy: the sender window does
// not accept a connection now, so the answer is not known yet.
SenderCheck CheckSender(pid_t peer, HWND sender)
{
    if (sender == kNoWindow || sender == HWND_BROADCAST || peer <= 0) return SenderCheck::Refused;
    if (FindLocalWindow(sender)) return peer == getpid() ? SenderCheck::Owned : SenderCheck::Refused;
    // The socket file is read before the check connects: an answer remembered for it
    // can then never stand for a file that replaced it meanwhile.
    const std::optional<sFileIdentity> socket = WindowSocketFile(sender);
    if (socket && SenderVerified(peer, sender, *socket)) return SenderCheck::Owned;
    for (bool roomMade = false;;) {
        int fd = -1;
        switch (ConnectToWindow(sender, fd)) {
            case ConnectResult::Connected: {
                // Opened before the owner is asked: it names the process that had the
                // pid then, or one that took the pid over before the check.
                const int processHandle = socket ? OpenProcessHandle(peer) : -1;
                ++g_senderChecks;
                const pid_t owner = PeerProcess(fd);
                close(fd);
                if (owner != peer) {
                    if (processHandle >= 0) close(processHandle);
                    return SenderCheck::Refused;
                }
                if (socket) RememberVerifiedSender(peer, sender, *socket, processHandle);
                return SenderCheck::Owned;
            }
            case ConnectResult::Busy:
                return SenderCheck::Busy;
            case ConnectResult::Failed:
                // Out of descriptors: an idle connection makes room for the check.
                if (GetLastError() == kErrorTooManyOpenFiles && !roomMade && MakeRoom()) {
                    roomMade = true;
                    continue;
                }
                return SenderCheck::Refused;
            default:
                return SenderCheck::Refused;
        }
    }
}

}  // namespace

uint64_t PostponedSenderChecks()
{
    return g_postponedChecks;
}

uint64_t SenderChecksMade()
{
    return g_senderChecks;
}

uint64_t ReplyWritesMade()
{
    return g_replyWrites;
}

Connection::Connection(int fd, HWND window)
    : m_fd(fd),
      m_accepted(++g_acceptedConnections),
      m_window(window),
      m_peer(PeerProcess(fd)),
      m_fromOwnProcess(m_peer == getpid())
{
}

Connection::~Connection()
{
    CloseFd();
}

void Connection::Start()
{
    m_readySince = MessageClock().TickCount();
    AddConnection(shared_from_this());
    ArmRead();
}

void Connection::Sweep()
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
        EndRead(goOn);
        return;
    }
    if (phase == Phase::Owner || phase == Phase::Closed) return;
    if (MessageClock().TickCount() - readySince >= kFrameTimeoutMs) Close();
}

std::optional<ClosingRank> Connection::RankForClosing(uint32_t now)
{
    std::lock_guard lock(m_mutex);
    // One that a thread reads now is left to it.
    if (m_reading || m_phase == Phase::Owner || m_phase == Phase::Closed) return std::nullopt;
    if (!m_served) return ClosingRank{true, std::numeric_limits<uint64_t>::max() - m_accepted};
    if (m_phase == Phase::Header && m_headerBytes == 0) return ClosingRank{false, now - m_readySince};
    return std::nullopt;
}

void Connection::Close()
{
    {
        std::lock_guard lock(m_mutex);
        m_phase = Phase::Closed;
    }
    CloseFd();
    RemoveConnection(this);
}

void Connection::ArmRead()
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

bool Connection::Claim()
{
    uint64_t feed;
    std::shared_ptr<ThreadQueue> fed;
    {
        std::lock_guard lock(m_mutex);
        if (m_reading) {
            m_readAgain = true;
            return false;
        }
        m_reading = true;
        feed = std::exchange(m_feed, 0);
        fed = std::move(m_fedQueue);
    }
    if (feed != 0) fed->wake.RemoveFeed(feed);
    return true;
}

bool Connection::Release()
{
    std::lock_guard lock(m_mutex);
    if (std::exchange(m_readAgain, false)) return false;
    m_reading = false;
    return true;
}

void Connection::ReadClaimed()
{
    EndRead(Advance());
}

void Connection::EndRead(bool goOn)
{
    while (!Release()) goOn = Advance();
    if (goOn) ArmRead();
}

void Connection::FeedOwner(const std::shared_ptr<ThreadQueue>& owner)
{
    class OwnerFeed : public EventFeed {
    public:
        explicit OwnerFeed(std::shared_ptr<Connection> connection) : m_connection(std::move(connection)) {}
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

int Connection::BeginOwnerPoll()
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0 || m_reading || m_feed == 0) return -1;
    FdWatcher::Instance().Pause(m_fd);
    return m_fd;
}

void Connection::EndOwnerPoll(bool readable)
{
    if (readable && Claim()) return ReadClaimed();
    {
        std::lock_guard lock(m_mutex);
        if (m_reading) return;  // its reader arms the watch when reading goes on
    }
    ArmRead();
}

bool Connection::Advance()
{
    for (;;) {
        const Phase phase = CurrentPhase();
        if (phase == Phase::Verifying || phase == Phase::Owner || phase == Phase::Closed) return false;
        std::byte* target;
        std::size_t wanted;
        const std::size_t filled = m_payload.size();
        if (phase == Phase::Header) {
            target = m_header.data() + m_headerBytes;
            wanted = kFrameHeaderSize - m_headerBytes;
        } else if (phase == Phase::Discard) {
            wanted = std::min<std::size_t>(m_remaining, kReadChunk);
            m_chunk.resize(wanted);
            target = m_chunk.data();
        } else {
            // The bytes are read where they stay (the room is not zeroed first), in
            // the room reserved while it lasts, then in pieces that grow the payload.
            const std::size_t room = m_payload.capacity() - filled;
            wanted = std::min(m_remaining, room > 0 ? room : kReadChunk);
            m_payload.resize(filled + wanted);
            target = m_payload.data() + filled;
        }
        const ssize_t got = ReadSome(target, wanted);
        const int readError = errno;
        if (phase == Phase::Payload)
            m_payload.resize(filled + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0 && readError == EINTR) continue;
        if (got < 0 && readError == EAGAIN) {
            // Nothing more to read now: replies held for what came with them go out.
            if (SendHeldReplies()) return true;
            Close();
            return false;
        }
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
        if (m_remaining == 0 && !Deliver()) return false;
    }
}

ssize_t Connection::ReadSome(std::byte* target, std::size_t wanted)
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

bool Connection::OnHeader()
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
    if (m_frame.sender != kNoWindow && m_frame.sender == m_verifiedSender) return Admit(SenderCheck::Owned);
    const SenderCheck check = CheckSender(m_peer, m_frame.sender);
    if (check == SenderCheck::Busy) {
        // The sweeps take over: held replies do not wait for them.
        if (!SendHeldReplies()) {
            Close();
            return false;
        }
        ++g_postponedChecks;
        m_checkSweeps = 0;
        SetPhase(Phase::Verifying);
        return false;
    }
    return Admit(check);
}

bool Connection::Admit(SenderCheck check)
{
    if (check == SenderCheck::Owned) {
        m_verifiedSender = m_frame.sender;
        if (m_frame.cbData == 0) return Deliver();
        // The payload never grows beyond cbData.
        m_payload.clear();
        m_payload.reserve(std::min<std::size_t>(m_frame.cbData, kPayloadRoomAtOnce));
        m_remaining = m_frame.cbData;
        SetPhase(Phase::Payload);
        return true;
    }
    if (check != SenderCheck::Refused || CrossesProcesses(m_frame.message))
        ReportOnce(m_peer, true,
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

bool Connection::Answer(uint32_t status)
{
    if (!WriteReply(status, 0)) {
        Close();
        return false;
    }
    ReadyForNextFrame();
    return true;
}

bool Connection::Deliver()
{
    CopyDataBytes payload = std::move(m_payload);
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
        if (!self->WriteReply(replyStatus, result, true)) return self->Close();
        self->ReadyForNextFrame();
        // What came meanwhile (a sender's batch, or bytes read ahead with the frame,
        // of which the socket will not tell) is gone on with at once; the watch is
        // armed only once nothing more is there.
        if (self->Claim()) {
            bool goOn = self->Advance();
            while (!self->Release()) goOn = self->Advance();
            if (!goOn) return;  // the next frame went to its owner, or the connection ended
        }
        self->FeedOwner(owner);
        self->ArmRead();
    };
    SetPhase(Phase::Owner);
    QueueSentMessage(*window, std::move(message));
    return false;
}

void Connection::ReadyForNextFrame()
{
    std::lock_guard lock(m_mutex);
    if (m_phase == Phase::Closed) return;
    m_phase = Phase::Header;
    m_headerBytes = 0;
    m_readySince = MessageClock().TickCount();
    m_served = true;
}

bool Connection::WriteReply(uint32_t status, LRESULT result, bool mayHold)
{
    const auto bytes = EncodeReply(Reply{status, result});
    std::lock_guard lock(m_mutex);
    if (m_fd < 0) return false;
    m_heldReplies.insert(m_heldReplies.end(), bytes.begin(), bytes.end());
    // While the next frame is already read (a sender's batch), the reply to a
    // handled frame waits for the next reply or for the end of what is to be read:
    // a batch then costs the sender a wake-up or two instead of one per frame. In
    // the owner phase nobody else touches the bytes read ahead.
    if (mayHold && m_aheadEnd - m_aheadBegin >= kFrameHeaderSize &&
        m_heldReplies.size() < kMaxHeldReplies * kReplySize)
        return true;
    return SendHeldRepliesLocked();
}

bool Connection::SendHeldReplies()
{
    std::lock_guard lock(m_mutex);
    return m_heldReplies.empty() || SendHeldRepliesLocked();
}

bool Connection::SendHeldRepliesLocked()
{
    if (m_fd < 0) return false;
    // A sender reads the replies to the frames it wrote, so the socket buffer has
    // room for these few bytes; a short write ends the connection.
    ++g_replyWrites;  // before the write, so that whoever reads the replies counts it
    const ssize_t written = send(m_fd, m_heldReplies.data(), m_heldReplies.size(), MSG_NOSIGNAL);
    const bool whole = written == static_cast<ssize_t>(m_heldReplies.size());
    m_heldReplies.clear();
    return whole;
}

Connection::Phase Connection::CurrentPhase()
{
    std::lock_guard lock(m_mutex);
    return m_phase;
}

void Connection::SetPhase(Phase phase)
{
    std::lock_guard lock(m_mutex);
    if (m_phase != Phase::Closed) m_phase = phase;
}

void Connection::CloseFd()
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

}  // namespace platform::detail
