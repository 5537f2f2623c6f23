/*
 * Reads a descriptor to its end into a string and writes a whole string to one, going on after
 * short transfers and interrupting signals.
 */
#include "platform/io/fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

bool ReadAll(int fd, std::string& text)
{
    text.clear();
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        // Zero bytes written counts as failure, or the loop could repeat without progress.
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace platform
