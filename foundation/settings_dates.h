#pragma once
// Dates of the settings: SYSTEMTIME records stored in the registry as the text
// "%04u/%02u/%02u %02u:%02u:%02u:%03u" (year, month, day, hour, minute, second,
// milliseconds).

#include <string>
#include <string_view>

#include "platform/clock.h"

// The all-zero date: "not set".
inline constexpr platform::SystemTime kZeroSystemTime{0, 0, 0, 0, 0, 0, 0, 0};

std::string FormatSettingsDate(const platform::SystemTime& time);
// Reads the seven fields in the form above (blanks before a number are skipped,
// text after the milliseconds is ignored); the day of the week is left as it is.
// False, with `time` untouched, unless all seven fields were read.
bool ParseSettingsDate(std::string_view text, platform::SystemTime& time);
