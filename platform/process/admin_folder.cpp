/*
 * Judges a folder by a single lstat call, so a symbolic link fails the directory test instead of
 * being followed to its target.
 */
#include "platform/process/admin_folder.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool IsAdministratorFolder(const std::filesystem::path& folder)
{
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != 0 && info.st_uid != geteuid()) return false;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace platform
