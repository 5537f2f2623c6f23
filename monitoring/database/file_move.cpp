#include "monitoring/database/file_move.h"

#include <system_error>

#include "platform/win32_error.h"

uint32_t MoveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    // A link fails when the target exists; only then is the source removed.
    if (!std::filesystem::equivalent(from, to, error)) {
        std::filesystem::create_hard_link(from, to, error);
        if (error) return platform::Win32ErrorFromErrno(error.value());
    }
    std::filesystem::remove(from, error);
    return error ? platform::Win32ErrorFromErrno(error.value()) : 0;
}
