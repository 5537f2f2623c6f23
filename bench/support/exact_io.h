#pragma once
// Whole writes and reads on a socket, for the plain baselines of the benchmarks.

#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace benchsupport {

inline bool WriteExactly(int fd, const uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

inline bool ReadExactly(int fd, uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got <= 0) return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace benchsupport
