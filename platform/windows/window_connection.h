#pragma once
// Internal to platform/ (the window-message layer): one accepted connection of a
// window's socket, from its accept to its close. Not for callers outside platform/.
//
// Who reads. Exactly one thread at a time reads the connection and touches its
// frame state: the one that claimed it (Claim, ended by Release). That is the fd
// watcher thread (a readiness callback or a sweep) or the owner thread of the
// window (see the hand-over below); every other thread only looks at the phase,
// the ready time, the claim and the descriptor under the connection's lock.
//
// The frame hand-over between the watcher thread and the owner thread:
//  1. The reading thread (the watcher, or the owner as in 4) reads and checks a
//     frame header (the sender and the message, before any copy-data byte is
//     taken), then reads the copy-data bytes of an admitted frame. A posted frame
//     goes to the owner's queue and reading goes on; a refused frame is answered
//     (status 5) by the reading thread itself.
//  2. An admitted sent frame goes to the owner thread as a SentMessage; the phase
//     becomes Owner and nobody reads the connection (its watch is not re-armed,
//     sweeps leave it alone: the frame time-out does not run while the owner
//     handles it).
//  3. The owner thread answers through the message's completion: it writes the
//     reply, the connection becomes ready for its next frame (the time-out runs
//     again from here), and it gives the reading back. Bytes already read ahead
//     are read on at once on the owner thread; otherwise the connection becomes a
//     feed of the owner's wake event and the watcher's watch is armed again. When
//     another thread holds the reading just then (a watch armed while the owner
//     handled the frame), that thread reads once more before it lets go, so no
//     frame read ahead is left unread while its sender waits.
//  4. While the owner thread then blocks waiting for its next message, it polls
//     the connection itself (the watcher's watch is paused meanwhile): when the
//     next frame arrives it claims the connection and reads it, sparing one
//     thread wake-up; when its wait ends without a frame, the watcher watches
//     again. Any claim ends the feed: the owner reads the connection only between
//     its reply and the next read, whoever makes it.
//  5. A sender check that found the sender window busy leaves the frame in phase
//     Verifying; the watcher's sweeps retry it (kSenderCheckSweeps at most).
//
// Lifetime: the connection table, the armed watch, the owner's feed and a sent
// message's completion each hold a shared reference; Close (from any thread)
// marks it closed, closes the descriptor (waiting for a running callback of it)
// and drops it from the table, and a completion that comes after finds it closed.

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/windows/window_registry.h"
#include "platform/windows/window_types.h"
#include "platform/windows/window_wire.h"

namespace platform::detail {

// The order in which connections are closed to make room for others. First those
// that never had a frame answered or taken (a flood of connections that send
// nothing, or never a whole frame), the oldest first; then those that wait idle
// for their next frame, the one idle the longest first. The greater rank goes first.
struct ClosingRank {
    bool neverServed = false;
    uint64_t age = 0;  // neverServed: the earlier accepted, the greater; else the idle time (ms)
    auto operator<=>(const ClosingRank&) const = default;
};

// The answer to "does the sending process own the window it names?". Busy: the
// sender window does not accept a connection now, so the answer is not known yet.
enum class SenderCheck { Owned, Refused, Busy };

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // Takes `fd`, an accepted non-blocking connection of the socket of `window`.
    Connection(int fd, HWND window);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Enters the connection in the table and starts watching it.
    void Start();
    // On the fd watcher thread: retries a pending sender check, closes a
    // connection whose frame is overdue.
    void Sweep();
    // The process at the other end (its credentials on the socket), or -1.
    pid_t Peer() const { return m_peer; }
    // Where the connection stands when one must be closed to make room (see
    // ClosingRank); nullopt while it may not be closed for room: a thread reads
    // it now, it reads a frame after earlier ones, or its owner thread handles one.
    std::optional<ClosingRank> RankForClosing(uint32_t now);
    // Closes the connection; from any thread, any number of times.
    void Close();

private:
    // Header: reading a frame header; Verifying: its sender window is busy and is
    // checked again at the next sweeps; Payload: reading the copy-data bytes of an
    // admitted frame; Discard: reading and dropping those of a refused one; Owner:
    // the owner thread handles the frame.
    enum class Phase { Header, Verifying, Payload, Discard, Owner, Closed };

    // Has the fd watcher read the connection when it becomes readable.
    void ArmRead();
    // Takes the reading of the connection for the calling thread (and ends the
    // owner's feed): false when another thread reads it now, which then reads once
    // more before it lets go (see Release).
    bool Claim();
    // Lets go of the reading: false, the claim kept, when a claim failed meanwhile.
    // The failed claimer may have made bytes readable that the reader had already
    // passed over (a reply that ends the Owner phase with frames read ahead), so
    // the reader reads once more.
    [[nodiscard]] bool Release();
    // Reads what has come on the thread that claimed the connection, then lets go
    // of it; the watcher watches again when reading goes on.
    void ReadClaimed();
    // Lets go of the reading after a pass that returned `goOn` (see Release).
    void EndRead(bool goOn);
    // Lets the owner thread read the next frame while it waits on its queue.
    void FeedOwner(const std::shared_ptr<ThreadQueue>& owner);
    // The owner thread is about to block: it polls the connection instead of the
    // watcher while nobody reads it. The descriptor, or -1.
    int BeginOwnerPoll();
    // The owner's wait ended: it reads what came, or gives the watching back.
    void EndOwnerPoll(bool readable);
    // Reads and handles what has arrived. True when reading goes on (the caller
    // re-arms it); false when the connection waits for a sweep or the owner
    // thread, or is closed.
    bool Advance();
    // Reads at most `wanted` bytes into `target`: first those read ahead, else from
    // the socket, reading ahead (at most kReadAhead bytes) when fewer are wanted, so
    // that a run of small frames costs one read.
    ssize_t ReadSome(std::byte* target, std::size_t wanted);
    // A whole header is here. False when reading stops (a sweep or the owner
    // thread takes over, or the connection is closed).
    bool OnHeader();
    // Goes on with a frame whose sender check has its answer. False when reading
    // stops.
    bool Admit(SenderCheck check);
    // Answers the frame just read with `status` and waits for the next one.
    bool Answer(uint32_t status);
    // Hands an admitted frame to the owner thread of the window.
    bool Deliver();
    void ReadyForNextFrame();
    // Writes the reply to the frame just read, after those held. `mayHold`: the
    // owner's reply to a handled frame, which may wait while the next frame is
    // already read (it then goes with the next reply, or when nothing more is to
    // be read).
    bool WriteReply(uint32_t status, LRESULT result, bool mayHold = false);
    // Writes the held replies; false when that failed.
    bool SendHeldReplies();
    bool SendHeldRepliesLocked();
    Phase CurrentPhase();
    void SetPhase(Phase phase);
    void CloseFd();

    // Guards m_fd, m_phase, m_readySince, the reading claim, the feed, the held
    // replies and the reset of m_headerBytes against the owner thread.
    std::mutex m_mutex;
    int m_fd;
    bool m_reading = false;    // a thread reads the connection (Claim)
    bool m_readAgain = false;  // a claim failed while m_reading: the reader goes on once more
    uint64_t m_feed = 0;       // the feed of the owner's wake event, 0 when none
    std::shared_ptr<ThreadQueue> m_fedQueue;
    Phase m_phase = Phase::Header;
    uint32_t m_readySince = 0;  // message clock: when the connection became ready for a frame
    std::size_t m_headerBytes = 0;
    bool m_served = false;                 // a frame of it was answered or taken
    std::vector<std::byte> m_heldReplies;  // replies not yet written, in the frames' order

    const uint64_t m_accepted;  // accept order among the connections of the process

    // Touched only by the thread that claimed the reading (or, constant, by any).
    const HWND m_window;
    const pid_t m_peer;
    const bool m_fromOwnProcess;
    HWND m_verifiedSender = kNoWindow;
    int m_checkSweeps = 0;
    std::array<std::byte, kFrameHeaderSize> m_header{};
    FrameHeader m_frame;
    std::size_t m_remaining = 0;  // copy-data bytes still to read (Payload, Discard)
    CopyDataBytes m_payload;
    std::vector<std::byte> m_chunk;
    std::vector<std::byte> m_ahead;  // bytes read ahead; those from m_aheadBegin to m_aheadEnd are unused
    std::size_t m_aheadBegin = 0;
    std::size_t m_aheadEnd = 0;
};

}  // namespace platform::detail
