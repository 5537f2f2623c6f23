#pragma once
// The choices text of the multiple input box and the value texts it gives back.
// Choices text: items separated by commas; each item is a value, "=" and a text
// (both trimmed of blanks), or a lone text, which counts as value 0. Values are
// integers, hexadecimal after "0x" as the value texts given back are read
// (ValueTextAsInt), else decimal. Two commas in a row or an item starting with "=" fail with
// "Property name has not been found", an empty text after "=" with "Property name
// is empty", a value that is not a number with "Value is not a number"; an empty
// last item adds nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// How a row of the multiple input box shows its choices.
enum eChoiceKind : int {
    CHOICE_COMBO = 0,
    CHOICE_LIST = 1,
    CHOICE_COMBO_WITH_VALUE = 2,  // "value: text"
    CHOICE_LIST_WITH_VALUE = 3,
};

struct sChoiceItem {
    int64_t value = 0;
    std::string valueText = "0";  // the value as the choices text writes it
    std::string display;          // what the row lists
    std::string text;             // the text part
};

struct sParsedChoices {
    std::vector<sChoiceItem> items;
    std::string error;  // empty when the whole text was read
};

sParsedChoices ParseChoices(std::string_view choices, int kind);

// A value text as a number: hexadecimal after "0x", else decimal; the whole text
// must be the number (blanks around it aside), so "12abc" or "" give none.
std::optional<int64_t> ValueTextAsInt(std::string_view text);

}  // namespace ui
