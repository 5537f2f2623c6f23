#pragma once
// Puts a clock under the process's message layer for one test.

#include "platform/clock.h"
#include "platform/windows/windows.h"

namespace testsupport {

class MessageClockScope {
public:
    explicit MessageClockScope(platform::Clock& clock) : m_previous(platform::MessageClock())
    {
        platform::SetMessageClock(clock);
    }
    ~MessageClockScope() { platform::SetMessageClock(m_previous); }
    MessageClockScope(const MessageClockScope&) = delete;
    MessageClockScope& operator=(const MessageClockScope&) = delete;

private:
    platform::Clock& m_previous;
};

}  // namespace testsupport
