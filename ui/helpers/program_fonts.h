#pragma once
// The program fonts: made once at start from the records of the Fonts settings
// area (face, height in pixels, weight) and looked up by name. Dialogs set
// "Button", "Normal" and "ToolBar" on their controls. Read-only once made;
// user-interface thread.

#include <cstddef>
#include <span>
#include <string>

#include "foundation/settings/sections/settings_fonts.h"

class QFont;

namespace ui {

// Replaces the program fonts by those of `fonts` (the Fonts area's table), in
// its order; none: no program fonts.
void CreateProgramFonts(std::span<const sFontSettings> fonts);
// The first program font of that name, or null when there is none.
const QFont* ProgramFont(const std::string& name);
// The program font at `index` of the table (0-based), or null past its end.
const QFont* ProgramFontAt(std::size_t index);

}  // namespace ui
