#pragma once
// Small text helpers: printf-style formatting into a string, trimming, joining
// numbers and thousands grouping. Texts are UTF-8.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <fmt/printf.h>

#include "platform/format.h"

// printf-style formatting with the system's Windows formats; a format that does
// not fit its arguments gives an empty string. The system has two names for the
// one operation, one per kind of argument list.
template <class... Args>
std::string FormatWStringNumbers(std::string_view format, const Args&... args)
{
    try {
        return fmt::sprintf(platform::NormalisePrintfFormat(format), platform::detail::FormatArg(args)...);
    } catch (const fmt::format_error&) {
        return {};
    }
}

template <class... Args>
std::string FormatWStringMixed(std::string_view format, const Args&... args)
{
    return FormatWStringNumbers(format, args...);
}

// Removes `character` from both ends of `text` (in place) and returns `text`.
std::string& TrimChar(std::string& text, char16_t character);
// A copy of `text` without the blanks (character 32) at its ends.
std::string TrimmedOfBlanks(std::string_view text);

// Each number as "%ld", `separator` between two numbers; no numbers give "".
void JoinIntegers(std::string& text, std::span<const int32_t> values, std::string_view separator);

// Decimal digits in groups of three separated by ",", with a leading "-" for a
// negative value: -1234567 gives "-1,234,567".
void FormatThousands(int32_t value, std::string& text);
