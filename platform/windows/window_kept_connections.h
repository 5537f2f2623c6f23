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
//    message, or as soon as the window closes it (or sends anything unasked).
//  - A kept connection taken for a message that expects no answer (a posted
//    frame) stays watched while in use: when the window ended it or sent anything
//    meanwhile, it is closed when given back; else it is kept again at no cost.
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
    uint64_t watch = 0;     // the idle watch still armed on the connection, 0 when none
};

// Takes the connection kept to the window (when `mayReuse`) or makes a new one;
// the results are those of ConnectToWindow. With `expectsNoAnswer`, a kept
// connection keeps its idle watch while in use (see above); whoever watches the
// connection for anything else first calls ForgetIdleWatch.
ConnectResult TakeConnection(HWND hwnd, bool mayReuse, bool expectsNoAnswer, ConnectionLease& lease);
// Ends the idle watch that a lease kept.
void ForgetIdleWatch(ConnectionLease& lease);
// The message went through cleanly: the connection is kept for the next one when
// the rules above allow, else closed.
void GiveBackConnection(ConnectionLease& lease);
// Closes the connection of a message that failed.
void DropConnection(ConnectionLease& lease);

// How many connections the process made to windows of other processes since it
// started (for diagnostics).
uint64_t ConnectionsMade();

}  // namespace platform::detail
