/*
 * Reads a file's times with statx, reduces them to Unix milliseconds and converts them to
 * SystemTime, writing the outputs on success alone.
 */
#include "platform/io/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/win32_error.h"

namespace platform {

namespace {

UnixMillis MillisOf(const struct statx_timestamp& time)
{
    // Cuts off part milliseconds: 2 s and 345678901 ns give 2345. Nanoseconds count forward even
    // before 1970, so -1 s and 500000000 ns give -500.
    return static_cast<UnixMillis>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

}  // namespace

bool GetFileTimesUtc(const std::filesystem::path& path, SystemTime& created, SystemTime& written)
{
    struct statx status {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &status) != 0) {
        const int err = errno;
        if (err == ENOENT) {
            std::error_code ignored;
            SetLastError(
                std::filesystem::is_directory(path.parent_path().empty() ? "." : path.parent_path(), ignored)
                    ? kErrorFileNotFound
                    : kErrorPathNotFound);
        } else {
            SetLastErrorFromErrno(err);
        }
        return false;
    }
    const UnixMillis writtenAt = MillisOf(status.stx_mtime);
    // The mask tells which fields the file system filled in; without that bit the birth time holds
    // no usable value.
    const UnixMillis createdAt =
        (status.stx_mask & STATX_BTIME) != 0 ? MillisOf(status.stx_btime) : writtenAt;
    created = UnixMillisToSystemTime(createdAt);
    written = UnixMillisToSystemTime(writtenAt);
    return true;
}

}  // namespace platform
