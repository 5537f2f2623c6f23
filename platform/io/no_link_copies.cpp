/*
 * Copies files and folders, and empties folders of files, without following a symbolic link at the
 * last step of a path. Files are opened first and then checked through their descriptors; folders
 * and their entries are checked by path with symlink_status. CopyFolderRefusingLinks hands each
 * plain file to CopyFileRefusingLinks and calls itself for subfolders. Results are reported
 * through `error`, which the public functions clear on entry.
 */
#include "platform/io/no_link_copies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/io/fd_io.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::error_code ErrnoCode()
{
    // Must be called straight after the failing call, before another one changes errno.
    return {errno, std::generic_category()};
}

// Closes a descriptor when it goes.
class cDescriptor {
public:
    explicit cDescriptor(int fd) : m_fd(fd) {}
    ~cDescriptor()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    cDescriptor(const cDescriptor&) = delete;
    cDescriptor& operator=(const cDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Opens `path` without following a link at its last step and checks that it is
// a plain file (a FIFO or device never blocks the open: O_NONBLOCK).
int OpenPlainFile(const fs::path& path, int flags, std::error_code& error)
{
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = ErrnoCode();
        return -1;
    }
    struct stat status {};
    // Examines the opened descriptor and not the path, which may name something else by now.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = std::make_error_code(std::errc::invalid_argument);
        ::close(fd);
        return -1;
    }
    return fd;
}

// The kind of `path` itself (a link is a link); not_found when it is missing.
fs::file_type KindOf(const fs::path& path, std::error_code& error)
{
    const fs::file_status status = fs::symlink_status(path, error);
    // A missing path is an answer here, not a failure, so callers can read a set `error` as a real
    // one.
    if (status.type() == fs::file_type::not_found) error.clear();
    return status.type();
}

// Returns false in each case, so that a caller can refuse and return in one statement. A link
// gives too_many_symbolic_link_levels, a missing path no_such_file_or_directory, and other kinds
// invalid_argument.
bool RefuseKind(fs::file_type kind, std::error_code& error)
{
    error = std::make_error_code(kind == fs::file_type::symlink     ? std::errc::too_many_symbolic_link_levels
                                 : kind == fs::file_type::not_found ? std::errc::no_such_file_or_directory
                                                                    : std::errc::invalid_argument);
    return false;
}

// True when `path` is a folder itself, not a link to one.
bool IsRealFolder(const fs::path& path, std::error_code& error)
{
    const fs::file_type kind = KindOf(path, error);
    if (error) return false;
    return kind == fs::file_type::directory || RefuseKind(kind, error);
}

}  // namespace

bool CopyFileRefusingLinks(const fs::path& from, const fs::path& to, std::error_code& error)
{
    error.clear();
    const cDescriptor source(OpenPlainFile(from, O_RDONLY, error));
    if (source.get() < 0) return false;
    // O_TRUNC only after the descriptor is known to be a plain file.
    const cDescriptor target(OpenPlainFile(to, O_WRONLY | O_CREAT, error));
    if (target.get() < 0) return false;
    if (::ftruncate(target.get(), 0) != 0) {
        error = ErrnoCode();
        return false;
    }
    std::string bytes;
    // Holds the whole file in memory between reading and writing. If the read fails the write is
    // skipped, so errno belongs to the step that failed.
    if (ReadAll(source.get(), bytes) && WriteAll(target.get(), bytes)) return true;
    error = ErrnoCode();
    return false;
}

bool CopyFolderRefusingLinks(const fs::path& from, const fs::path& to, bool filesOnly, std::error_code& error)
{
    error.clear();
    if (!IsRealFolder(from, error)) return false;
    if (const fs::file_type kind = KindOf(to, error); kind == fs::file_type::not_found) {
        // create_directory returns false without an error when the folder has appeared in the
        // meantime, and that is accepted.
        if (!fs::create_directory(to, error) && error) return false;
    } else if (kind != fs::file_type::directory) {
        // When the kind could not be read, `error` already holds the cause and must not be
        // replaced.
        return error ? false : RefuseKind(kind, error);
    }
    fs::directory_iterator entries(from, error);
    if (error) return false;
    for (const fs::directory_entry& entry : entries) {
        const fs::file_type kind = entry.symlink_status(error).type();
        if (error) return false;
        const fs::path target = to / entry.path().filename();
        if (kind == fs::file_type::directory) {
            // With `filesOnly` subfolders are passed over without an error; otherwise the whole
            // tree below is copied.
            if (!filesOnly && !CopyFolderRefusingLinks(entry.path(), target, false, error)) return false;
        } else if (kind == fs::file_type::regular) {
            if (!CopyFileRefusingLinks(entry.path(), target, error)) return false;
        } else {
            // A link, FIFO or device stops the copy here; what was copied before it stays in the
            // target.
            return RefuseKind(kind, error);
        }
    }
    return true;
}

bool RemoveFolderFilesRefusingLinks(const fs::path& folder, std::error_code& error)
{
    error.clear();
    if (!IsRealFolder(folder, error)) return false;
    fs::directory_iterator entries(folder, error);
    if (error) return false;
    bool removedAll = true;
    for (const fs::directory_entry& entry : entries) {
        // Each entry has its own code, so a later success does not wipe out an earlier failure.
        // The loop goes on after a failure, and `error` ends up with the last one.
        std::error_code entryError;
        const fs::file_type kind = entry.symlink_status(entryError).type();
        // Subfolders and their contents are left in place and do not count as a failure.
        if (!entryError && kind == fs::file_type::directory) continue;
        // A link is unlinked itself: remove() never follows one.
        if (!entryError) fs::remove(entry.path(), entryError);
        if (entryError) {
            error = entryError;
            removedAll = false;
        }
    }
    return removedAll;
}

}  // namespace platform
