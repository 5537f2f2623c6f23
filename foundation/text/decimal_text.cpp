/*
 * Reads numbers and list items from text independently of the process locale, with std::from_chars
 * or a digit loop. The number readers drop a leading "+" themselves, since std::from_chars does
 * not accept one. They treat numbers out of range differently: DecimalTextToDouble gives 0,
 * DecimalTextToLong saturates, and DecimalTextToUInt64 fails and leaves `value` as it was.
 */
#include "foundation/text/decimal_text.h"

#include <charconv>
#include <limits>

namespace {

std::string_view SkipBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r' || text.front() == '\v' || text.front() == '\f'))
        text.remove_prefix(1);
    return text;
}

}  // namespace

double DecimalTextToDouble(std::string_view text)
{
    text = SkipBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    return error == std::errc() ? value : 0.0;
}

int32_t DecimalTextToLong(std::string_view text)
{
    text = SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int64_t value = 0;
    // 2147483648 is the magnitude of the smallest int32_t, so "-2147483648" comes out exact, while
    // the same digits without a sign are cut to 2147483647 below.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Clamping after each digit keeps the next multiplication within int64_t however long the
        // number is.
        if (value > kLimit) value = kLimit;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

bool DecimalTextToUInt64(std::string_view text, uint64_t& value)
{
    text = SkipBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    uint64_t result = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    (void)end;
    if (error != std::errc()) return false;
    value = result;
    return true;
}

std::vector<std::string> SplitListText(std::string_view text, std::size_t maxItems)
{
    std::vector<std::string> items;
    std::size_t pos = 0;
    while (items.size() < maxItems) {
        // ";a,,b;" gives "a" and "b"; blanks around an item are kept.
        pos = text.find_first_not_of(";,", pos);
        if (pos == std::string_view::npos) break;
        std::size_t end = text.find_first_of(";,", pos);
        if (end == std::string_view::npos) end = text.size();
        items.emplace_back(text.substr(pos, end - pos));
        pos = end;
    }
    return items;
}
