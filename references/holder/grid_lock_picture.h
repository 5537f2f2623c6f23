#pragma once
// The picture of a grid lock for the on-screen display: the grid's seats as
// ellipses on an 800 x 300 surface, the three seats of the lock filled green.

#include <filesystem>

class cVAQ;

// Writes the picture of the locator's last lock to `path` (replaced whole); false
// when it cannot be written.
bool WriteGridLockPicture(const cVAQ& locator, const std::filesystem::path& path);
