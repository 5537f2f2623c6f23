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

// The whole content of the regular file `from`, opened without following a link.
bool ReadRegularFile(const fs::path& from, std::string& bytes)
{
    const int fd = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Fail(errno == ELOOP ? kErrorAccessDenied : SetLastErrorFromErrno(errno));
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!ok) SetLastError(kErrorAccessDenied);
    char buffer[65536];
    while (ok) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = Fail(SetLastErrorFromErrno(errno));
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return ok;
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

bool CopyFileNoLink(const fs::path& from, const fs::path& to, bool replace)
{
    std::string bytes;
    if (!ReadRegularFile(from, bytes)) return false;
    // A new private file beside `to`, put in its place only once whole.
    const fs::path folder = to.has_parent_path() ? to.parent_path() : ".";
    FileHandle file;
    fs::path staging;
    if (!file.CreatePrivate(folder, "." + to.filename().string() + ".", staging)) return false;
    const bool written = file.Write(bytes.data(), bytes.size()) && file.Flush();
    const uint32_t writeError = GetLastError();
    file.Close();
    // rename replaces a link at `to` itself; link never follows one and refuses any `to`.
    const bool placed = written && (replace ? rename(staging.c_str(), to.c_str()) == 0
                                            : link(staging.c_str(), to.c_str()) == 0);
    const int placeError = errno;
    unlink(staging.c_str());
    if (placed) return true;
    if (!written) return Fail(writeError);
    return Fail(placeError == EEXIST ? kErrorFileExists : SetLastErrorFromErrno(placeError));
}

}  // namespace platform
