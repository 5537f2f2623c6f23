#pragma once
// The pieces of the reference texts: lines, blanks, numbers read the way the C
// library's "%d" and "%lf" read them (in the "C" locale), reals written in the two
// notations of the files, and whole reference files read into memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reftext {

// Reference files larger than this are refused before they are read.
inline constexpr std::size_t kMaxReferenceFileBytes = 16u << 20;

// The lines of a text split at line feeds; a carriage return before a line feed
// stays at the end of its line. A last piece without a line feed is a line too.
std::vector<std::string_view> SplitAtLineFeeds(std::string_view text);
// A line without the carriage return at its end (texts read from memory keep it).
std::string_view WithoutCarriageReturn(std::string_view line);
// Drops every carriage return that stands before a line feed, as reading a file in
// text mode does.
std::string TextModeContent(std::string_view bytes);
// Every tab becomes two blanks and every line feed "\r\n".
std::string DescriptionFromText(std::string_view text);
// Without white space (blanks, tabs, line ends) at both ends.
std::string_view Trim(std::string_view text);

// Reads numbers one after the other from a text. Each read skips white space and
// takes as many characters as form the number; a read that finds no number fails
// and leaves the position where it was. Reals that are not finite are refused.
class cNumberScanner {
public:
    explicit cNumberScanner(std::string_view text) : m_text(text) {}
    bool Int(int32_t& value);
    bool Real(double& value);

private:
    void SkipSpace();
    std::string_view m_text;
    std::size_t m_position = 0;
};

// "%d" of the leading integer (_wtol): 0 when the text holds none.
int32_t LeadingInt(std::string_view text);
// A real with at most six significant digits, fixed or exponent form, whichever is
// shorter (the default stream notation).
std::string ShortReal(double value);
// A real with 17 significant digits: read back, it is the same double.
std::string ExactReal(double value);

// Reads the whole file at `path` (the system's path text) as bytes; false when it
// cannot be opened or read, or is larger than kMaxReferenceFileBytes. Without
// `followLink`, a symbolic link at `path` is not opened (platform's
// kErrorCantResolveFilename).
bool ReadWholeFile(std::string_view path, std::string& bytes, bool followLink = true);

}  // namespace reftext
