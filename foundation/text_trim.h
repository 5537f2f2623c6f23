#pragma once
// Trimming of blanks (character 32) from both ends of a text, as the system's
// readers of name = value lines do.

#include <string_view>

inline std::string_view TrimBlanks(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}
