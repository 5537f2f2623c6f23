#pragma once
// The measures and colours of the owner-drawn menu items. No Qt here.

#include <cstdint>

namespace ui {

using COLORREF = uint32_t;

struct sMenuItemSize {
    int width = 0, height = 0;
};

inline constexpr int kMenuIconDefault = 32;  // an item without an icon measures as one of 32 x 32
inline constexpr int kMenuIconOffset = 2;    // the icon's place from the item's top-left corner
// The text's rectangle inside the item's.
inline constexpr int kMenuTextLeft = 36, kMenuTextRight = 26, kMenuTextTop = 2, kMenuTextBottom = 4;

// An item: icon + text + 6 wide and icon + 4 high; a separator 10 x 6.
sMenuItemSize MeasureMenuItem(bool separator, int iconWidth, int iconHeight, int textWidth);

struct sMenuItemColours {
    COLORREF background = 0, text = 0;
};

sMenuItemColours MenuItemColours(bool enabled, bool selected);

}  // namespace ui
