#pragma once
// Internal to platform/: whole reads and writes on a file descriptor, retried
// when a signal interrupts them. Both return false with errno set on failure.

#include <string>

namespace platform {

// Reads from `fd` until the end of the file into `text` (replaced).
bool ReadAll(int fd, std::string& text);
// Writes all of `text` to `fd`.
bool WriteAll(int fd, const std::string& text);

}  // namespace platform
