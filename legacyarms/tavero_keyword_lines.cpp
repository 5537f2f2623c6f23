/*
 * Splits a probe file into pieces, takes values and names out of single lines, and cleans names
 * that are to be written into such a file. Both readers share one splitter; upper-casing is a
 * second pass over its result.
 */
#include "legacyarms/tavero_keyword_lines.h"

#include <algorithm>
#include <cmath>

#include "foundation/files/text_file.h"
#include "foundation/text/decimal_text.h"

namespace {
constexpr std::size_t kPieceChars = 255;

char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

bool ReadUpperCaseKeywordLines(const std::string& path, std::vector<std::string>& lines)
{
    if (!ReadLinePieces(path, lines)) return false;
    for (std::string& piece : lines) std::transform(piece.begin(), piece.end(), piece.begin(), UpperAscii);
    return true;
}

bool ReadLinePieces(const std::string& path, std::vector<std::string>& lines)
{
    lines.clear();
    std::string text;
    if (!ReadTextFile(path, text)) return false;
    for (std::size_t begin = 0; begin < text.size();) {
        // Without that closing line feed, find would return npos, the + 1 would wrap to 0 and the
        // loop would start over without end.
        const std::size_t lineEnd = text.find('\n', begin) + 1;  // text ends with a line feed
        // A line of 300 characters plus its feed gives pieces of 255 and 46 characters.
        const std::size_t pieceEnd = std::min(lineEnd, begin + kPieceChars);
        lines.push_back(text.substr(begin, pieceEnd - begin));
        begin = pieceEnd;
    }
    return true;
}

double KeywordLineValue(std::string_view line)
{
    const std::size_t blank = line.rfind(' ');
    if (blank == std::string_view::npos) return 0;
    return DecimalTextToDouble(line.substr(blank + 1));
}

bool KeywordValueToInteger(double value, int64_t& integer)
{
    // 2^63 is exact as a double; every double below it converts.
    constexpr double kLimit = 9223372036854775808.0;
    // The check has to precede the cast, since converting a double outside the range is undefined.
    // -2^63 itself passes, 2^63 does not.
    if (!std::isfinite(value) || value < -kLimit || value >= kLimit) return false;
    integer = static_cast<int64_t>(value);
    return true;
}

std::string KeywordLineName(std::string_view line)
{
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return {};
    std::string_view name = line.substr(blank + 1);
    const std::size_t first = name.find_first_not_of(" \n");
    if (first == std::string_view::npos) return {};
    const std::size_t last = name.find_last_not_of(" \n");
    return std::string(name.substr(first, last - first + 1));
}

std::string ProbeFileLineName(std::string_view name)
{
    std::string text(name);
    // Later feeds become blanks in the loop below, so "A\nB\nC" turns into "AB C".
    if (const std::size_t feed = text.find('\n'); feed != std::string::npos) text.erase(feed, 1);
    // The cast keeps bytes from 0x80 up from comparing as negative where char is signed, which
    // would blank them.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}

// The result points into the characters of path and must not outlive them; a path that ends in a
// separator gives an empty name.
std::string_view FileNameOfPath(std::string_view path)
{
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}
