#include "legacyarms/tavero_armspecs_folders.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/log/log.h"
#include "platform/folders.h"
#include "platform/io/file_finder.h"
#include "platform/io/file_lookup.h"

namespace {

namespace fs = std::filesystem;

bool MakeArmspecsFolder(const std::string& folder)
{
    std::error_code ec;
    fs::create_directory(platform::ToNativePath(folder), ec);
    if (!ec) return true;
    LogTrace("CreateArmspecsDirectories failed %s %x\n", folder, static_cast<unsigned>(ec.value()));
    return false;
}

std::string WithArmspecsSeparator(const std::string& folder)
{
    return !folder.empty() && folder.back() == '\\' ? folder : folder + "\\";
}

}  // namespace

std::string ArmspecsEntryName(const std::string& folder, const std::string& name)
{
    return platform::FindPathIgnoringCase(platform::ToNativePath(WithArmspecsSeparator(folder) + name))
        .filename()
        .string();
}

bool CreateArmspecsDirectories(const std::string& folder)
{
    if (!MakeArmspecsFolder(folder)) return false;
    for (const char* name : kArmspecsWorkingFolders) {
        const std::string path = folder + ArmspecsEntryName(folder, name);
        if (!MakeArmspecsFolder(path)) return false;
        EmptyDirectory(path);
    }
    return true;
}

bool EmptyDirectory(const std::string& folder)
{
    std::error_code ec;
    fs::directory_iterator entries(platform::ToNativePath(folder), ec);
    if (ec) return false;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name == "." || name == "..") continue;
        // Deleted as a file: a sub-folder stays and makes the emptying fail.
        if (entry.is_directory(ec) || !fs::remove(entry.path(), ec)) return false;
    }
    return true;
}

bool CopyDirectoryFiles(const std::string& source, const std::string& destination, bool failIfExists)
{
    const fs::path to = platform::ToNativePath(WithArmspecsSeparator(destination));
    std::error_code ec;
    fs::directory_iterator entries(platform::ToNativePath(WithArmspecsSeparator(source)), ec);
    if (ec) return true;
    for (const fs::directory_entry& entry : entries) {
        if (!entry.is_regular_file(ec)) continue;
        const fs::path target = to / entry.path().filename();
        if (fs::exists(target, ec))
            fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, ec);
        const auto options =
            failIfExists ? fs::copy_options::skip_existing : fs::copy_options::overwrite_existing;
        const bool copied = fs::copy_file(entry.path(), target, options, ec) || (failIfExists && !ec);
        if (!copied && !failIfExists) return false;
        fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, ec);
    }
    return true;
}

std::vector<std::string> ListArmspecsFiles(const std::string& folder, const char* pattern)
{
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator entries(platform::ToNativePath(folder), ec);
    if (ec) return names;
    for (const fs::directory_entry& entry : entries) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && platform::MatchesWildcard(name, pattern))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}
