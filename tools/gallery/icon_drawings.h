#pragma once
// The program's icon pictures (ui/dialogs/program_icons.h), drawn by our own code
// at 32 x 32 and saved as <number>.png in a folder: the gallery's --draw-icons,
// which made the shipped data/Icons.

#include <filesystem>

namespace gallery {

// False when a picture could not be saved (the reason went to standard error).
bool DrawProgramIcons(const std::filesystem::path& folder);

}  // namespace gallery
