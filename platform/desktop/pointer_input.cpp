/*
 * Turns Windows mouse flags into input_event records for a virtual device. CreateUinputPointer
 * opens the descriptor, lets SetUp declare the buttons and axes and create the device, and then
 * hands the descriptor to a UinputPointer, which owns it from there on. SendMouseEvent gathers one
 * batch of records, writes it in a single call and keeps the position and tick that the getters
 * return. A failed system call leaves its errno in the last error.
 */
#include "platform/desktop/pointer_input.h"

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/win32_error.h"

namespace platform {
namespace {

// Both the declared axis maximum and the divisor of the pixel conversion, so the two scales agree.
constexpr int32_t kAbsoluteRange = 65535;

class UinputPointer : public IPointerInput {
public:
    UinputPointer(int fd, Clock& clock, int32_t width, int32_t height)
        : m_fd(fd), m_clock(clock), m_width(width), m_height(height), m_lastInputTick(clock.TickCount())
    {
    }
    ~UinputPointer() override
    {
        // The device goes before the descriptor it is addressed through is closed.
        ioctl(m_fd, UI_DEV_DESTROY);
        close(m_fd);
    }
    UinputPointer(const UinputPointer&) = delete;
    UinputPointer& operator=(const UinputPointer&) = delete;

    bool SendMouseEvent(uint32_t flags, int32_t x, int32_t y) override
    {
        std::vector<input_event> events;
        auto add = [&](uint16_t type, uint16_t code, int32_t value) {
            input_event e{};
            e.type = type;
            e.code = code;
            e.value = value;
            events.push_back(e);
        };
        // Without the absolute flag a move adds no records and leaves m_position alone.
        if ((flags & kMouseEventMove) != 0 && (flags & kMouseEventAbsolute) != 0) {
            add(EV_ABS, ABS_X, x);
            add(EV_ABS, ABS_Y, y);
            // The product is taken in 64 bits because 65535 times a width above 32768 overflows
            // int32_t. On a screen 1920 pixels wide, x = 32768 gives 62914560 / 65535, cut to 960.
            m_position = {static_cast<int32_t>(int64_t{m_width} * x / kAbsoluteRange),
                          static_cast<int32_t>(int64_t{m_height} * y / kAbsoluteRange)};
        }
        const std::pair<uint32_t, std::pair<uint16_t, int32_t>> buttons[] = {
            {kMouseEventLeftDown, {BTN_LEFT, 1}},     {kMouseEventLeftUp, {BTN_LEFT, 0}},
            {kMouseEventRightDown, {BTN_RIGHT, 1}},   {kMouseEventRightUp, {BTN_RIGHT, 0}},
            {kMouseEventMiddleDown, {BTN_MIDDLE, 1}}, {kMouseEventMiddleUp, {BTN_MIDDLE, 0}},
        };
        for (const auto& [flag, button] : buttons) {
            if ((flags & flag) != 0) add(EV_KEY, button.first, button.second);
        }
        // Flags that map to nothing count as delivered, but do not move the last input tick.
        if (events.empty()) return true;
        // The report record closes the batch, so readers take the move and the buttons as one
        // change.
        add(EV_SYN, SYN_REPORT, 0);
        const auto bytes = events.size() * sizeof(input_event);
        if (write(m_fd, events.data(), bytes) != static_cast<ssize_t>(bytes)) {
            SetLastErrorFromErrno(errno);
            return false;
        }
        m_lastInputTick = m_clock.TickCount();
        return true;
    }
    bool GetCursorPos(PointerPosition& position) override
    {
        position = m_position;
        return true;
    }
    uint32_t LastInputTick() override { return m_lastInputTick; }
    int32_t ScreenWidth() override { return m_width; }
    int32_t ScreenHeight() override { return m_height; }

private:
    int m_fd;
    Clock& m_clock;
    int32_t m_width;
    int32_t m_height;
    uint32_t m_lastInputTick;
    PointerPosition m_position;
};

bool SetUp(int fd)
{
    const unsigned long bits[][2] = {{UI_SET_EVBIT, EV_KEY},     {UI_SET_EVBIT, EV_ABS},
                                     {UI_SET_EVBIT, EV_SYN},     {UI_SET_KEYBIT, BTN_LEFT},
                                     {UI_SET_KEYBIT, BTN_RIGHT}, {UI_SET_KEYBIT, BTN_MIDDLE},
                                     {UI_SET_ABSBIT, ABS_X},     {UI_SET_ABSBIT, ABS_Y}};
    for (const auto& bit : bits) {
        if (ioctl(fd, bit[0], bit[1]) < 0) return false;
    }
    for (uint16_t axis : {uint16_t{ABS_X}, uint16_t{ABS_Y}}) {
        uinput_abs_setup abs{};
        abs.code = axis;
        abs.absinfo.minimum = 0;
        abs.absinfo.maximum = kAbsoluteRange;
        if (ioctl(fd, UI_ABS_SETUP, &abs) < 0) return false;
    }
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    // The zeroed struct supplies the terminator, which strncpy would not add to a name that fills
    // the limit.
    std::strncpy(setup.name, "Kelt remote mouse", UINPUT_MAX_NAME_SIZE - 1);
    return ioctl(fd, UI_DEV_SETUP, &setup) >= 0 && ioctl(fd, UI_DEV_CREATE) >= 0;
}

}  // namespace

std::unique_ptr<IPointerInput> CreateUinputPointer(Clock& clock, int32_t screenWidth, int32_t screenHeight,
                                                   const std::string& devicePath)
{
    const int fd = open(devicePath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    if (!SetUp(fd)) {
        // errno is taken before close, which may overwrite it.
        SetLastErrorFromErrno(errno);
        close(fd);
        return nullptr;
    }
    return std::make_unique<UinputPointer>(fd, clock, screenWidth, screenHeight);
}

}  // namespace platform
