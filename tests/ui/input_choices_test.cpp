// The choices text of the multiple input box and its value texts.
#include "ui/input_choices.h"

#include <gtest/gtest.h>

namespace {

// One row is one call of the parser; `items` counts only when `error` is empty.
struct sParseCase {
    const char* choices;
    int kind;
    std::vector<std::pair<int64_t, std::string>> items;  // value, display
    const char* error;
};

TEST(InputChoicesTest, ItemsAreReadAsTheRowShowsThem)
{
    // Kinds 0 and 1 show the bare name, 2 and 3 put the value before it as it was typed, so 0x1F
    // stays "0x1F" although its value is 31. An item without '=' gets the value 0. One trailing
    // comma is accepted, but an empty item between commas is an error.
    const sParseCase cases[] = {
        {"1 = Small, 2 = Large", 0, {{1, "Small"}, {2, "Large"}}, ""},
        {"1 = Small, 2 = Large", 3, {{1, "1: Small"}, {2, "2: Large"}}, ""},
        {"1 = Small, 2 = Large", 2, {{1, "1: Small"}, {2, "2: Large"}}, ""},
        {"Lone, 5=Five", 1, {{0, "Lone"}, {5, "Five"}}, ""},
        {"4401=Ball 6 mm, 4402=Ball 3 mm, ", 0, {{4401, "Ball 6 mm"}, {4402, "Ball 3 mm"}}, ""},
        {"1=A,", 0, {{1, "A"}}, ""},
        {"", 0, {}, ""},
        {"1=A,,2=B", 0, {}, "Property name has not been found"},
        {",,", 0, {}, "Property name has not been found"},
        {"1=A, =B", 0, {}, "Property name has not been found"},
        {"1=", 0, {}, "Property name is empty"},
        {"x=Small", 0, {}, "Value is not a number"},
        {"0x1F = Thirty-one, 2 = Two", 0, {{31, "Thirty-one"}, {2, "Two"}}, ""},
        {"0x1F = Thirty-one, 2 = Two", 3, {{31, "0x1F: Thirty-one"}, {2, "2: Two"}}, ""},
        {"0x=Small", 0, {}, "Value is not a number"},
        {"0x1G=Small", 0, {}, "Value is not a number"},
    };
    for (const sParseCase& c : cases) {
        SCOPED_TRACE(c.choices);
        const ui::sParsedChoices parsed = ui::ParseChoices(c.choices, c.kind);
        EXPECT_EQ(parsed.error, c.error);
        std::vector<std::pair<int64_t, std::string>> items;
        for (const ui::sChoiceItem& item : parsed.items) items.emplace_back(item.value, item.display);
        // After an error the items are not compared, so the test sets no rule for what a failed
        // parse leaves in them.
        if (parsed.error.empty()) {
            EXPECT_EQ(items, c.items);
        }
    }
}

TEST(InputChoicesTest, AValueTextIsHexadecimalAfter0xAndMustBeWhollyANumber)
{
    // Spaces around the number are ignored. The prefix needs a small x and at least one digit
    // after it.
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"0x1F", 31},
        {"2", 2},
        {" -7 ", -7},
        {"0X1F", std::nullopt},
        {"12abc", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"0x", std::nullopt},
        {"0xG", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        // Comparing optionals keeps "not a number" apart from the valid value 0.
        EXPECT_EQ(ui::ValueTextAsInt(text), value);
    }
}

}  // namespace
