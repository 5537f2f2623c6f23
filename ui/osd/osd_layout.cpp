/*
 * Works out the display's window rectangle and a message's duration from plain values, keeping no
 * state.
 */
#include "ui/osd/osd_layout.h"

#include <algorithm>

namespace ui {

sOSDPlacement OSDPlacement(int32_t position, int screenWidth, int screenHeight)
{
    if (position < 0 || position > 8) position = 0;
    sOSDPlacement placement;
    placement.width = screenWidth - 2;
    placement.height = std::min(300, screenHeight);
    // Position 5 is row 1, column 2: on a screen 1080 high, y is 390 and the text is
    // right-aligned.
    const int row = position / 3;
    const int column = position % 3;
    placement.y = row == 0   ? 0
                  : row == 1 ? (screenHeight - placement.height) / 2
                             : screenHeight - placement.height;
    // The window nearly fills the width, so x shifts by 2 pixels at most and the alignment does
    // the real placing.
    placement.x = column;
    placement.align = column == 0 ? eOSDAlign::Left : column == 1 ? eOSDAlign::Centre : eOSDAlign::Right;
    return placement;
}

uint32_t OSDDisplayTime(uint32_t displayTimeMs, std::string_view utf8Text)
{
    if (displayTimeMs != 0) return displayTimeMs;
    // Characters, not bytes: continuation bytes of UTF-8 do not count.
    const auto characters = std::count_if(utf8Text.begin(), utf8Text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    // Up to 50 characters get the minimum of 2000 ms; 60 get 2400.
    return std::max<uint32_t>(2000, 40 * static_cast<uint32_t>(characters));
}

}  // namespace ui
