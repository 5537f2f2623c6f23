#pragma once
// Internal to platform/ (the window-message layer): the serving of a window's socket. Not for
// callers outside platform/.
//
// Connections are accepted and read on the process's fd watcher thread, which
// never blocks on a peer; a connection whose sent frame the owner thread of the
// window has just answered is read by that thread instead while it blocks
// waiting for its next message (so a frame and its answer cost one thread
// wake-up less), and by the watcher thread again as soon as it stops waiting
// (the hand-over is written out in window_connection.h).
//  - The sender and the message are checked from the frame header, before any
//    copy-data byte is taken (a connection reads at most a few kilobytes ahead
//    of the frame it handles): the sending process must own the window it names,
//    and from another process only WM_COPYDATA and registered messages pass. A
//    refused frame gets status 5 (its copy-data bytes are read and dropped); a
//    refused posted frame ends the connection.
//  - A sender window that does not accept the check's connection at once (a full
//    backlog) is tried again on the next sweeps for about two seconds; a frame
//    whose sender stays busy that long gets status 170 (busy), not 5.
//  - A connection that brings no complete frame within kFrameTimeoutMs of the
//    message clock (from its accept, or from the reply to its last frame) is
//    closed. Sweeps run every kSweepPeriodMs of real time while connections are
//    open.
//  - The windows of a process hold at most half its descriptor limit in
//    connections (the limit is first raised to the hard one): past that, or when
//    the process runs out of descriptors, one connection is closed to make room
//    for the new one: the oldest that never had a frame answered or taken, else
//    the one idle the longest (ClosingRank in window_connection.h).
//  - One peer process (known by the credentials of the socket) holds at most
//    kConnectionsPerProcess of them: its new connection past that takes the place
//    of its own first to close by the same order, or is closed at once when none
//    of its own may go, so that one process cannot take the room of all others.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/windows/window_types.h"

namespace platform::detail {

inline constexpr uint32_t kFrameTimeoutMs = 5000;
inline constexpr uint32_t kSweepPeriodMs = 250;
inline constexpr int kSenderCheckSweeps = 8;
inline constexpr std::size_t kConnectionsPerProcess = 64;

// Accepts connections on the window's socket and hands their frames to the owner
// thread of the window.
void ServeWindowSocket(HWND hwnd, int listenFd);
// Stops accepting on the socket; the caller may then close it.
void StopServingWindowSocket(int listenFd);

class Connection;

// The table of open connections (for Connection, window_connection.h): a started
// connection enters it, a closed one leaves it.
void AddConnection(const std::shared_ptr<Connection>& connection);
void RemoveConnection(const Connection* connection);
// Closes the connection that goes first when room is needed (ClosingRank in
// window_connection.h), among all or among those of the process `peer`; false
// when none may go.
bool MakeRoom(std::optional<pid_t> peer = std::nullopt);

// How many sender checks found the sender window busy and waited for a sweep
// since the process started (for diagnostics).
uint64_t PostponedSenderChecks();
// How many sender checks connected to a sender window since the process started:
// a process found to own its window is not asked again while that holds
// (verified_senders.h).
uint64_t SenderChecksMade();
// How many writes of replies the process's windows made since it started: the
// replies to frames read together go out in one (for diagnostics).
uint64_t ReplyWritesMade();

}  // namespace platform::detail
