/*
 * Binds the socket on construction, so a service started afterwards can send at once. Messages
 * queue in the kernel until Receive takes them one at a time, which needs no thread. Destruction
 * removes the path again.
 */
#pragma once
// The receiving end of systemd's notification socket for tests: a Unix datagram
// socket at a path, handed to a service as NOTIFY_SOCKET.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace testsupport {

class NotifySocket {
public:
    explicit NotifySocket(std::filesystem::path path) : m_path(std::move(path))
    {
        m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string text = m_path.string();
        // The length must stay below the size of sun_path, as the copy below adds the terminating
        // zero.
        if (m_fd < 0 || text.size() >= sizeof address.sun_path) throw std::runtime_error("notify socket");
        std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
        if (bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("bind " + text);
    }
    ~NotifySocket()
    {
        close(m_fd);
        // Closing leaves the socket's file behind, and a later bind to that path would fail.
        unlink(m_path.c_str());
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    // The next notification within `timeoutMs`.
    std::optional<std::string> Receive(int timeoutMs)
    {
        pollfd ready{m_fd, POLLIN, 0};
        // Zero means the time ran out and a negative value an error; both give no message.
        if (poll(&ready, 1, timeoutMs) <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t got = recv(m_fd, buffer, sizeof buffer, 0);
        if (got < 0) return std::nullopt;
        return std::string(buffer, static_cast<std::size_t>(got));
    }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
};

}  // namespace testsupport
