#include "platform/process/trusted_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// Why one element of the path is not trusted, or empty. A folder on the way (not
// the last element) that everyone may write is accepted when root owns it and its
// sticky bit is set, as for the system's temporary directory: others may add their
// own entries there but can neither rename nor remove the next element of the path,
// whose owner is checked in turn.
std::string ElementProblem(const std::filesystem::path& element, bool onTheWay)
{
    struct stat info {};
    const std::string name = "'" + element.string() + "'";
    if (lstat(element.c_str(), &info) != 0) return name + " cannot be read: " + std::strerror(errno);
    if (S_ISLNK(info.st_mode)) return name + " is a symbolic link";
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) return name + " is neither a file nor a folder";
    const uid_t me = geteuid();
    if (info.st_uid != 0 && info.st_uid != me)
        return name + " belongs to user " + std::to_string(info.st_uid) + ", neither root nor user " +
               std::to_string(me);
    if (onTheWay && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0 && info.st_uid == 0) return {};
    if ((info.st_mode & S_IWOTH) != 0) return name + " may be written by every user";
    if ((info.st_mode & S_IWGRP) != 0)
        return name + " may be written by group " + std::to_string(info.st_gid);
    return {};
}

}  // namespace

std::string TrustedPathProblem(const std::filesystem::path& path)
{
    if (!path.is_absolute()) return "'" + path.string() + "' is not an absolute path";
    // "a/link/.." is not "a" once the link is followed: such a path is not checked.
    std::vector<std::filesystem::path> parts;
    for (const std::filesystem::path& part : path.relative_path()) {
        if (part == "." || part == "..") return "'" + path.string() + "' holds '.' or '..'";
        if (!part.empty()) parts.push_back(part);  // not a trailing "/"
    }
    std::filesystem::path element = path.root_path();
    if (std::string problem = ElementProblem(element, !parts.empty()); !problem.empty()) return problem;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        element /= parts[i];
        if (std::string problem = ElementProblem(element, i + 1 < parts.size()); !problem.empty())
            return problem;
    }
    return {};
}

std::string TrustedPathProblemUnlessMissing(const std::filesystem::path& path)
{
    struct stat info {};
    if (path.is_absolute() && lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return {};
    return TrustedPathProblem(path);
}

}  // namespace platform
