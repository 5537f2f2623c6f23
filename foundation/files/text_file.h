#pragma once
// Whole text files in narrow (ANSI code page) text, read and written as in text
// mode: CR LF on disk is LF in memory. Paths are the system's text form; file
// and folder names are found without regard to case, as on Windows, so writing
// "probe.1" replaces an existing "Probe.1".

#include <string>
#include <string_view>

// Empties `text`, then appends each line of the file followed by "\n" (a CR
// before a line feed is dropped). True when the text is not empty at the end;
// false when the file cannot be opened or read.
bool ReadTextFile(std::string_view path, std::string& text);
// Creates or truncates the file and writes `text` with every "\n" as CR LF.
// False when the file cannot be created or written.
bool WriteTextFile(std::string_view path, std::string_view text);
