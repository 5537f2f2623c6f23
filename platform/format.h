#pragma once
// One type-safe formatter for the Windows printf formats the system's texts use
// ("%s(%d) - %s", "%S", "%hs", "%ls", "%ld", "%lu", "%lx", "%I64d", "%5u", "%.*s" ...).
// Every text argument is UTF-8 (std::string, std::string_view or const char*);
// std::u16string arguments are converted to UTF-8. "%S", "%hs" and "%ls" are all
// plain text here, since every string inside the program is UTF-8. A format that
// does not fit its arguments never reads past them: the result carries a
// "<format error>" marker instead.

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/printf.h>

namespace platform {

// Rewrites the Windows-only conversions of a printf format into the standard ones
// that fmt::sprintf takes.
std::string NormalisePrintfFormat(std::string_view format);

std::string Utf16ArgToUtf8(std::u16string_view text);

namespace detail {
template <class T>
decltype(auto) FormatArg(const T& value)
{
    if constexpr (std::is_convertible_v<const T&, std::u16string_view>)
        return Utf16ArgToUtf8(value);
    else if constexpr (std::is_same_v<T, std::string_view>)
        return std::string(value);
    else
        return (value);
}
}  // namespace detail

template <class... Args>
std::string Format(std::string_view format, const Args&... args)
{
    try {
        return fmt::sprintf(NormalisePrintfFormat(format), detail::FormatArg(args)...);
    } catch (const fmt::format_error&) {
        return std::string(format) + " <format error>";
    }
}

// Formats and cuts the result to at most `maxChars` UTF-16 units (the limits the
// system gives are in wide characters), never splitting a character.
std::string CutToUtf16Units(std::string text, std::size_t maxChars);

template <class... Args>
std::string FormatLimited(std::size_t maxChars, std::string_view format, const Args&... args)
{
    return CutToUtf16Units(Format(format, args...), maxChars);
}

}  // namespace platform
