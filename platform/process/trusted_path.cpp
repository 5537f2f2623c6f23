#include "platform/process/trusted_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Why one element of the path is not trusted, or empty.
std::string ElementProblem(const std::filesystem::path& element)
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
    if ((info.st_mode & S_IWOTH) != 0) return name + " may be written by every user";
    if ((info.st_mode & S_IWGRP) != 0)
        return name + " may be written by group " + std::to_string(info.st_gid);
    return {};
}

}  // namespace

std::string TrustedPathProblem(const std::filesystem::path& path)
{
    if (!path.is_absolute()) return "'" + path.string() + "' is not an absolute path";
    std::filesystem::path element = path.root_path();
    if (std::string problem = ElementProblem(element); !problem.empty()) return problem;
    for (const std::filesystem::path& part : path.relative_path()) {
        // "a/link/.." is not "a" once the link is followed: such a path is not checked.
        if (part == "." || part == "..") return "'" + path.string() + "' holds '.' or '..'";
        if (part.empty()) continue;  // a trailing "/"
        element /= part;
        if (std::string problem = ElementProblem(element); !problem.empty()) return problem;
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
