#pragma once
// The message box of a process without a desktop: the box becomes one block
// "<caption>: <text>" on standard error (which systemd's journal keeps for a
// service) and is answered at once with IDOK. The server's own boxes go through
// its desktop services (ui/desktop), which write here when there is no desktop.

#include <cstdint>
#include <string_view>

#include "platform/windows/window_types.h"

namespace platform {

inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_SETFOREGROUND = 0x10000;
inline constexpr uint32_t MB_TOPMOST = 0x40000;
inline constexpr int IDOK = 1;

int MessageBox(HWND owner, std::string_view text, std::string_view caption, uint32_t type);

}  // namespace platform
