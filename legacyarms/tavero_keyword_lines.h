#pragma once
// Lines of a keyword probe file as its readers see them: read in text mode, in
// pieces of at most 255 characters (a longer line gives several pieces), each
// piece upper-cased; a piece that ends a line keeps its line feed.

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
// The text after the line's first blank without blanks and line feeds at its
// ends; empty when the line has no blank.
std::string KeywordLineName(std::string_view line);
// The file name after the last path separator.
std::string_view FileNameOfPath(std::string_view path);
