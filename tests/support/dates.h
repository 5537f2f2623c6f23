#pragma once
// A date and time for tests, written in reading order (the record itself puts the
// day of the week between the month and the day).

#include <cstdint>

#include "platform/clock.h"

namespace testsupport {

inline platform::SystemTime Date(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 0,
                                 uint16_t minute = 0, uint16_t second = 0, uint16_t milliseconds = 0,
                                 uint16_t dayOfWeek = 0)
{
    return platform::SystemTime{year, month, dayOfWeek, day, hour, minute, second, milliseconds};
}

}  // namespace testsupport
