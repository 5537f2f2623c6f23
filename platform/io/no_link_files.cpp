#include "platform/io/no_link_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/io/file_handle.h"
#include "platform/win32_error.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

bool Fail(uint32_t error)
{
    SetLastError(error);
    return false;
}

// Makes one folder; true when a real folder stands there after (made now or before).
bool MakeOneFolder(const fs::path& folder, unsigned mode)
{
    if (mkdir(folder.c_str(), static_cast<mode_t>(mode)) == 0) {
        // Whatever the umask took away, and the group as EnsureFolder gives it.
        chmod(folder.c_str(), static_cast<mode_t>(mode));
        if (const long gid = KeltGroupId(); gid >= 0) [[maybe_unused]]
            const int rc = lchown(folder.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(gid));
        return true;
    }
    if (errno != EEXIST) return Fail(SetLastErrorFromErrno(errno));
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) return Fail(SetLastErrorFromErrno(errno));
    return S_ISDIR(info.st_mode) ? true : Fail(kErrorAccessDenied);
}

}  // namespace

bool MakeFolderNoLink(const fs::path& folder, unsigned mode)
{
    // From the nearest existing parent down, each missing folder is made in turn.
    std::vector<fs::path> missing;
    struct stat info {};
    for (fs::path at = folder; !at.empty() && lstat(at.c_str(), &info) != 0; at = at.parent_path()) {
        if (errno != ENOENT) return Fail(SetLastErrorFromErrno(errno));
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (!MakeOneFolder(*it, mode)) return false;
    // An existing `folder` is checked here: it must be a real folder.
    if (lstat(folder.c_str(), &info) != 0) return Fail(SetLastErrorFromErrno(errno));
    return S_ISDIR(info.st_mode) ? true : Fail(kErrorAccessDenied);
}

}  // namespace platform
