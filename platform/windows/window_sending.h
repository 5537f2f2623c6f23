#pragma once
// Internal to platform/ (the window-message layer): sending frames to windows of other
// processes. Not for callers outside platform/.
//
// The reply to a sent frame is read as soon as it arrives, and its connection is
// given back then (closed, or kept for the next message:
// window_kept_connections.h), whatever the sending thread is doing meanwhile: the
// sending thread reads it itself while it only waits (for a short while of real
// time), and hands the reading to the fd watcher thread before it handles a
// message sent to its own windows or waits longer. So a receiver
// that serves one connection at a time is never kept waiting on a connection
// whose reply has come, by a process that does not keep connections.
//
// A window that did not answer a sent frame in time is hung until its late reply
// arrives or the window goes away; a send with SMTO_ABORTIFHUNG to a hung window
// fails at once with 1460, without connecting.
//
// A post never waits for its window to take it, but it does wait, for about two
// seconds at most, for a window whose backlog of connections is full to accept
// one more: a burst of posts, each on a connection of its own (when connections
// are not kept), outruns a window that accepts them one by one. It fails with
// 1460 only when the window still accepts nothing then.

#include <cstdint>
#include <span>

#include "platform/windows/window_types.h"
#include "platform/windows/window_wire.h"
#include "platform/windows/windows.h"

namespace platform::detail {

// Sends one frame to a window of another process and, for a sent frame, waits for
// its reply on the message clock. Returns 0 with *result set, or the Win32 error.
// While waiting, messages sent to the calling thread's windows are handled unless
// SMTO_BLOCK is among `flags`.
uint32_t SendFrame(HWND hwnd, FrameKind kind, UINT message, WPARAM wParam, LPARAM lParam,
                   const CopyDataStruct* copyData, UINT flags, uint32_t timeoutMs, LRESULT* result);

// One WM_COPYDATA of a batch (wParam 0, dwData 0) and how long its reply is waited for.
struct CopyDataFrame {
    const void* bytes = nullptr;
    uint32_t size = 0;
    uint32_t timeoutMs = 0;
};

// Sends the frames to a window of another process in order, each reply waited for
// from the one before it (SendSharedCopyDataBatch in windows.h). Over a connection
// that may be kept (the window serves several at once) the frames are written
// before their replies are read; over any other one frame goes per connection.
CopyDataBatchResult SendCopyDataBatch(HWND hwnd, std::span<const CopyDataFrame> frames, UINT flags);

// True while the window counts as hung.
bool IsWindowHung(HWND hwnd);

// How many posts found their window's backlog full and tried again since the
// process started (for diagnostics).
uint64_t PostponedPosts();

}  // namespace platform::detail
