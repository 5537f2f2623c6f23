#pragma once
// Dates of the settings: SYSTEMTIME records, stored in the registry as the text
// of FormatSystemTime and read with ParseSystemTime (foundation/system_time.h).

#include <string>

#include "foundation/system_time.h"
#include "platform/clock.h"

// The stored text of a date.
inline std::string SettingsDateText(const platform::SystemTime& time)
{
    std::string text;
    FormatSystemTime(text, time);
    return text;
}
