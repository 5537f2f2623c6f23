#pragma once
// Internal to platform/ (the window-message layer): the files of reachable windows in
// $KELT_RUNTIME_DIR/wnd/ (a listening Unix socket "<H>" and a title file
// "<H>.title", H as 8 lower-case hex digits), the serving of incoming frames and
// the sending of frames to windows of other processes. Not for callers outside
// platform/.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows/window_types.h"
#include "platform/windows/window_wire.h"

namespace platform::detail {

// Picks a handle that no live window uses and makes its listening socket; 0 on
// failure (last error). The socket is not served until ServeWindowSocket.
HWND CreateWindowSocket(int& listenFd);
// Accepts connections on the window's socket and hands their frames to the owner
// thread of the window.
void ServeWindowSocket(HWND hwnd, int listenFd);
// Stops serving, closes the socket and removes the window's files.
void CloseWindowSocket(HWND hwnd, int listenFd);

bool WriteTitleFile(HWND hwnd, std::string_view title);
std::optional<std::string> ReadTitleFile(HWND hwnd);
// Handles of every socket file in wnd/, in ascending order (dead ones included).
std::vector<HWND> ListedWindows();
// True when a window of some process listens on the handle's socket; removes the
// files of a dead one.
bool RemoteWindowAlive(HWND hwnd);

// Sends one frame to a window of another process and, for a sent frame, waits for
// its reply on the message clock. Returns 0 with *result set, or the Win32 error.
// While waiting, messages sent to the calling thread's windows are handled unless
// `handleIncoming` is false.
uint32_t SendFrame(HWND hwnd, FrameKind kind, UINT message, WPARAM wParam, LPARAM lParam,
                   const CopyDataStruct* copyData, uint32_t timeoutMs, bool handleIncoming, LRESULT* result);

}  // namespace platform::detail
