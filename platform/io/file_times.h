#pragma once
// The creation and last-write times of a file (GetFileTime with
// FileTimeToSystemTime), in UTC, as the system stores them in its records.

#include <filesystem>

#include "platform/clock.h"

namespace platform {

// True with both times in UTC. The creation time is the file's birth time where
// the file system keeps one, else its last-write time. False with the Win32 error
// in the thread's last error (2 or 3 when the file or its folder is missing).
bool GetFileTimesUtc(const std::filesystem::path& path, SystemTime& created, SystemTime& written);

}  // namespace platform
