/*
 * Computes a message box's geometry from plain numbers, without touching a window. WrapMessageText
 * runs first and yields the lines and their pixel size; LayOutMessageBox then builds the box
 * around that size. The flags select the button set and the icon, and both affect the final width.
 */
#include "ui/message_box_layout.h"

#include <algorithm>
#include <optional>

namespace ui {

namespace {

constexpr int kPasses = 21;
constexpr double kFirstFactor = 0.8;
constexpr int kTextMargin = 14;

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// The length of the piece of `line` that starts at `start` with at most `limit`
// units: cut before a surrogate pair rather than inside it, and at least one
// character long.
std::size_t PieceLength(const std::u16string& line, std::size_t start, std::size_t limit)
{
    // `start` must lie inside the line, or the length is 0 and the caller's loop would not
    // advance. A limit of 0 counts as 1. With limit 5 and a pair starting at the fifth unit the
    // piece has 4 units; with limit 1 at a pair it has 2, one more than the limit.
    const std::size_t left = line.size() - start;
    std::size_t length = std::min(std::max<std::size_t>(limit, 1), left);
    if (length < left && IsHighSurrogate(line[start + length - 1])) {
        // The cut would split a pair: shorten the piece, or take the whole pair.
        length = length > 1 ? length - 1 : 2;
    }
    return length;
}

// Returns at least one line, even for empty text, which WrapMessageText needs when it calls
// front(). A trailing "\r\n" adds an empty last line, and a lone "\n" does not split.
std::vector<std::u16string> SplitLines(const std::u16string& text)
{
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(u"\r\n", start);
        if (end == std::u16string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
}

}  // namespace

const sMessageBoxButtonSet& MessageBoxButtons(uint32_t flags)
{
    // Each row holds the left, middle and right button and the minimum client width; {} leaves a
    // button hidden. Flags 0x34 select row 4 here and icon 20080 in MessageBoxIcon. The table is
    // static so that the returned reference stays valid.
    static const sMessageBoxButtonSet sets[] = {
        {{10029, 20106, 1}, {}, {}, 210},
        {{10029, 20106, 1}, {}, {10017, 20104, 2}, 395},
        {{10868, 20127, 3}, {10173, 20133, 4}, {10869, 20105, 5}, 580},
        {{10031, 20106, 6}, {10032, 20104, 7}, {10017, 20127, 2}, 580},
        {{10031, 20106, 6}, {}, {10032, 20104, 7}, 395},
        {{10173, 20133, 4}, {}, {10017, 20104, 2}, 395},
    };
    const uint32_t set = flags & kMessageBoxButtonSetMask;
    return set < std::size(sets) ? sets[set] : sets[0];
}

uint32_t MessageBoxIcon(uint32_t flags)
{
    switch (flags & kMessageBoxIconMask) {
        case 0x20:
            return 20132;
        case 0x30:
            return 20080;
        case 0x40:
            return 20129;
        default:
            return 0;
    }
}

sWrappedText WrapMessageText(const std::u16string& text, int screenWidth, int screenHeight, int lineHeight,
                             const TextMeasure& measure)
{
    const std::vector<std::u16string> lines = SplitLines(text);
    // Unset during the first pass, so the text is measured with its own line breaks before
    // anything is cut.
    std::optional<std::size_t> limit;
    double factor = kFirstFactor;
    sWrappedText wrapped;
    for (int pass = 0; pass < kPasses; ++pass) {
        wrapped.lines.clear();
        std::size_t longest = 0;
        // Each pass cuts the original lines again rather than the last pass's pieces, so no short
        // leftovers pile up.
        for (const std::u16string& line : lines) {
            if (!limit || line.size() <= *limit) {
                wrapped.lines.push_back(line);
                longest = std::max(longest, line.size());
                continue;
            }
            for (std::size_t start = 0; start < line.size();) {
                const std::size_t length = PieceLength(line, start, *limit);
                wrapped.lines.push_back(line.substr(start, length));
                start += length;
            }
            longest = std::max(longest, *limit);
        }
        // The longest line by characters, the first of equal ones.
        const std::u16string* widest = &wrapped.lines.front();
        for (const std::u16string& line : wrapped.lines)
            if (line.size() > widest->size()) widest = &line;
        wrapped.width = measure(*widest) + kTextMargin;
        wrapped.height = lineHeight * static_cast<int>(wrapped.lines.size());
        if (wrapped.width <= screenWidth - 100) break;
        // A 200-character line that stays too wide gets the limits 160, 128 and 102, the fraction
        // being dropped. The factor is squared after every third pass, so the next limit is 102 *
        // 0.64 = 65.
        limit = static_cast<std::size_t>(static_cast<double>(longest) * factor);
        if (pass % 3 == 2) factor *= factor;
    }
    wrapped.width = std::min(wrapped.width, screenWidth - 200);
    // Height plays no part in the passes above; it is just capped here.
    wrapped.height = std::min(wrapped.height, screenHeight - 250);
    return wrapped;
}

sMessageBoxLayout LayOutMessageBox(const sWrappedText& text, uint32_t flags)
{
    sMessageBoxLayout layout;
    layout.bIcon = MessageBoxIcon(flags) != 0;
    int textLeft = 25;
    if (layout.bIcon) {
        layout.icon = {25, 25, 58, 58};
        // The icon's 25 + 58 pixels and a gap of 25 put the text at 108; 25 more to its right make
        // the 133 added to the width.
        textLeft = 108;
        layout.clientWidth = text.width + 133;
    } else {
        layout.clientWidth = text.width + 50;
    }
    layout.text = {textLeft, 25, text.width, text.height};
    const sMessageBoxButtonSet& set = MessageBoxButtons(flags);
    // The set's minimum keeps short messages wide enough for their buttons.
    const int c = std::max(layout.clientWidth, set.minClientWidth);
    layout.clientWidth = c;
    // 137 is the 75 above the buttons, their height of 50 and 12 below them.
    layout.clientHeight = text.height + 137;
    const int top = text.height + 75;
    const auto button = [&](int x) { return sRect{x, top, kDialogButtonWidth, kDialogButtonHeight}; };
    // The middle button marks a set of three, so it is tested first. Buttons are centred in equal
    // columns: at c = 580 they start at 16, 209 and 402; two at c = 395 start at 18 and 215. A
    // slot left unassigned keeps width 0.
    if (set.middle.result != -1) {
        const int q = (c / 3 - kDialogButtonWidth) / 2;
        layout.buttons = {button(q), button(c / 3 + q), button(2 * c / 3 + q)};
    } else if (set.right.result != -1) {
        const int p = (c / 2 - kDialogButtonWidth) / 2;
        layout.buttons[0] = button(p);
        layout.buttons[2] = button(c / 2 + p);
    } else {
        layout.buttons[0] = button((c - kDialogButtonWidth) / 2);
    }
    return layout;
}

}  // namespace ui
