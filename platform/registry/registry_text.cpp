/*
 * Turns registry export text into a tree of RegNode and back. ParseRegistryText pulls lines from
 * one LineReader, opens the key a section names, and passes what follows "=" to ParseValueData,
 * which may pull further lines from the same reader when hex data is continued. FormatRegistryText
 * walks the tree and picks the shortest form that still gives back the same type and bytes. Names
 * are held as UTF-8, while value data is held as raw bytes, with strings in little-endian UTF-16.
 */
#include "platform/registry/registry_text.h"

#include <cstdio>

#include "platform/format.h"
#include "platform/text.h"

namespace platform {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// Length at which AppendHex wraps, counted with the commas but without the trailing backslash.
constexpr std::size_t kHexLineWidth = 76;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses 1 to `maxDigits` hex digits making up the whole text.
bool ParseHexNumber(std::string_view text, std::size_t maxDigits, uint32_t& value)
{
    // Callers pass at most 8 digits, which is what 32 bits hold, so the multiplication below
    // cannot overflow. A sign or a "0x" prefix fails as a non-digit.
    if (text.empty() || text.size() > maxDigits) return false;
    value = 0;
    for (char c : text) {
        int digit = HexDigit(c);
        if (digit < 0) return false;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return true;
}

// Low byte first whatever the byte order of the machine: "Ab" with its NUL becomes 41 00 62 00 00
// 00.
std::vector<uint8_t> Utf16Bytes(std::u16string_view text, bool withNul)
{
    std::vector<uint8_t> bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    if (withNul) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

bool IsValidUtf8(std::string_view text)
{
    // Only text that survives the trip to UTF-16 and back byte for byte is accepted, so loading
    // and storing a file cannot quietly alter a string.
    return Utf16ToUtf8(Utf8ToUtf16(text)) == text;
}

// Reads a quoted text starting at text[0] == '"'; `rest` is what follows the
// closing quote.
bool ParseQuoted(std::string_view text, std::string& out, std::string_view& rest, std::string& error)
{
    out.clear();
    // Index 0 is the opening quote. For "a\"b"=1 the loop yields a"b and leaves =1 in `rest`;
    // `rest` is not set on failure.
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            rest = text.substr(i + 1);
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) {
                error = "bad escape in a quoted text (only \\\\ and \\\" are allowed)";
                return false;
            }
            // The escaped character is taken here, past the quote test above, so an escaped quote
            // does not end the text.
            c = text[++i];
        }
        out.push_back(c);
    }
    error = "quoted text without its closing quote";
    return false;
}

bool ParseHexBytes(std::string_view text, std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    text = TrimBlanks(text);
    // No digits at all is valid and means data of length zero, which is how AppendHex writes an
    // empty value.
    if (text.empty()) return true;
    while (true) {
        std::size_t comma = text.find(',');
        std::string_view item = TrimBlanks(text.substr(0, comma));
        uint32_t value = 0;
        // One digit is enough, so "1" is read as 01. A trailing comma leaves an empty last item,
        // which fails here.
        if (!ParseHexNumber(item, 2, value)) {
            error = "bad hex byte '" + std::string(item) + "'";
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(value));
        if (comma == std::string_view::npos) return true;
        text = text.substr(comma + 1);
    }
}

// Hands out the lines of `text` as views into it, so the text must outlive them. `number` is the
// one-based number of the line last returned, which the parser puts into its error messages.
struct LineReader {
    std::string_view text;
    std::size_t pos = 0;
    int number = 0;

    bool Next(std::string_view& line)
    {
        // A final newline does not produce an extra empty line: after "a\n" the position equals
        // the size. Without a final newline, `pos` ends one past the size, hence the comparison
        // with >=.
        if (pos >= text.size()) return false;
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = end + 1;
        ++number;
        return true;
    }
};

// Parses the data part of a value line (after "="); reads continuation lines of
// hex data from `reader`.
bool ParseValueData(std::string_view data, LineReader& reader, RegValueData& value, std::string& error)
{
    data = TrimBlanks(data);
    if (data == "-") {
        error = "deleting values is not allowed in the registry file";
        return false;
    }
    if (!data.empty() && data.front() == '"') {
        std::string text;
        std::string_view rest;
        if (!ParseQuoted(data, text, rest, error)) return false;
        if (!TrimBlanks(rest).empty()) {
            error = "unexpected text after the quoted value";
            return false;
        }
        // Checked after unescaping, on the text that is about to be converted.
        if (!IsValidUtf8(text)) {
            error = "text is not valid UTF-8";
            return false;
        }
        value.type = REG_SZ;
        value.bytes = Utf16Bytes(Utf8ToUtf16(text), true);
        return true;
    }
    if (StartsWithNoCase(data, "dword:")) {
        uint32_t number = 0;
        // "dword:1" is accepted like "dword:00000001"; both are stored as the bytes 01 00 00 00.
        if (!ParseHexNumber(TrimBlanks(data.substr(6)), 8, number)) {
            error = "bad dword (expected up to 8 hex digits)";
            return false;
        }
        value.type = REG_DWORD;
        value.bytes = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                       static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
        return true;
    }
    std::string_view hexList;
    if (StartsWithNoCase(data, "hex:")) {
        value.type = REG_BINARY;
        hexList = data.substr(4);
    } else if (StartsWithNoCase(data, "hex(")) {
        std::size_t close = data.find("):");
        // The number in brackets is hex, so "hex(b):" gives type 11, REG_QWORD. "hex():" fails
        // because the number is empty. The byte count is not compared with the type, so a
        // REG_DWORD of one byte can be loaded as hex(4).
        if (close == std::string_view::npos || !ParseHexNumber(data.substr(4, close - 4), 8, value.type) ||
            value.type > REG_QWORD) {
            error = "unknown value type '" +
                    std::string(data.substr(0, close == std::string_view::npos ? data.size() : close + 2)) +
                    "'";
            return false;
        }
        hexList = data.substr(close + 2);
    } else {
        error = "unknown value type (expected \"text\", dword:, hex: or hex(n):)";
        return false;
    }
    // Trailing blanks go first, so a backslash followed by spaces still counts as a continuation.
    std::string joined(TrimRightBlanks(hexList));
    // The backslash is dropped and the next line is glued on: "01,\" followed by "  02" becomes
    // "01,02". These lines bypass the skipping of blank and comment lines in ParseRegistryText, so
    // a ";" line inside a continued list is taken as data and fails as a bad hex byte.
    while (!joined.empty() && joined.back() == '\\') {
        joined.pop_back();
        std::string_view next;
        if (!reader.Next(next)) {
            error = "hex data continues past the end of the file";
            return false;
        }
        joined += TrimBlanks(next);
    }
    return ParseHexBytes(joined, value.bytes, error);
}

// Escapes exactly the two characters that ParseQuoted accepts after a backslash; escaping another
// one would make the file unreadable to it.
void AppendEscaped(std::string& out, std::string_view text)
{
    out.push_back('"');
    for (char c : text) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

// The text of a REG_SZ value when it can be written quoted.
bool QuotableText(const std::vector<uint8_t>& bytes, std::string& text)
{
    // The data must be whole 16-bit units with room for at least the closing NUL. Anything else
    // goes out as hex(1), which keeps the exact bytes.
    if (bytes.size() < 2 || bytes.size() % 2 != 0) return false;
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    // The parser adds one NUL to each quoted text, so data without it would come back longer. Two
    // zero bytes alone are the empty text, written as "".
    if (units.back() != 0) return false;
    units.pop_back();
    for (char16_t unit : units)
        if (unit == 0 || unit == u'\r' || unit == u'\n') return false;
    text = Utf16ToUtf8(units);
    // Units that do not survive the conversion to UTF-8 and back are refused. `text` has been set
    // by then, so callers may use it only when the result is true.
    return Utf8ToUtf16(text) == units;
}

void AppendHex(std::string& out, std::string_view prefix, const std::vector<uint8_t>& bytes)
{
    out += prefix;
    // The name and "=" already stand on this line, so counting starts after the last newline and
    // the first line holds fewer bytes.
    std::size_t lineLength = out.size() - (out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char item[4];
        std::snprintf(item, sizeof item, "%02x", bytes[i]);
        out += item;
        lineLength += 2;
        if (i + 1 < bytes.size()) {
            out.push_back(',');
            ++lineLength;
            // Each further byte needs up to three characters with its comma. After "@=hex:" (6
            // characters), 23 bytes bring the length to 75, and 75 + 3 exceeds 76, so the line
            // breaks there. Continuation lines start at 2 for their indent and take 24 bytes. The
            // test sits inside the comma branch, so a backslash is written only when another byte
            // follows.
            if (lineLength + 3 > kHexLineWidth) {
                out += "\\\n  ";
                lineLength = 2;
            }
        }
    }
}

void AppendValue(std::string& out, const RegNode::Value& value)
{
    if (value.name.empty())
        out.push_back('@');
    else
        AppendEscaped(out, value.name);
    out.push_back('=');
    const RegValueData& data = value.data;
    std::string text;
    // Each short form is used only when the data fits it. A REG_SZ that cannot be quoted or a
    // REG_DWORD that is not 4 bytes long falls through to the last branch, which keeps type and
    // bytes.
    if (data.type == REG_SZ && QuotableText(data.bytes, text)) {
        AppendEscaped(out, text);
    } else if (data.type == REG_DWORD && data.bytes.size() == 4) {
        uint32_t number = static_cast<uint32_t>(data.bytes[0]) | (static_cast<uint32_t>(data.bytes[1]) << 8) |
                          (static_cast<uint32_t>(data.bytes[2]) << 16) |
                          (static_cast<uint32_t>(data.bytes[3]) << 24);
        out += Format("dword:%08x", number);
    } else if (data.type == REG_BINARY) {
        AppendHex(out, "hex:", data.bytes);
    } else {
        AppendHex(out, Format("hex(%x):", data.type), data.bytes);
    }
    out.push_back('\n');
}

// The section line is written even for a key without values, since otherwise an empty key would
// vanish on the next load. Each section carries its full path, so the parser needs no nesting.
void AppendKey(std::string& out, const RegNode& node, const std::string& path)
{
    out += "[" + path + "]\n";
    for (const RegNode::Value& value : node.values) AppendValue(out, value);
    out.push_back('\n');
    for (const auto& sub : node.subKeys) AppendKey(out, *sub, path + "\\" + sub->name);
}

}  // namespace

bool RegNamesEqual(std::string_view a, std::string_view b)
{
    return EqualsNoCase(a, b);
}

// Linear search. The node stays owned by this key; its address does not change when siblings are
// added, because the vector holds pointers.
RegNode* RegNode::FindSubKey(std::string_view keyName) const
{
    for (const auto& sub : subKeys)
        if (RegNamesEqual(sub->name, keyName)) return sub.get();
    return nullptr;
}

// The result points into the `values` vector, so adding or removing a value can invalidate it.
const RegNode::Value* RegNode::FindValue(std::string_view valueName) const
{
    for (const Value& value : values)
        if (RegNamesEqual(value.name, valueName)) return &value;
    return nullptr;
}

RegNode::Value* RegNode::FindValue(std::string_view valueName)
{
    // Casting const away is allowed here because this overload is called on a non-const node.
    return const_cast<Value*>(static_cast<const RegNode*>(this)->FindValue(valueName));
}

RegNode& RegNode::AddSubKey(std::string_view keyName)
{
    // An existing key keeps its first spelling: adding "SOFTWARE" beside "Software" returns the
    // latter.
    if (RegNode* existing = FindSubKey(keyName)) return *existing;
    subKeys.push_back(std::make_unique<RegNode>());
    subKeys.back()->name = std::string(keyName);
    return *subKeys.back();
}

bool SplitRegPath(std::string_view path, std::vector<std::string>& names)
{
    names.clear();
    if (path.empty()) return true;
    while (true) {
        std::size_t sep = path.find('\\');
        std::string_view name = path.substr(0, sep);
        // Catches a leading, doubled or trailing backslash alike: "a\" leaves an empty remainder
        // after "a". `names` may then hold the parts found so far.
        if (name.empty()) return false;
        names.emplace_back(name);
        if (sep == std::string_view::npos) return true;
        path = path.substr(sep + 1);
    }
}

std::unique_ptr<RegNode> ParseRegistryText(std::string_view text, std::string_view rootName,
                                           std::string& error)
{
    auto root = std::make_unique<RegNode>();
    root->name = std::string(rootName);
    // Skips a UTF-8 byte order mark, which would otherwise make the header comparison fail.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    LineReader reader{text};
    bool headerSeen = false;
    RegNode* current = nullptr;
    std::string_view line;
    // Returning null drops the half-built tree, so callers get all of the file or nothing. For
    // continued hex data the reported line is the last one read, not the one where the value
    // began.
    auto fail = [&](const std::string& reason) {
        error = Format("line %d: %s", reader.number, reason);
        return nullptr;
    };
    while (reader.Next(line)) {
        std::string_view trimmed = TrimBlanks(line);
        // Runs before the header test, so comments may precede the header, and a file of only
        // blanks and comments is an empty registry.
        if (trimmed.empty() || trimmed.front() == ';') continue;
        if (!headerSeen) {
            if (trimmed != kHeader) return fail("expected the header '" + std::string(kHeader) + "'");
            headerSeen = true;
            continue;
        }
        if (trimmed.front() == '[') {
            // A lone "[" also fails here, being its own last character, so the size is at least 2
            // when 2 is subtracted below.
            if (trimmed.back() != ']') return fail("key section without its closing ']'");
            std::string_view path = trimmed.substr(1, trimmed.size() - 2);
            if (!path.empty() && path.front() == '-')
                return fail("deleting keys is not allowed in the registry file");
            std::vector<std::string> names;
            // "[]" splits successfully into no names, so that case needs its own test.
            if (!SplitRegPath(path, names) || names.empty()) return fail("key path with an empty key name");
            if (!RegNamesEqual(names.front(), rootName))
                return fail("key outside " + std::string(rootName) + ": '" + std::string(path) + "'");
            current = root.get();
            // Starts at 1 because the first name is the root itself. Missing parents are created
            // on the way, and a section that appears twice continues the same key.
            for (std::size_t i = 1; i < names.size(); ++i) current = &current->AddSubKey(names[i]);
            continue;
        }
        if (trimmed.front() != '"' && trimmed.front() != '@')
            return fail("expected a key section or a value line");
        if (current == nullptr) return fail("value line before the first key section");
        std::string name;
        std::string_view rest;
        // "@" leaves `name` empty, which is how the tree marks the default value.
        if (trimmed.front() == '@') {
            rest = trimmed.substr(1);
        } else {
            std::string reason;
            if (!ParseQuoted(trimmed, name, rest, reason)) return fail(reason);
            if (!IsValidUtf8(name)) return fail("value name is not valid UTF-8");
        }
        rest = TrimLeftBlanks(rest);
        if (rest.empty() || rest.front() != '=') return fail("expected '=' after the value name");
        RegValueData data;
        std::string reason;
        if (!ParseValueData(rest.substr(1), reader, data, reason)) return fail(reason);
        // A repeated name, in whatever case, overwrites the data: the last line wins, while the
        // position and spelling of the first remain.
        if (RegNode::Value* existing = current->FindValue(name))
            existing->data = std::move(data);
        else
            current->values.push_back({std::move(name), std::move(data)});
    }
    return root;
}

std::string FormatRegistryText(const RegNode& root, std::string_view rootName)
{
    std::string out(kHeader);
    out += "\n\n";
    // Unlike other keys, the root gets a section only when it has values, because the parser
    // creates the root in any case.
    if (!root.values.empty()) {
        out += "[" + std::string(rootName) + "]\n";
        for (const RegNode::Value& value : root.values) AppendValue(out, value);
        out.push_back('\n');
    }
    for (const auto& sub : root.subKeys) AppendKey(out, *sub, std::string(rootName) + "\\" + sub->name);
    return out;
}

}  // namespace platform
