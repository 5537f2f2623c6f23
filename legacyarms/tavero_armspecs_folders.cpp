/*
 * Looks up, classifies and lists folder entries through the platform's path helpers. Listing
 * classifies each entry by the entry itself, so a link is left out even when it points at a
 * regular file.
 */
#include "legacyarms/tavero_armspecs_folders.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/folders.h"
#include "platform/io/file_finder.h"
#include "platform/io/file_lookup.h"

namespace {

namespace fs = std::filesystem;

std::string WithArmspecsSeparator(const std::string& folder)
{
    // Both "C:\suite" and "C:\suite\" become "C:\suite\", so a name can be appended directly.
    return !folder.empty() && folder.back() == '\\' ? folder : folder + "\\";
}

}  // namespace

std::string ArmspecsEntryName(const std::string& folder, const std::string& name)
{
    return platform::FindPathIgnoringCase(platform::ToNativePath(WithArmspecsSeparator(folder) + name))
        .filename()
        .string();
}

fs::file_type ArmspecsEntryKind(const fs::path& path)
{
    std::error_code ec;
    const fs::file_type kind = fs::symlink_status(path, ec).type();
    return ec ? fs::file_type::not_found : kind;
}

std::vector<std::string> ListArmspecsFiles(const std::string& folder, const char* pattern)
{
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator entries(platform::ToNativePath(folder), ec);
    // A folder that cannot be opened gives the same empty list as one without matches.
    if (ec) return names;
    for (const fs::directory_entry& entry : entries) {
        std::string name = entry.path().filename().string();
        if (ArmspecsEntryKind(entry.path()) == fs::file_type::regular &&
            platform::MatchesWildcard(name, pattern))
            names.push_back(std::move(name));
    }
    // Directory order is unspecified; this sort is bytewise, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}
