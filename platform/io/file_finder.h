#pragma once
// Lists the entries of one folder whose names match a wildcard pattern: the
// stand-in for FindFirstFile / FindNextFile. "*" matches any run of characters,
// "?" one character (one UTF-16 unit, as on Windows); letters match without regard
// to case (ASCII), as on a Windows file system, and "*.*" matches every name.
// Entries come in the order the file system lists them, folders included; "." and
// ".." are never listed. Failures leave the Win32 number in the last error.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline constexpr uint32_t kErrorNoMoreFiles = 18;  // ERROR_NO_MORE_FILES

class FileFinder {
public:
    // `searchPath` is a folder and a pattern, as in "folder/*.xml". Gives the first
    // matching name; false with 2 when nothing matches, 3 when the folder is missing,
    // 5 when it may not be read.
    bool FindFirst(const std::filesystem::path& searchPath, std::string& name);
    // Gives the next matching name; false with 18 after the last one, or with the
    // error that stopped the listing.
    bool FindNext(std::string& name);

private:
    bool Advance(std::string& name, bool first);

    std::filesystem::directory_iterator m_entries;
    std::u16string m_pattern;
};

// Whether `name` matches the wildcard `pattern` by the rules above.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

}  // namespace platform
