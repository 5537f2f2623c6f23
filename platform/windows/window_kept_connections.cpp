#include "platform/windows/window_kept_connections.h"

#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/io/fd_watcher.h"
#include "platform/windows/windows.h"

namespace platform::detail {
namespace {

using RealTime = std::chrono::steady_clock;

std::atomic<KeepConnections> g_keep{KeepConnections::Always};
std::atomic<uint64_t> g_connectionsMade{0};

class KeptConnections {
public:
    static KeptConnections& Instance()
    {
        // Never destroyed: the fd watcher may close kept connections until the process exits.
        static auto* kept = new KeptConnections();
        return *kept;
    }

    ConnectResult Take(HWND hwnd, bool mayReuse, ConnectionLease& lease)
    {
        lease = ConnectionLease{hwnd};
        int stale = -1;
        {
            std::lock_guard lock(m_mutex);
            Window& window = m_windows[hwnd];
            ++window.inUse;
            if (window.idleFd >= 0) {
                if (mayReuse && RealTime::now() - window.idleSince < kKeepIdle) {
                    lease.fd = std::exchange(window.idleFd, -1);
                    lease.epoch = window.epoch;
                    lease.reused = true;
                    lease.keepable = true;
                } else {
                    stale = std::exchange(window.idleFd, -1);
                }
            }
        }
        // Outside the lock: Unwatch may wait for a callback of the descriptor.
        if (stale >= 0) CloseFd(stale);
        if (lease.reused) {
            if (IsClean(lease.fd)) return ConnectResult::Connected;
            // The window ended it, or sent something unasked, while it was idle.
            CloseFd(std::exchange(lease.fd, -1));
            lease.reused = false;
        }
        const ConnectResult result = ConnectToWindow(hwnd, lease.fd);
        // Decided once for each new connection: a kept one was decided when made.
        const KeepConnections keep = g_keep;
        lease.keepable = result == ConnectResult::Connected &&
                         (keep == KeepConnections::Always ||
                          (keep == KeepConnections::WhereServed && WindowServesSeveralConnections(hwnd)));
        std::lock_guard lock(m_mutex);
        Window& window = m_windows[hwnd];
        if (result == ConnectResult::Connected) {
            ++g_connectionsMade;
            lease.epoch = ++window.epoch;
        } else {
            --window.inUse;
            Forget(hwnd, window);
        }
        return result;
    }

    void GiveBack(ConnectionLease& lease)
    {
        const int fd = std::exchange(lease.fd, -1);
        {
            std::lock_guard lock(m_mutex);
            Window& window = m_windows[lease.hwnd];
            --window.inUse;
            if (fd >= 0 && Keeps(lease) && window.epoch == lease.epoch && window.idleFd < 0) {
                window.idleFd = fd;
                window.idleSince = RealTime::now();
                if (!m_timerArmed) ArmTimer(kKeepIdle);
                return;
            }
            Forget(lease.hwnd, window);
        }
        if (fd >= 0) CloseFd(fd);
    }

    void Drop(ConnectionLease& lease)
    {
        const int fd = std::exchange(lease.fd, -1);
        if (fd >= 0) CloseFd(fd);
        std::lock_guard lock(m_mutex);
        Window& window = m_windows[lease.hwnd];
        --window.inUse;
        Forget(lease.hwnd, window);
    }

private:
    struct Window {
        uint64_t epoch = 0;  // connections made to the window so far
        int inUse = 0;       // connections taken and not given back
        int idleFd = -1;
        RealTime::time_point idleSince;
    };

    static constexpr auto kKeepIdle = std::chrono::milliseconds(kKeepIdleMs);

    KeptConnections() : m_timerFd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

    // Whether the connection of a message that went through cleanly is kept.
    static bool Keeps(const ConnectionLease& lease)
    {
        return lease.keepable && g_keep != KeepConnections::Never;
    }

    // With m_mutex held: drops the record of a window with nothing in use or kept.
    void Forget(HWND hwnd, const Window& window)
    {
        if (window.inUse == 0 && window.idleFd < 0) m_windows.erase(hwnd);
    }

    // A kept connection is clean while nothing waits to be read on it: the window
    // neither ended it nor sent anything unasked. Checked when it is taken rather
    // than by watching the idle connections: one call, and no lock that every
    // sending thread shares.
    static bool IsClean(int fd)
    {
        std::byte byte;
        return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

    static void CloseFd(int fd)
    {
        FdWatcher::Instance().Unwatch(fd);
        close(fd);
    }

    // With m_mutex held: one expiry of the timer after `after`.
    void ArmTimer(RealTime::duration after)
    {
        if (m_timerFd < 0) return;
        itimerspec when{};
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(after).count();
        when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
        when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
        if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
        timerfd_settime(m_timerFd, 0, &when, nullptr);
        m_timerArmed = true;
        FdWatcher::Instance().Watch(m_timerFd, FdReady::Read, [this] { OnTimer(); });
    }

    // On the fd watcher thread: closes the connections idle too long.
    void OnTimer()
    {
        uint64_t expirations = 0;
        (void)read(m_timerFd, &expirations, sizeof expirations);
        std::vector<int> expired;
        {
            std::lock_guard lock(m_mutex);
            m_timerArmed = false;
            const auto now = RealTime::now();
            RealTime::duration next = RealTime::duration::max();
            for (auto it = m_windows.begin(); it != m_windows.end();) {
                Window& window = it->second;
                if (window.idleFd >= 0 && now - window.idleSince >= kKeepIdle)
                    expired.push_back(std::exchange(window.idleFd, -1));
                if (window.idleFd >= 0) next = std::min(next, kKeepIdle - (now - window.idleSince));
                if (window.inUse == 0 && window.idleFd < 0)
                    it = m_windows.erase(it);
                else
                    ++it;
            }
            if (next != RealTime::duration::max()) ArmTimer(next);
        }
        for (const int fd : expired) CloseFd(fd);
    }

    std::mutex m_mutex;  // guards everything below but m_timerFd
    std::map<HWND, Window> m_windows;
    bool m_timerArmed = false;
    const int m_timerFd;
};

}  // namespace

ConnectResult TakeConnection(HWND hwnd, bool mayReuse, ConnectionLease& lease)
{
    return KeptConnections::Instance().Take(hwnd, mayReuse, lease);
}

void GiveBackConnection(ConnectionLease& lease)
{
    KeptConnections::Instance().GiveBack(lease);
}

void DropConnection(ConnectionLease& lease)
{
    KeptConnections::Instance().Drop(lease);
}

uint64_t ConnectionsMade()
{
    return g_connectionsMade;
}

}  // namespace platform::detail

namespace platform {

void SetKeepConnections(KeepConnections keep)
{
    detail::g_keep = keep;
}

}  // namespace platform
