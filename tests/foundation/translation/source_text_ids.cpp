/*
 * Reads C++ sources as text and reports which numbers in them are used as translation ids, with
 * path and line. cTokenizer turns a source into tokens, and NamedNumbers notes the values bound to
 * names; cScanner holds both for the whole set of files, because a look-up in one file may pass
 * through a function defined in another. Its Run first repeats the search for wrapper functions
 * until no new one turns up, and only then gathers ids from look-up arguments, text-like names and
 * tables. The work is done on token patterns, without types or scopes, and the same id and place
 * can be reported more than once.
 */
#include "tests/foundation/translation/source_text_ids.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

namespace testsupport {
namespace {

constexpr uint32_t kFirstTextId = 10000;

// One piece of source text. `line` counts from 1 and is the tokenizer's line at the start of the
// token, ready for a "path:line" entry.
struct sToken {
    enum class eKind { Ident, Number, Punct, Literal };
    eKind kind;
    std::string text;
    int line;
};
using Tokens = std::vector<sToken>;

// The cast is needed because std::isalpha is undefined for negative values, and a plain char that
// holds a UTF-8 byte such as 0xC3 may be negative.
bool IsIdentStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}
bool IsIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// C++ tokens without comments; string and character literals are kept as one
// token each, so numbers inside them are not seen.
class cTokenizer {
public:
    explicit cTokenizer(std::string_view s) : m_s(s) {}

    // Call it once per object, since the token list is moved out at the end. Each branch has to
    // advance m_i, or the loop would not end. Comments are tested before punctuation; otherwise
    // "//" would become two tokens and the numbers after it would count.
    Tokens Run()
    {
        while (m_i < m_s.size()) {
            const char c = m_s[m_i];
            if (c == '\n') {
                ++m_line;
                ++m_i;
            } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
                ++m_i;
            } else if (m_s.compare(m_i, 2, "//") == 0) {
                while (m_i < m_s.size() && m_s[m_i] != '\n') ++m_i;
            } else if (m_s.compare(m_i, 2, "/*") == 0) {
                const std::size_t end = m_s.find("*/", m_i + 2);
                Skip(end == std::string_view::npos ? m_s.size() : end + 2);
            } else if (IsIdentStart(c)) {
                Identifier();
            } else if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
                Number();
            } else if (c == '"' || c == '\'') {
                Quoted(m_i);
            } else {
                // The arrow has to stay one token: a separate "-" would look like arithmetic to
                // Collect, and a separate ">" like the end of a template argument list to
                // AddWrapperAround.
                const bool two = m_s.compare(m_i, 2, "->") == 0 || m_s.compare(m_i, 2, "::") == 0;
                Push(sToken::eKind::Punct, m_i, two ? 2 : 1);
            }
        }
        return std::move(m_tokens);
    }

private:
    // The token gets the line as it stands before the move. Line ends inside the span are not
    // counted here, which is why block comments and raw strings go through Skip.
    void Push(sToken::eKind kind, std::size_t start, std::size_t length)
    {
        m_tokens.push_back({kind, std::string(m_s.substr(start, length)), m_line});
        m_i = start + length;
    }
    // Moves to `end`, counting the lines passed.
    void Skip(std::size_t end)
    {
        m_line += static_cast<int>(std::count(m_s.begin() + static_cast<std::ptrdiff_t>(m_i),
                                              m_s.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
        m_i = end;
    }
    // A word directly before a quote may be the prefix of a literal. For u8"..." Quoted gets the
    // position of the quote while m_i stays on the prefix, so both end up in one token. A word
    // that is no prefix becomes an identifier, and the quote is read in the next round of Run.
    void Identifier()
    {
        std::size_t end = m_i;
        while (end < m_s.size() && IsIdentChar(m_s[end])) ++end;
        const std::string_view word = m_s.substr(m_i, end - m_i);
        const bool quoteFollows = end < m_s.size() && (m_s[end] == '"' || m_s[end] == '\'');
        if (quoteFollows && (word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR")) {
            RawString(end);
        } else if (quoteFollows && (word == "u8" || word == "u" || word == "U" || word == "L")) {
            Quoted(end);
        } else {
            Push(sToken::eKind::Ident, m_i, end - m_i);
        }
    }
    void Number()
    {
        std::size_t end = m_i;
        while (end < m_s.size()) {
            const char c = m_s[end];
            // A sign belongs to the number only behind an exponent letter: 1e+5 is one token, but
            // 10134+5 gives three, and Collect needs the separate "+". In 0x1E+5 the E is a digit,
            // hence the exception for 0x. The first character is a digit, so m_s[end - 1] is not
            // read before the number has begun.
            const bool exponentSign = (c == '+' || c == '-') &&
                                      std::strchr("eEpP", m_s[end - 1]) != nullptr &&
                                      !m_s.substr(m_i, 2).starts_with("0x");
            if (!IsIdentChar(c) && c != '.' && c != '\'' && !exponentSign) break;
            ++end;
        }
        Push(sToken::eKind::Number, m_i, end - m_i);
    }
    // A literal from the quote at `quote` to its closing quote (or the end of the line).
    void Quoted(std::size_t quote)
    {
        const char q = m_s[quote];
        // A backslash takes the next character with it, so an escaped quote does not end the
        // literal. That step of two can pass the end of the text, which is why the length is
        // limited with std::min.
        std::size_t end = quote + 1;
        while (end < m_s.size() && m_s[end] != q && m_s[end] != '\n') end += m_s[end] == '\\' ? 2 : 1;
        Push(sToken::eKind::Literal, m_i, std::min(end + 1, m_s.size()) - m_i);
    }
    void RawString(std::size_t quote)
    {
        const std::size_t open = m_s.find('(', quote);
        // The delimiter between the quote and the bracket belongs to the closing sequence:
        // R"x(...)x" ends at )x" and not at an earlier )". If the bracket or the closing sequence
        // is absent, the literal runs to the end of the text.
        const std::string closing =
            ")" + std::string(m_s.substr(quote + 1, open == std::string_view::npos ? 0 : open - quote - 1)) +
            "\"";
        const std::size_t end =
            open == std::string_view::npos ? std::string_view::npos : m_s.find(closing, open);
        const std::size_t stop = end == std::string_view::npos ? m_s.size() : end + closing.size();
        // Skip moves m_line to the end of the literal, but the token must carry the line where it
        // starts. The content is not kept.
        const int line = m_line;
        Skip(stop);
        m_tokens.push_back({sToken::eKind::Literal, "R\"\"", line});
    }

    std::string_view m_s;
    std::size_t m_i = 0;
    int m_line = 1;
    Tokens m_tokens;
};

// The value of a decimal integer literal (digit separators and suffixes allowed).
std::optional<uint64_t> DecimalValue(const sToken& t)
{
    if (t.kind != sToken::eKind::Number) return std::nullopt;
    std::string digits;
    for (char c : t.text)
        if (c != '\'') digits += c;
    while (!digits.empty() && std::strchr("uUlLzZ", digits.back()) != nullptr) digits.pop_back();
    // At most 12 digits keep std::stoull from overflowing. A leading zero marks octal or
    // hexadecimal, so 0x2710 is refused here, while 1.5 fails the digit check below. 10'134u has
    // been reduced to 10134 by now.
    if (digits.empty() || digits.size() > 12 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    return std::stoull(digits);
}

std::optional<uint32_t> IdValue(const sToken& t)
{
    const auto value = DecimalValue(t);
    // The upper bound is tested on 64 bits, before the cast: 4294967296 would otherwise turn into
    // 0.
    if (!value || *value < kFirstTextId || *value > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

// A dialog's control ids are named kId... (kIdText = 22173): they are no texts.
bool IsTextName(const std::string& name)
{
    return (name.find("Text") != std::string::npos || name.find("TEXT") != std::string::npos) &&
           !name.starts_with("kId");
}

// The ranges in which the shipped translation ids lie; a number of a table row
// outside them (an icon 20xxx, a time, a size) is not taken for a text.
bool InTextRange(uint32_t id)
{
    // Applied to brace lists only. Look-up arguments and constants with a text name count from
    // 10000 up, whatever their range.
    return (id >= 10000 && id <= 19999) || (id >= 30000 && id <= 39999) || (id >= 60000 && id <= 69999) ||
           (id >= 90000 && id <= 99999);
}

bool Is(const sToken& t, std::string_view text)
{
    return t.text == text && t.kind != sToken::eKind::Literal;
}

// Index of the token that closes the bracket opened at `open`, or tokens.size().
std::size_t Closing(const Tokens& tokens, std::size_t open)
{
    // The three kinds of bracket share one depth, so `open` must be the index of an opening
    // bracket. Callers use the result as an exclusive end, which also works for tokens.size().
    int depth = 0;
    for (std::size_t i = open; i < tokens.size(); ++i) {
        if (tokens[i].kind != sToken::eKind::Punct) continue;
        const char c = tokens[i].text[0];
        if (c == '(' || c == '[' || c == '{') ++depth;
        if ((c == ')' || c == ']' || c == '}') && --depth == 0) return i;
    }
    return tokens.size();
}

// Named numbers of one file: constants, enumerators, arrays and plain
// assignments (a local `textId = 30036` too), with their values of 10000 and up.
using Constants = std::map<std::string, std::set<uint32_t>>;

Constants NamedNumbers(const Tokens& tokens)
{
    Constants named;
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
        if (tokens[i].kind != sToken::eKind::Ident) continue;
        std::size_t j = i + 1;
        // Steps over an array's size: in `kTexts[2] = {10029, 10030}` j lands on the "=". If the
        // bracket is never closed, j passes the end and the next check rejects it.
        if (Is(tokens[j], "[")) j = Closing(tokens, j) + 1;
        if (j + 1 >= tokens.size() || !Is(tokens[j], "=")) continue;
        ++j;
        // The ids inside the braces count for the name at any nesting: kRows = {{10029, 1},
        // {10030, 2}} gives 10029 and 10030.
        if (Is(tokens[j], "{")) {
            const std::size_t end = Closing(tokens, j);
            for (std::size_t k = j + 1; k < end; ++k)
                if (const auto id = IdValue(tokens[k])) named[tokens[i].text].insert(*id);
        } else if (const auto id = IdValue(tokens[j]);
                   id && j + 1 < tokens.size() &&
                   (Is(tokens[j + 1], ";") || Is(tokens[j + 1], ",") || Is(tokens[j + 1], "}"))) {
            // The number must be the whole value: `id = 30036;` counts, `id = 30036 + i;` does
            // not. Scopes are not told apart, so a name assigned twice in a file collects both
            // values.
            named[tokens[i].text].insert(*id);
        }
    }
    return named;
}

bool IsKeyword(const std::string& word)
{
    // Words that can stand before a "(" without naming a function. AddWrapperAround would
    // otherwise take the `catch` of `catch (const tError& e)` for a wrapper if e reached a
    // look-up.
    static const std::set<std::string> keywords = {"if",     "for",   "while", "switch",
                                                   "return", "catch", "sizeof"};
    return keywords.count(word) != 0;
}

struct sFile {
    std::string path;
    Tokens tokens;
    Constants named;
    bool asksEngine = false;  // includes the translation engine
};

// A function or lambda that hands its parameter `index` on to a look-up. A
// lambda is only seen in its own file.
struct sWrapper {
    std::string name;
    std::size_t index;
    std::string file;  // empty: any file
    // Compares all three members, so the set holds one entry per name, parameter and file. Run
    // needs this to notice that a round has found nothing new.
    bool operator<(const sWrapper& o) const
    {
        return std::tie(name, index, file) < std::tie(o.name, o.index, o.file);
    }
};

class cScanner {
public:
    explicit cScanner(const std::map<std::string, std::string>& sources)
    {
        // Names from headers are merged into one map that serves every file, while the names of a
        // .cpp file stay with that file.
        for (const auto& [path, text] : sources) {
            sFile file{path, cTokenizer(text).Run(), {}, false};
            file.named = NamedNumbers(file.tokens);
            file.asksEngine = text.find("foundation/translation/trans_engine.h\"") != std::string::npos;
            if (path.ends_with(".h"))
                for (const auto& [name, values] : file.named)
                    m_headerNamed[name].insert(values.begin(), values.end());
            m_files.push_back(std::move(file));
        }
    }

    sTextIdScan Run()
    {
        // Wrappers of wrappers are found in later rounds.
        for (std::size_t known = SIZE_MAX; known != m_wrappers.size();) {
            // Suppose Text(uint32_t id) calls GetString(id) and Label(uint32_t id) calls Text(id).
            // Label can be recognised only when Text is in the set, which may take another round.
            // Wrappers are never removed and the sources hold a finite number of them, so the loop
            // ends.
            known = m_wrappers.size();
            for (const sFile& file : m_files)
                ForEachLookUp(file, [&](const auto&... args) { FindWrapper(args...); });
        }
        for (const sFile& file : m_files) {
            ForEachLookUp(
                file, [&](const sFile& f, std::size_t begin, std::size_t end) { Collect(f, begin, end); });
            CollectTextNames(file);
            CollectTables(file);
        }
        return std::move(m_scan);
    }

private:
    // Calls `visit(file, first, end)` for the argument tokens of each look-up.
    template <class Visit>
    void ForEachLookUp(const sFile& file, Visit&& visit) const
    {
        const Tokens& t = file.tokens;
        for (std::size_t i = 0; i + 1 < t.size(); ++i) {
            if (t[i].kind != sToken::eKind::Ident || !Is(t[i + 1], "(")) continue;
            // The indexes are collected before the first visit, because FindWrapper adds to
            // m_wrappers. One name can have several entries, such as overloads with the id at
            // different positions. A call with too few arguments for an index is passed over.
            std::vector<std::size_t> indexes;
            if (t[i].text == "GetString" && file.asksEngine) indexes.push_back(0);
            for (const sWrapper& w : m_wrappers)
                if (w.name == t[i].text && (w.file.empty() || w.file == file.path))
                    indexes.push_back(w.index);
            if (indexes.empty()) continue;
            const std::vector<std::pair<std::size_t, std::size_t>> arguments = Arguments(t, i + 1);
            for (std::size_t index : indexes)
                if (index < arguments.size()) visit(file, arguments[index].first, arguments[index].second);
        }
    }

    // The [first, end) token ranges of the arguments of the call whose "(" is at `open`.
    static std::vector<std::pair<std::size_t, std::size_t>> Arguments(const Tokens& t, std::size_t open)
    {
        std::vector<std::pair<std::size_t, std::size_t>> arguments;
        const std::size_t close = Closing(t, open);
        std::size_t first = open + 1;
        for (std::size_t i = open + 1; i < close; ++i) {
            // Jumps over nested brackets, so the inner comma of AddButton(Size(1, 2), 10887) does
            // not split: the ranges are `Size(1, 2)` and `10887`.
            if (Is(t[i], "(") || Is(t[i], "[") || Is(t[i], "{")) {
                i = Closing(t, i);
            } else if (Is(t[i], ",")) {
                arguments.emplace_back(first, i);
                first = i + 1;
            }
        }
        if (first < close) arguments.emplace_back(first, close);
        return arguments;
    }

    // A look-up whose argument is a bare parameter (ids or ids[i]) of the function
    // or lambda around it makes that function a wrapper.
    void FindWrapper(const sFile& file, std::size_t begin, std::size_t end)
    {
        const Tokens& t = file.tokens;
        if (t[begin].kind != sToken::eKind::Ident) return;
        // Accepts `id` or `ids[...]` and nothing longer. The definition Text(uint32_t id) looks
        // like a call and arrives here too, but its argument has two tokens and is turned away.
        if (begin + 1 != end && !(Is(t[begin + 1], "[") && Closing(t, begin + 1) + 1 == end)) return;
        const std::string& name = t[begin].text;
        // The nearest declaration of the name before the use decides: a parameter
        // "uint32_t name" or "...& name", or a local variable (no wrapper).
        for (std::size_t i = begin; i-- > 1;) {
            if (t[i].text != name || t[i].kind != sToken::eKind::Ident) continue;
            // A type or the end of one must stand before the name. In a use such as Show(id) a
            // bracket stands there, and the walk goes on. In Text(uint32_t id) the token before is
            // uint32_t and the one after is ")", so the name is a parameter.
            const bool typed = t[i - 1].kind == sToken::eKind::Ident || Is(t[i - 1], "&") ||
                               Is(t[i - 1], "*") || Is(t[i - 1], ">");
            const sToken& next = t[i + 1];
            const bool parameterEnd = Is(next, ",") || Is(next, ")");
            if (!typed || (!parameterEnd && !Is(next, "=") && !Is(next, ";") && !Is(next, "{"))) continue;
            if (parameterEnd && (Is(t[i - 1], "uint32_t") || Is(t[i - 1], "&"))) AddWrapperAround(file, i);
            return;
        }
    }

    void AddWrapperAround(const sFile& file, std::size_t declaration)
    {
        const Tokens& t = file.tokens;
        std::size_t index = 0;
        int depth = 0;
        // Walks back to the "(" of the parameter list and counts the commas: in AddButton(int x,
        // uint32_t id) one comma gives index 1. In this direction closing brackets raise the
        // depth, and ">" is one of them, so the comma inside std::map<int, int>& is not counted.
        for (std::size_t i = declaration; i-- > 0;) {
            const std::string& s = t[i].text;
            if (t[i].kind != sToken::eKind::Punct) continue;
            if (s == ")" || s == "]" || s == "}" || s == ">") {
                ++depth;
            } else if (s == "<" || s == "[" || s == "{") {
                // An opening bracket other than "(" at depth 0 means that the name does not stand
                // directly in a parameter list.
                if (depth == 0) return;
                --depth;
            } else if (s == "," && depth == 0) {
                ++index;
            } else if (s == ";" && depth == 0) {
                return;
            } else if (s == "(") {
                if (depth > 0) {
                    --depth;
                    continue;
                }
                if (i == 0) return;
                if (t[i - 1].kind == sToken::eKind::Ident && !IsKeyword(t[i - 1].text)) {
                    // The wrapper is stored by its bare name and matches calls in every file:
                    // cDialog::AddButton is kept as AddButton.
                    m_wrappers.insert({t[i - 1].text, index, ""});
                } else if (Is(t[i - 1], "]")) {
                    // A lambda: name = [captures](parameters)
                    std::size_t open = i - 1;
                    while (open > 0 && !Is(t[open], "[")) --open;
                    if (open >= 2 && Is(t[open - 1], "=") && t[open - 2].kind == sToken::eKind::Ident)
                        m_wrappers.insert({t[open - 2].text, index, file.path});
                }
                return;
            }
        }
    }

    std::set<uint32_t> Resolve(const sFile& file, const std::string& name) const
    {
        // A value from the file itself hides one of the same name from a header.
        if (const auto it = file.named.find(name); it != file.named.end()) return it->second;
        if (const auto it = m_headerNamed.find(name); it != m_headerNamed.end()) return it->second;
        return {};
    }

    void Collect(const sFile& file, std::size_t begin, std::size_t end)
    {
        const Tokens& t = file.tokens;
        // Arithmetic on an id (kTextFirst + i), not in a table's subscript (kTexts[type - 3]).
        bool arithmetic = false;
        // With kTextFirst = 10134, `kTextFirst + i` records 10134 and also reports the place as
        // computed. For `first + i` with no known value nothing is reported, as no id was seen.
        // `on ? 10029 : 10030` records both numbers.
        bool anyId = false;
        int subscript = 0;
        for (std::size_t i = begin; i < end; ++i) {
            if (Is(t[i], "[")) ++subscript;
            if (Is(t[i], "]")) --subscript;
            if (subscript == 0 && (Is(t[i], "+") || Is(t[i], "-"))) arithmetic = true;
            if (const auto id = IdValue(t[i])) {
                Use(*id, file, t[i].line);
                anyId = true;
            } else if (t[i].kind == sToken::eKind::Ident) {
                for (uint32_t value : Resolve(file, t[i].text)) {
                    Use(value, file, t[i].line);
                    anyId = true;
                }
            }
        }
        if (arithmetic && anyId) m_scan.computed.push_back(file.path + ":" + std::to_string(t[begin].line));
    }

    void CollectTextNames(const sFile& file)
    {
        const Tokens& t = file.tokens;
        for (std::size_t i = 0; i + 1 < t.size(); ++i) {
            if (t[i].kind != sToken::eKind::Ident || !IsTextName(t[i].text)) continue;
            if (!Is(t[i + 1], "=") && !Is(t[i + 1], "[")) continue;
            // Looks only at names given a value in this file, so a constant from a header is
            // recorded where it is defined and not where it is subscripted.
            const auto it = file.named.find(t[i].text);
            if (it == file.named.end()) continue;
            for (uint32_t id : it->second) Use(id, file, t[i].line);
        }
    }

    // Rows of tables ({{10029, 20106, 1}, ...}) and unnamed brace lists; a flat
    // list named otherwise than a text (kClimatePeriods = {...}) holds no texts.
    void CollectTables(const sFile& file)
    {
        const Tokens& t = file.tokens;
        for (std::size_t i = 1; i < t.size(); ++i) {
            if (!Is(t[i], "{") || !IsListStart(t[i - 1])) continue;
            const std::size_t end = Closing(t, i);
            if (IsNamedFlatList(t, i, end)) {
                i = end;
                continue;
            }
            // The row {10029, 20106, 1} yields 10029 alone: 20106 lies outside the ranges and 1 is
            // below 10000.
            for (std::size_t k = i + 1; k < end; ++k)
                if (const auto id = IdValue(t[k]); id && InTextRange(*id)) Use(*id, file, t[k].line);
            // The inner rows have been read by the loop above. Going on behind the outer brace
            // keeps them from being recorded again.
            i = end;
        }
    }

    static bool IsListStart(const sToken& before)
    {
        // Tokens that can stand before a list. A function body follows ")" and is therefore
        // searched token by token. In `rows{{10029, 1}}` the outer brace follows a name, and the
        // row is found through the "{" before it.
        return Is(before, "=") || Is(before, ",") || Is(before, "(") || Is(before, "{") ||
               Is(before, "return");
    }

    static bool IsNamedFlatList(const Tokens& t, std::size_t open, std::size_t end)
    {
        for (std::size_t k = open + 1; k < end; ++k)
            if (Is(t[k], "{")) return false;
        // CollectTables starts at index 1, so open - 1 exists. For `kClimatePeriods[2] = {` the
        // walk goes from the "=" over the subscript to the name.
        std::size_t name = open - 1;
        if (!Is(t[name], "=") || name == 0) return false;
        --name;
        if (Is(t[name], "]")) {
            while (name > 0 && !Is(t[name], "[")) --name;
            if (name == 0) return false;
            --name;
        }
        return t[name].kind == sToken::eKind::Ident && !IsTextName(t[name].text);
    }

    void Use(uint32_t id, const sFile& file, int line)
    {
        m_scan.uses.push_back({id, file.path + ":" + std::to_string(line)});
    }

    std::vector<sFile> m_files;
    Constants m_headerNamed;
    std::set<sWrapper> m_wrappers;
    sTextIdScan m_scan;
};

}  // namespace

sTextIdScan ScanTextIds(const std::map<std::string, std::string>& sources)
{
    return cScanner(sources).Run();
}

std::map<std::string, std::string> ReadSystemSources(const std::filesystem::path& root)
{
    // Compared with the folders directly under `root`; a folder of the same name further down is
    // read. Files that lie in `root` itself are not.
    static const std::set<std::string> skipped = {"tests", "sim", "vendorlibs", "bench", "platform"};
    // Rows of numbers that are no texts: the built-in scanner profiles' exposures and sizes.
    static const std::set<std::string> skippedFiles = {"scanners/settings/profile_qzx.cpp"};
    std::map<std::string, std::string> sources;
    for (const auto& top : std::filesystem::directory_iterator(root)) {
        const std::string name = top.path().filename().string();
        if (!top.is_directory() || skipped.count(name) != 0 || name.starts_with("build") ||
            name.starts_with("."))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top.path())) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            // The generic form has forward slashes on each platform, as skippedFiles expects. The
            // map sorts by this path, so the order of the scan does not depend on the order in
            // which the folders are listed.
            const std::string path = std::filesystem::relative(entry.path(), root).generic_string();
            if (skippedFiles.count(path) == 0) sources[path] = text.str();
        }
    }
    return sources;
}

}  // namespace testsupport
