#pragma once
// The pointer (mouse) of the desktop: the stand-in for mouse_event, GetCursorPos,
// GetLastInputInfo and the screen size that the remote mouse needs.
//  - SendMouseEvent(flags, x, y): one event with the Windows MOUSEEVENTF_* flags;
//    with kMouseEventAbsolute, x and y are absolute coordinates 0..65535 of the
//    whole screen. True when the event was delivered; false leaves a Win32 number in
//    the last error.
//  - GetCursorPos: the cursor position in pixels; false when it is not known.
//  - LastInputTick: the tick (platform::Clock::TickCount) of the last real input.
// Not thread-safe: one owner (the mover) calls it.

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class Clock;

inline constexpr uint32_t kMouseEventMove = 0x0001;
inline constexpr uint32_t kMouseEventLeftDown = 0x0002;
inline constexpr uint32_t kMouseEventLeftUp = 0x0004;
inline constexpr uint32_t kMouseEventRightDown = 0x0008;
inline constexpr uint32_t kMouseEventRightUp = 0x0010;
inline constexpr uint32_t kMouseEventMiddleDown = 0x0020;
inline constexpr uint32_t kMouseEventMiddleUp = 0x0040;
inline constexpr uint32_t kMouseEventAbsolute = 0x8000;

struct PointerPosition {
    int32_t x = 0;
    int32_t y = 0;
};

class IPointerInput {
public:
    virtual ~IPointerInput() = default;
    virtual bool SendMouseEvent(uint32_t flags, int32_t x, int32_t y) = 0;
    virtual bool GetCursorPos(PointerPosition& position) = 0;
    virtual uint32_t LastInputTick() = 0;
    virtual int32_t ScreenWidth() = 0;   // SM_CXSCREEN
    virtual int32_t ScreenHeight() = 0;  // SM_CYSCREEN
};

// The back end over the kernel's user-input device (/dev/uinput): a virtual
// absolute pointer with three buttons. Create() gives null and leaves the Win32
// number (2 missing, 5 access denied, ...) in the last error when the device
// cannot be opened. The cursor position is not readable through it: it reports
// the last position it set, and its last input tick is that of its own events.
std::unique_ptr<IPointerInput> CreateUinputPointer(Clock& clock, int32_t screenWidth, int32_t screenHeight,
                                                   const std::string& devicePath = "/dev/uinput");

}  // namespace platform
