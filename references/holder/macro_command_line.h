#pragma once
// The words of a reference macro's command line, for starting it without a shell:
// words are separated by blanks and tabs; double quotes group a word that holds
// blanks and are themselves dropped. Nothing else is special, so no character of
// the macro can start another command.

#include <string>
#include <string_view>
#include <vector>

// A macro command line holds at most this many characters.
inline constexpr std::size_t kMaxMacroChars = 511;

std::vector<std::string> SplitMacroCommandLine(std::string_view commandLine);
