#pragma once
// The pieces of a translation-file line: comments, TAB-separated columns, the
// escapes inside texts and the constant names made from reference texts.

#include <string>
#include <string_view>
#include <vector>

// An empty line, one of only blanks and tabs, or one whose first non-blank
// characters are "//".
bool IsTransComment(std::string_view line);

// The columns between TABs; a TAB at the end of the line opens no further column.
// A line that begins with TAB has an empty first column.
std::vector<std::string_view> SplitTransColumns(std::string_view line);

// \n, \r, \t, \" and \\ give LF, CR, TAB, a double quote and a backslash; a
// backslash before any other character drops both; a final lone backslash is dropped.
std::string UnescapeTransText(std::string_view text);

// A constant name made from a reference text: the text split at blanks, CR and LF
// (each separator ends a word), at most the first 15 words; a word holding "{",
// "}" or "%" becomes "Arg", any other keeps its ASCII letters and digits with a
// lower-case first letter made upper-case; the words are joined. "Error", "Stop",
// "And" and "Or" get a leading "_". Raises "split_string failed" for an empty text
// (any other text gives at least one word, perhaps an empty one).
std::string MakeTransConstantName(std::string_view referenceText);
