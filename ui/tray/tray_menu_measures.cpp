/*
 * Gives the tray menu's style the size and colours of an item.
 */
#include "ui/tray/tray_menu_measures.h"

namespace ui {
namespace {

constexpr COLORREF Rgb(uint32_t r, uint32_t g, uint32_t b)
{
    // Red takes the lowest byte: Rgb(51, 73, 79) is 0x4F4933.
    return r | (g << 8) | (b << 16);
}

}  // namespace

sMenuItemSize MeasureMenuItem(bool separator, int iconWidth, int iconHeight, int textWidth)
{
    if (separator) return {10, 6};
    return {iconWidth + textWidth + 6, iconHeight + 4};
}

sMenuItemColours MenuItemColours(bool enabled, bool selected)
{
    // Tested first, so a disabled item is not highlighted when selected.
    if (!enabled) return {Rgb(51, 73, 79), Rgb(160, 160, 160)};
    if (selected) return {Rgb(40, 155, 207), Rgb(253, 253, 253)};
    return {Rgb(51, 73, 79), Rgb(233, 233, 233)};
}

}  // namespace ui
