#pragma once
// Internal to platform/ (the window-message layer): the connections this process
// keeps to windows of other processes between two messages. Not for callers
// outside platform/.
//
// A message to a window goes over the connection kept to it when there is one,
// so the receiver checks the sender once per connection rather than per message.
// SetKeepConnections (platform/windows/windows.h) decides which windows' connections
// are kept; the others end with their message.
//  - At most one connection per window is kept, and only while nothing else is
//    sent to that window: a connection is kept after its message only when no
//    other connection to the window was made while it was in use. A window that
//    serves one connection at a time therefore always gets to the next one.
//  - A kept connection is closed after kKeepIdleMs of real time without a
//    message. One that the window ended (or sent anything unasked on) while it was
//    idle is closed when it is next taken, and a new one made in its place.
//  - The receiver may have closed a kept connection just before it was taken:
//    a message that finds it closed before any reply byte came is sent again once
//    over a new connection (the receiver reads no frame it does not answer).

#include <cstdint>

#include "platform/windows/window_sockets.h"
#include "platform/windows/window_types.h"

namespace platform::detail {

inline constexpr uint32_t kKeepIdleMs = 1000;

// A connection in use by one message.
struct ConnectionLease {
    HWND hwnd = kNoWindow;
    int fd = -1;
    uint64_t epoch = 0;     // the window's count of new connections when this one was taken
    bool reused = false;    // a kept connection, rather than a new one
    bool keepable = false;  // the connection may be kept after its message
};

// Takes the connection kept to the window (when `mayReuse`) or makes a new one;
// the results are those of ConnectToWindow.
ConnectResult TakeConnection(HWND hwnd, bool mayReuse, ConnectionLease& lease);
// The message went through cleanly: the connection is kept for the next one when
// the rules above allow, else closed.
void GiveBackConnection(ConnectionLease& lease);
// Closes the connection of a message that failed.
void DropConnection(ConnectionLease& lease);

// How many connections the process made to windows of other processes since it
// started (for diagnostics).
uint64_t ConnectionsMade();

}  // namespace platform::detail
