#pragma once
// Stand-in for the Windows profile functions that read INI files
// (GetPrivateProfileStringW). Sections and keys are compared without regard to
// case; the first section and the first key of a name count; blanks around names
// and values are dropped, and one pair of matching quotes around a value. Lines
// beginning with ";" are comments. The file may be UTF-16LE with its byte-order
// mark, UTF-8 with or without one, or narrow text in the ANSI code page.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The value of `key` in `section`, or `defaultValue` when the file, the section or
// the key is missing; cut to `size` - 1 UTF-16 units, as a buffer of `size`
// characters holds it. A missing file leaves 2 (file not found) as the last error.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t size,
                                    const std::filesystem::path& file);

}  // namespace platform
