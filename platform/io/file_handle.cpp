/*
 * Wraps one POSIX descriptor and turns each errno failure into a Win32 last error. Open and
 * CreatePrivate first close what is held and store the new descriptor only on success, so after a
 * failure the handle is closed. The other operations share that descriptor and its file position,
 * and they refuse a closed handle with kErrorInvalidHandle. Reads, writes and opens interrupted by
 * a signal are repeated.
 */
#include "platform/io/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/win32_error.h"

namespace platform {
namespace {

// Windows tells a missing file (2) from a missing folder (3); errno says ENOENT for both.
void SetOpenError(const std::filesystem::path& path, int err)
{
    // With O_NOFOLLOW, open reports a symbolic link at the last step as ELOOP.
    if (err == ELOOP) {
        SetLastError(kErrorCantResolveFilename);
    } else if (err == ENOENT) {
        std::error_code ec;
        const std::filesystem::path parent = path.parent_path();
        // A path without a parent lies in the current folder, which is taken to exist. For
        // "logs/a.txt" the result is 2 when "logs" is a folder and 3 when it is not.
        const bool folderExists = parent.empty() || std::filesystem::is_directory(parent, ec);
        SetLastError(folderExists ? kErrorFileNotFound : kErrorPathNotFound);
    } else if (err == ENOTDIR) {
        SetLastError(kErrorPathNotFound);
    } else if (err == EISDIR) {
        SetLastError(kErrorAccessDenied);
    } else {
        SetLastErrorFromErrno(err);
    }
}

}  // namespace

FileHandle::~FileHandle()
{
    Close();
}

// The source is left at -1, so its destructor closes nothing.
FileHandle::FileHandle(FileHandle&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    // Without this test a self-move would close the file it is meant to keep.
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool FileHandle::Open(const std::filesystem::path& path, FileAccess access, FileDisposition disposition)
{
    Close();
    int flags = O_CLOEXEC;
    if (access == FileAccess::Read) flags |= O_RDONLY;
    if (access == FileAccess::ReadWrite) flags |= O_RDWR;
    if (access == FileAccess::Append) flags |= O_WRONLY | O_APPEND;
    // Disposition flags are added to the access flags; OpenExisting adds none, so a missing file
    // fails with ENOENT.
    if (disposition == FileDisposition::CreateAlways) flags |= O_CREAT | O_TRUNC;
    if (disposition == FileDisposition::OpenAlways) flags |= O_CREAT;
    if (disposition == FileDisposition::OpenExistingNoLink) flags |= O_NOFOLLOW;
    int fd;
    do {
        // The mode applies when the file is created, and the process's umask is taken off it.
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetOpenError(path, errno);
        return false;
    }
    // A folder opens read-only on Linux (an open for writing fails with EISDIR);
    // a Win32 file handle refuses it.
    struct stat info {};
    if (access == FileAccess::Read && (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))) {
        ::close(fd);
        SetLastError(kErrorAccessDenied);
        return false;
    }
    m_fd = fd;
    return true;
}

bool FileHandle::CreatePrivate(const std::filesystem::path& folder, std::string_view prefix,
                               std::filesystem::path& path)
{
    Close();
    // mkostemp overwrites the six X characters in place, so `name` holds the real path afterwards.
    std::string name = (folder / std::string(prefix)).string() + "XXXXXX";
    // mkostemp creates with O_EXCL and mode 0600.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        // The added name matters just for its parent: SetOpenError checks whether `folder` exists
        // and reports 3 when it does not.
        SetOpenError(folder / "x", errno);
        return false;
    }
    m_fd = fd;
    path = name;
    return true;
}

void FileHandle::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // Makes a second Close harmless; otherwise it could close an unrelated file that had been
        // given the same number.
        m_fd = -1;
    }
}

bool FileHandle::Read(void* buffer, std::size_t size, std::size_t& read)
{
    read = 0;
    if (m_fd < 0) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    ssize_t n;
    do {
        // May deliver fewer bytes than asked for before the end of the file; a count of 0 for a
        // nonzero `size` marks the end.
        n = ::read(m_fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    read = static_cast<std::size_t>(n);
    return true;
}

bool FileHandle::Write(const void* data, std::size_t size)
{
    if (m_fd < 0) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // The system may take part of the data: if 4 of 10 bytes are written, the next round sends
        // the remaining 6. After a failure, the part already sent stays in the file.
        const ssize_t n = ::write(m_fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastErrorFromErrno(errno);
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FileHandle::Seek(int64_t offset, SeekOrigin origin, uint64_t* position)
{
    if (m_fd < 0) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    const int whence = origin == SeekOrigin::Begin     ? SEEK_SET
                       : origin == SeekOrigin::Current ? SEEK_CUR
                                                       : SEEK_END;
    // A position past the end is accepted; the file does not grow until something is written there
    // or Truncate is called.
    const off_t result = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (result < 0) {
        SetLastErrorFromErrno(errno);  // a position before the start is EINVAL: 87
        return false;
    }
    if (position != nullptr) *position = static_cast<uint64_t>(result);
    return true;
}

bool FileHandle::GetSize(uint64_t& size) const
{
    struct stat info {};
    if (m_fd < 0) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    if (::fstat(m_fd, &info) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool FileHandle::Truncate()
{
    uint64_t position = 0;
    // Moving by 0 from the current position just reads it, and also rejects a closed handle.
    // Truncate at a position past the end extends the file with zeros.
    if (!Seek(0, SeekOrigin::Current, &position)) return false;
    if (::ftruncate(m_fd, static_cast<off_t>(position)) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool FileHandle::Flush()
{
    if (m_fd < 0) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    // Returns after the system has passed the file's data to the storage device, not merely to its
    // cache.
    if (::fsync(m_fd) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool DeleteFile(const std::filesystem::path& path)
{
    struct stat info {};
    // lstat looks at the path itself, so a link to a folder is not taken for a folder, and unlink
    // removes the link.
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    if (::unlink(path.c_str()) != 0) {
        SetOpenError(path, errno);
        return false;
    }
    return true;
}

}  // namespace platform
