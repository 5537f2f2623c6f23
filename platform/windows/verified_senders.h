#pragma once
// Internal to platform/ (the window-message layer): the sender windows that a
// process was found to own, so that a process sending one message per connection
// is not checked again for each of them. Not for callers outside platform/.
//
// A check connects to the sender window's socket, and every such connection wakes
// the sending process to accept and close it: on a busy machine that wait was most
// of the time a message took. An answer is remembered with a process handle of
// the process that had the pid when it was found, and the device, inode and change
// time of the window's socket file. It holds while that process has not ended (so
// the pid was not given to another) and the socket file is the same file (so the
// handle was not given to another window): then checking again could only give the
// same answer.

#include <sys/types.h>

#include "platform/windows/window_sockets.h"
#include "platform/windows/window_types.h"

namespace platform::detail {

// A handle of the process that has the pid now, or -1 (no such process, or the
// system has no process handles): Remember takes it over.
int OpenProcessHandle(pid_t pid);

// True when `peer` was found to own `sender`, whose socket file is now `socket`,
// and that still holds.
bool SenderVerified(pid_t peer, HWND sender, const sFileIdentity& socket);
// Remembers that the process of `processHandle` (pid `peer`) owns `sender`, found
// while its socket file was `socket` (read before the check connected). Takes over
// the handle; forgets the answer used longest ago when the table is full.
void RememberVerifiedSender(pid_t peer, HWND sender, const sFileIdentity& socket, int processHandle);

}  // namespace platform::detail
