/*
 * Parses, edits and writes key and value text, and reads checked numbers out of it. A block is an
 * ordered list of pairs searched from the front, and parsing, number setting and overlaying all go
 * through Set, which keeps keys unique. The reader on top looks keys up in a block it only refers
 * to, so that block must outlive it. A failed read returns a substitute value and records the
 * first error, so callers can read all values and check Ok() once at the end.
 */
#include "vendorlibs/kinematics/model/vars_block.h"

#include <charconv>
#include <cmath>

#include "platform/format.h"
#include "platform/text.h"

namespace kinematics {

namespace {

// The cast keeps bytes from 0x80 up, such as those of UTF-8 text, from counting as negative and
// thus as control characters. Tabs pass, so a value may contain them.
bool HasControlCharacter(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return true;
    return false;
}

// Strips spaces only, not tabs. Text of nothing but spaces gives an empty view, which the number
// readers then refuse.
std::string_view Trimmed(std::string_view text)
{
    const std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) return text.substr(text.size());
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

}  // namespace

std::string FormatNumber(double value)
{
    // The shortest form of a double needs far fewer than 64 characters, so the "0" below is a mere
    // fallback.
    char buffer[64];
    const auto [end, ec] = std::to_chars(std::begin(buffer), std::end(buffer), value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

ResultCode VarsBlock::Parse(std::string_view text, VarsBlock& out, std::string& error)
{
    // Cleared first, so after a failure `out` holds the pairs from before the bad line, not its
    // old content.
    out.m_pairs.clear();
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    // Measured after the zero padding is removed, so padding does not count towards the limit.
    if (text.size() > kMaxVarsBlockBytes) {
        error = platform::Format("vars block of %zu bytes is larger than %zu bytes", text.size(),
                                 kMaxVarsBlockBytes);
        return kInvalidFormat;
    }
    unsigned lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        // The first tab separates key from value. "A<TAB>B<TAB>C" gives the key "A" and the value
        // "B<TAB>C"; an empty value is allowed, an empty key is not.
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos || tab == 0) {
            error = platform::Format("line %u is not a key, a tab and a value", lineNumber);
            return kInvalidFormat;
        }
        const std::string_view key = line.substr(0, tab);
        const std::string_view value = line.substr(tab + 1);
        if (key.size() > kMaxVarsKeyChars || HasControlCharacter(key) || HasControlCharacter(value)) {
            error = platform::Format("line %u holds a bad key or a control character", lineNumber);
            return kInvalidFormat;
        }
        // A repeated key does not fail: the last value wins, at the place and in the spelling of
        // the first.
        out.Set(key, value);
    }
    return kOk;
}

std::string VarsBlock::ToText() const
{
    std::string text;
    for (const auto& [key, value] : m_pairs) text += key + '\t' + value + "\r\n";
    return text;
}

// The pointer refers into the list, so appending a pair with Set may invalidate it.
const std::string* VarsBlock::Find(std::string_view key) const
{
    for (const auto& pair : m_pairs)
        if (platform::EqualsNoCase(pair.first, key)) return &pair.second;
    return nullptr;
}

void VarsBlock::Set(std::string_view key, std::string_view value)
{
    for (auto& pair : m_pairs) {
        if (platform::EqualsNoCase(pair.first, key)) {
            pair.second = value;
            return;
        }
    }
    m_pairs.emplace_back(key, value);
}

void VarsBlock::SetNumber(std::string_view key, double value)
{
    Set(key, FormatNumber(value));
}

void VarsBlock::Overlay(const VarsBlock& other)
{
    for (const auto& [key, value] : other.m_pairs) Set(key, value);
}

void VarsReader::Fail(std::string text)
{
    // Later failures are dropped, so the text names the first one.
    if (m_error.empty()) m_error = m_blockName + ": " + text;
}

double VarsReader::Number(std::string_view key, double minimum, double maximum)
{
    // Only the missing key is handled here; NumberOr alone would silently return its fallback for
    // it.
    const std::string* text = m_vars.Find(key);
    if (!text) {
        Fail(platform::Format("'%s' is missing", std::string(key)));
        return 0.0;
    }
    return NumberOr(key, 0.0, minimum, maximum);
}

double VarsReader::NumberOr(std::string_view key, double fallback, double minimum, double maximum)
{
    const std::string* text = m_vars.Find(key);
    if (!text) return fallback;
    const std::string_view trimmed = Trimmed(*text);
    double value = 0.0;
    const char* end = trimmed.data() + trimmed.size();
    const auto [ptr, ec] = std::from_chars(trimmed.data(), end, value);
    // from_chars stops at the first character that does not fit, so "1.5mm" is caught by the end
    // test. It also accepts "inf" and "nan", which the finite test refuses; a NaN would slip
    // through the range comparisons below.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
        Fail(platform::Format("'%s' is not a number: '%s'", std::string(key), *text));
        return fallback;
    }
    // Both bounds are themselves allowed.
    if (value < minimum || value > maximum) {
        Fail(platform::Format("'%s' = %s is outside %s to %s", std::string(key), *text, FormatNumber(minimum),
                              FormatNumber(maximum)));
        return fallback;
    }
    return value;
}

int64_t VarsReader::Integer(std::string_view key, int64_t minimum, int64_t maximum)
{
    if (!m_vars.Has(key)) {
        Fail(platform::Format("'%s' is missing", std::string(key)));
        return 0;
    }
    return IntegerOr(key, 0, minimum, maximum);
}

int64_t VarsReader::IntegerOr(std::string_view key, int64_t fallback, int64_t minimum, int64_t maximum)
{
    const std::string* text = m_vars.Find(key);
    if (!text) return fallback;
    const std::string_view trimmed = Trimmed(*text);
    int64_t value = 0;
    const char* end = trimmed.data() + trimmed.size();
    const auto [ptr, ec] = std::from_chars(trimmed.data(), end, value);
    // "12.5" is refused, as parsing stops at the point, and so is a number too large for 64 bits,
    // through the error code.
    if (ec != std::errc() || ptr != end) {
        Fail(platform::Format("'%s' is not an integer: '%s'", std::string(key), *text));
        return fallback;
    }
    if (value < minimum || value > maximum) {
        Fail(platform::Format("'%s' = %lld is outside %lld to %lld", std::string(key),
                              static_cast<long long>(value), static_cast<long long>(minimum),
                              static_cast<long long>(maximum)));
        return fallback;
    }
    return value;
}

std::string VarsReader::TextOr(std::string_view key, std::string_view fallback) const
{
    // An existing but empty value is returned as it is; the fallback serves only a missing key.
    const std::string* text = m_vars.Find(key);
    return text ? *text : std::string(fallback);
}

}  // namespace kinematics
