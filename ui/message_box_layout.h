#pragma once
// The message box's layout, apart from the window that shows it: its button sets,
// the wrapping of its text to the screen and the placement of its parts, in client
// pixels. Text is UTF-16, as the box draws it; a cut never falls inside a
// surrogate pair and every piece holds at least one character, so wrapping always
// advances.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui {

// The size of a dialog's push buttons.
inline constexpr int kDialogButtonWidth = 160;
inline constexpr int kDialogButtonHeight = 50;
inline constexpr uint32_t kMessageBoxButtonSetMask = 0xF;
inline constexpr uint32_t kMessageBoxIconMask = 0x70;
inline constexpr uint32_t kMessageBoxTopMost = 0x10000;

// One button: its text's translation id, its icon resource and the answer it gives.
struct sMessageBoxButton {
    uint32_t textId = 0;
    uint32_t iconId = 0;
    int result = -1;  // -1: hidden
};

struct sMessageBoxButtonSet {
    sMessageBoxButton left, middle, right;
    int minClientWidth = 0;
};

// The set of the flags' low four bits (0 OK .. 5 Retry/Cancel); other values are
// outside the interface and give the OK set.
const sMessageBoxButtonSet& MessageBoxButtons(uint32_t flags);
// The message-type icon resource of the flags (0x20, 0x30, 0x40), 0 for none.
uint32_t MessageBoxIcon(uint32_t flags);

struct sWrappedText {
    std::vector<std::u16string> lines;
    int width = 0;   // tw
    int height = 0;  // th
};

// Width in pixels of one line in the box's font.
using TextMeasure = std::function<int(const std::u16string& line)>;

// Wraps `text` (lines separated by "\r\n") to fit a screen of screenWidth x
// screenHeight pixels, at most 21 passes.
sWrappedText WrapMessageText(const std::u16string& text, int screenWidth, int screenHeight, int lineHeight,
                             const TextMeasure& measure);

struct sRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const sRect&) const = default;
};

struct sMessageBoxLayout {
    bool bIcon = false;
    sRect icon;  // the icon holder
    sRect text;
    int clientWidth = 0;
    int clientHeight = 0;
    // Left, middle, right; width 0 for a hidden button.
    std::array<sRect, 3> buttons{};
};

sMessageBoxLayout LayOutMessageBox(const sWrappedText& text, uint32_t flags);

}  // namespace ui
