#pragma once
// A SYSTEMTIME as it lies in wire and file records: eight little-endian 16-bit
// fields, 16 bytes, no padding.

#include <cstdint>

#include "platform/clock.h"

#pragma pack(push, 1)
struct sWireSystemTime {
    uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
#pragma pack(pop)
static_assert(sizeof(sWireSystemTime) == 16);

inline sWireSystemTime ToWireSystemTime(const platform::SystemTime& t)
{
    return {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

inline platform::SystemTime FromWireSystemTime(const sWireSystemTime& t)
{
    return {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}
