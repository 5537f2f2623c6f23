/*
 * Writes a date as fixed-form text and reads it back. Reading passes one view through the helpers,
 * each cutting what it matched off the front, so they must run in the order of the form. Values
 * are not range-checked: month 13 reads as 13.
 */
#include "foundation/settings_dates.h"

#include <cctype>

#include "platform/format.h"

namespace {

bool IsBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// One unsigned field of at most `width` digits, after optional blanks.
bool ReadField(std::string_view& text, std::size_t width, uint16_t& value)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    std::size_t digits = 0;
    unsigned number = 0;
    // The width cap ends a field even when more digits follow, and keeps the number at 9999 or
    // less, so it fits 16 bits.
    while (digits < width && digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        number = number * 10 + static_cast<unsigned>(text[digits++] - '0');
    if (digits == 0) return false;
    text.remove_prefix(digits);
    value = static_cast<uint16_t>(number);
    return true;
}

bool ReadLiteral(std::string_view& text, char literal)
{
    if (literal == ' ') {  // a blank in the form matches any run of blanks, none included
        while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
        return true;
    }
    if (text.empty() || text.front() != literal) return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::string FormatSettingsDate(const platform::SystemTime& time)
{
    return platform::Format("%04u/%02u/%02u %02u:%02u:%02u:%03u", time.wYear, time.wMonth, time.wDay,
                            time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
}

bool ParseSettingsDate(std::string_view text, platform::SystemTime& time)
{
    // Starting from a copy keeps the day of the week, which the text lacks, and a failure halfway
    // leaves the caller's date alone.
    platform::SystemTime read = time;
    bool ok = ReadField(text, 4, read.wYear) && ReadLiteral(text, '/') && ReadField(text, 2, read.wMonth) &&
              ReadLiteral(text, '/') && ReadField(text, 2, read.wDay) && ReadLiteral(text, ' ') &&
              ReadField(text, 2, read.wHour) && ReadLiteral(text, ':') && ReadField(text, 2, read.wMinute) &&
              ReadLiteral(text, ':') && ReadField(text, 2, read.wSecond) && ReadLiteral(text, ':') &&
              ReadField(text, 3, read.wMilliseconds);
    if (ok) time = read;
    return ok;
}
