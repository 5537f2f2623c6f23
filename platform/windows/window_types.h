#pragma once
// The window-message vocabulary: handles, parameters, message numbers and the
// records that travel with them. Shared by the in-process message layer and the
// cross-process transport (docs/window-messages.md).

#include <cstdint>
#include <functional>

namespace platform {

// A window handle: 32-bit, non-zero, unique among live windows on the machine.
using HWND = uint32_t;
using UINT = uint32_t;
using WPARAM = uint64_t;
using LPARAM = int64_t;
using LRESULT = int64_t;

inline constexpr HWND kNoWindow = 0;
// Sends to this handle go to every window listed in the runtime folder.
inline constexpr HWND HWND_BROADCAST = 0xFFFF;

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;
// Registered messages (RegisterWindowMessage) use 0xC000-0xFFFF.
inline constexpr UINT kFirstRegisteredMessage = 0xC000;

// SendMessageTimeout flags. The time-out bounds every send, so a hung receiver
// always costs at most the time-out, whichever flag is given.
inline constexpr UINT SMTO_NORMAL = 0x0000;
inline constexpr UINT SMTO_BLOCK = 0x0001;
inline constexpr UINT SMTO_ABORTIFHUNG = 0x0002;

// PeekMessage flags.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// WM_COPYDATA: lParam points to this record while the message is handled. The
// bytes belong to the sender's call and are valid only until the procedure returns.
struct CopyDataStruct {
    uint32_t dwData = 0;
    uint32_t cbData = 0;
    const void* lpData = nullptr;
};

// A window procedure: (window, message, wParam, lParam) -> result. It runs on the
// thread that created the window.
using WindowProc = std::function<LRESULT(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)>;

// A message as GetMessage/PeekMessage hand it out. `time` is the message clock's
// tick count when the message was queued.
struct MSG {
    HWND hwnd = kNoWindow;
    UINT message = WM_NULL;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    uint32_t time = 0;
};

}  // namespace platform
