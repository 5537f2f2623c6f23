/*
 * Turns a choices text into the rows of an input box. ParseChoices walks from comma to comma,
 * splits each item at its "=" and has ValueTextAsInt read the value. The first fault ends the walk
 * with an error text, and the items read before it stay in the result.
 */
#include "ui/input_choices.h"

#include <charconv>

namespace ui {

namespace {

std::string_view Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool ShowsValue(int kind)
{
    return kind == CHOICE_COMBO_WITH_VALUE || kind == CHOICE_LIST_WITH_VALUE;
}

}  // namespace

std::optional<int64_t> ValueTextAsInt(std::string_view text)
{
    text = Trimmed(text);
    int base = 10;
    if (text.starts_with("0x")) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Refuses overflow as well as leftover characters. from_chars takes a minus but no plus sign,
    // so "-5" gives -5 and "+5" gives none.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

sParsedChoices ParseChoices(std::string_view choices, int kind)
{
    sParsedChoices parsed;
    std::size_t start = 0;
    // The end position itself is still visited, so a comma at the end leads to an empty last item:
    // for "1=A," the second round starts at 4, the size, and ends the loop without an error.
    while (start <= choices.size()) {
        const std::size_t comma = choices.find(',', start);
        const bool last = comma == std::string_view::npos;
        const std::string_view item =
            Trimmed(choices.substr(start, last ? std::string_view::npos : comma - start));
        start = last ? choices.size() + 1 : comma + 1;
        if (item.empty()) {
            if (last) break;
            parsed.error = "Property name has not been found";
            return parsed;
        }
        sChoiceItem choice;
        // Only the first "=" splits: "1=a=b" is value 1 with the text "a=b".
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            choice.text = item;
        } else {
            if (equals == 0) {
                parsed.error = "Property name has not been found";
                return parsed;
            }
            const std::string_view text = Trimmed(item.substr(equals + 1));
            if (text.empty()) {
                parsed.error = "Property name is empty";
                return parsed;
            }
            const std::string_view valueText = Trimmed(item.substr(0, equals));
            const std::optional<int64_t> value = ValueTextAsInt(valueText);
            if (!value) {
                parsed.error = "Value is not a number";
                return parsed;
            }
            choice.value = *value;
            choice.valueText = valueText;
            choice.text = text;
        }
        // The value is shown as written, not as converted: "0x10=Fast" has value 16 and shows
        // "0x10: Fast". A lone "Fast" keeps the default and shows "0: Fast".
        choice.display = ShowsValue(kind) ? choice.valueText + ": " + choice.text : choice.text;
        parsed.items.push_back(std::move(choice));
    }
    return parsed;
}

}  // namespace ui
