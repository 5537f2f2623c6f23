#pragma once
// Lines of a keyword probe file as its readers see them: read in text mode, in
// pieces of at most 255 characters (a longer line gives several pieces), each
// piece upper-cased; a piece that ends a line keeps its line feed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The pieces as read, without upper-casing. False when the file cannot be opened
// or read, or holds no text.
bool ReadLinePieces(const std::string& path, std::vector<std::string>& lines);
// The same pieces, upper-cased.
bool ReadUpperCaseKeywordLines(const std::string& path, std::vector<std::string>& lines);
// The number after the line's last blank; 0 without a blank or a number.
double KeywordLineValue(std::string_view line);
// `value` truncated toward zero to an integer; false when it is not finite or
// lies outside the 64-bit range (the line holding it is corrupt).
bool KeywordValueToInteger(double value, int64_t& integer);
// The text after the line's first blank without blanks and line feeds at its
// ends; empty when the line has no blank.
std::string KeywordLineName(std::string_view line);
// A name as it goes into a line of a probe file: its first line feed removed and
// every other control character (below 0x20, and 0x7F) replaced by a blank, so
// that it can never end its line or start another.
std::string ProbeFileLineName(std::string_view name);
// The file name after the last path separator.
std::string_view FileNameOfPath(std::string_view path);
