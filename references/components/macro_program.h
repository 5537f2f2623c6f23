#pragma once
// What a reference macro may start. Its command line is split into words for
// starting without a shell: words are separated by blanks and tabs; double quotes
// group a word that holds blanks and are themselves dropped. Nothing else is
// special, so no character of the macro can start another command. The first word
// must name a program of the macros folder (MacrosFolder); any other macro is
// refused, so a client or a reference file can start nothing else.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result_codes.h"

// A macro command line holds at most this many characters.
inline constexpr std::size_t kMaxMacroChars = 511;

std::vector<std::string> SplitMacroCommandLine(std::string_view commandLine);

// A macro as it is started: the canonical path of its program and its arguments.
struct sMacroProgram {
    std::filesystem::path program;
    std::vector<std::string> arguments;
};

// 0 with `macro` set when the command line's first word names a program of the
// macros folder (absolute, or relative to that folder; "\" read as "/").
// Otherwise 0x25145E42 (access denied), logged with the command line.
ResultCode ResolveMacro(std::string_view commandLine, sMacroProgram& macro);

// ResolveMacro for a macro about to start: the macros folder and the program must
// also be trusted (platform/process/trusted_path.h), since the server runs them
// with its own rights. Otherwise 0x25145E42, logged with the path and the reason.
ResultCode ResolveMacroToRun(std::string_view commandLine, sMacroProgram& macro);

// Whether a reference may keep this macro: 0 for none (the empty text) or one
// that ResolveMacro accepts, else its refusal.
ResultCode CheckMacroToKeep(std::string_view commandLine);
