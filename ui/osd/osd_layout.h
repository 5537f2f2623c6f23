#pragma once
// Where the on-screen display sits and how long a message stays.

#include <cstdint>
#include <string_view>

namespace ui {

enum class eOSDAlign { Left, Centre, Right };

struct sOSDPlacement {
    int x = 0, y = 0, width = 0, height = 0;
    eOSDAlign align = eOSDAlign::Left;
};

// The window for the option OSD_Position on a screen of this size: the screen's
// width less 2 and at most 300 high; rows 0-2 top, 3-5 middle, 6-8 bottom, each
// left, centred or right (x 0, 1 or 2). Any other value is the top left.
sOSDPlacement OSDPlacement(int32_t position, int screenWidth, int screenHeight);

// How long a message stays: `displayTimeMs`, or for 0 max(2000, 40 ms a character).
uint32_t OSDDisplayTime(uint32_t displayTimeMs, std::string_view utf8Text);

}  // namespace ui
