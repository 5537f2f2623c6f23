/*
 * Cuts, tests and decodes single lines of text with free functions that share no state. The
 * columns returned are views into the caller's line, so that line must outlive them, while
 * unescaped texts and constant names are new strings. Splitting has to come before unescaping,
 * because an unescaped \t would look like a column separator.
 */
#include "foundation/translation/trans_line.h"

#include "foundation/error_raising.h"

namespace {

constexpr std::size_t kMaxNameWords = 15;

// Bytes of the UTF-8 character that begins with `lead` (1 for a stray byte).
std::size_t Utf8Length(unsigned char lead)
{
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

bool IsAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool IsTransComment(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos || line.substr(first, 2) == "//";
}

std::vector<std::string_view> SplitTransColumns(std::string_view line)
{
    std::vector<std::string_view> columns;
    std::size_t start = 0;
    // An empty column between two TABs is kept: "a", TAB, TAB, "b" gives "a", "", "b". A final TAB
    // moves start to line.size(), which ends the loop without another column.
    while (start < line.size()) {
        std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) tab = line.size();
        columns.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    return columns;
}

std::string UnescapeTransText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 >= text.size()) break;
        const char next = text[i + 1];
        switch (next) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                break;  // both characters are dropped
        }
        // Skips the whole character after the backslash, and the loop's ++i steps past the
        // backslash itself. For a two-byte character i moves by 3 in all, so no stray continuation
        // byte reaches the output.
        i += Utf8Length(static_cast<unsigned char>(next));
    }
    return out;
}

std::string MakeTransConstantName(std::string_view referenceText)
{
    if (referenceText.empty()) RaiseError("split_string failed");
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start <= referenceText.size()) {
        const std::size_t separator = referenceText.find_first_of(" \r\n", start);
        if (separator == std::string_view::npos) {
            if (start < referenceText.size()) words.push_back(referenceText.substr(start));
            break;
        }
        // Adjacent separators give an empty word, which adds nothing to the name but still counts
        // toward the limit: "a", CR, LF, "b" makes three words.
        words.push_back(referenceText.substr(start, separator - start));
        start = separator + 1;
    }
    if (words.size() > kMaxNameWords) words.resize(kMaxNameWords);

    std::string name;
    for (const std::string_view word : words) {
        // One such character replaces the whole word, so "Open %s file" becomes "OpenArgFile".
        if (word.find_first_of("{}%") != std::string_view::npos) {
            name += "Arg";
            continue;
        }
        std::string kept;
        for (char c : word)
            if (IsAsciiAlnum(c)) kept += c;
        // Runs after the filtering, so "(hello)" becomes "Hello".
        if (!kept.empty() && kept.front() >= 'a' && kept.front() <= 'z')
            kept.front() = static_cast<char>(kept.front() - 'a' + 'A');
        name += kept;
    }
    // Compares the joined name, so "error!" becomes "_Error" while "Stop it" stays "StopIt".
    if (name == "Error" || name == "Stop" || name == "And" || name == "Or") name = "_" + name;
    return name;
}
