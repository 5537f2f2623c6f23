/*
 * Splits in one pass; inWord is kept apart from word so that "" still yields an empty word. Quotes
 * may open inside a word: a"b c"d gives the single word ab cd.
 */
#include "references/holder/macro_command_line.h"

std::vector<std::string> SplitMacroCommandLine(std::string_view commandLine)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) words.push_back(std::move(word));
            // A moved-from string has no specified content, so it is emptied before reuse.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}
