#include "platform/windows/window_connections.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/io/fd_watcher.h"
#include "platform/windows/window_connection.h"
#include "platform/windows/windows.h"

namespace platform::detail {
namespace {

// The most descriptors a serving process asks for; every open connection holds one.
constexpr rlim_t kWantedDescriptors = 65536;
// The connections a window's socket takes at one readiness of it.
constexpr std::size_t kAcceptsPerTurn = 16;

// Lets the process hold many connections: the soft descriptor limit goes up to
// the hard one (at most kWantedDescriptors). Returns how many connections the
// windows of the process may hold at once: half the limit, so that the rest of
// the process always finds descriptors, however many connections are kept idle.
std::size_t RaiseDescriptorLimit()
{
    static const std::size_t maxConnections = [] {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::size_t{512};
        const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? kWantedDescriptors
                                                              : std::min(limit.rlim_max, kWantedDescriptors);
        if (limit.rlim_cur < wanted) {
            limit.rlim_cur = wanted;
            setrlimit(RLIMIT_NOFILE, &limit);
            getrlimit(RLIMIT_NOFILE, &limit);
        }
        return std::max<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 2, 16);
    }();
    return maxConnections;
}

// The open connections of the process's windows and the timer that sweeps them.
class ConnectionTable {
public:
    static ConnectionTable& Instance()
    {
        // Never destroyed: the fd watcher may sweep until the process exits.
        static ConnectionTable* table = new ConnectionTable();
        return *table;
    }

    void Add(const std::shared_ptr<Connection>& connection);
    void Remove(const Connection* connection);
    std::size_t OpenCount();
    // How many connections the process `peer` holds.
    std::size_t HeldBy(pid_t peer);
    // The connection to close first to make room (ClosingRank), among all or among
    // those of `peer`; null when none may go.
    std::shared_ptr<Connection> FirstToClose(std::optional<pid_t> peer);

    // The listening sockets being served. A served socket that found no
    // descriptor for a waiting connection is stalled: the next sweep accepts again.
    void Serve(int listenFd);
    void StopServing(int listenFd);
    void Stall(HWND hwnd, int listenFd);

private:
    ConnectionTable() : m_timerFd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}
    // Runs on the fd watcher thread.
    void OnTimer();
    // Called with m_mutex held.
    void ArmTimer(bool on);

    std::mutex m_mutex;  // guards m_open, m_held and m_running
    std::unordered_map<const Connection*, std::shared_ptr<Connection>> m_open;
    std::unordered_map<pid_t, std::size_t> m_held;  // the open connections of each peer process
    const int m_timerFd;
    bool m_running = false;
    // Guards the two below; held while a sweep accepts on a stalled socket, so that
    // StopServing returns only when nothing accepts on it any more. Taken before
    // m_mutex.
    std::recursive_mutex m_servingMutex;
    std::set<int> m_served;
    std::vector<std::pair<HWND, int>> m_stalled;
};

void AcceptConnections(HWND hwnd, int listenFd);

void ConnectionTable::Add(const std::shared_ptr<Connection>& connection)
{
    std::lock_guard lock(m_mutex);
    if (m_open.emplace(connection.get(), connection).second) ++m_held[connection->Peer()];
    if (!m_running) ArmTimer(true);
}

void ConnectionTable::Serve(int listenFd)
{
    std::lock_guard lock(m_servingMutex);
    m_served.insert(listenFd);
}

void ConnectionTable::StopServing(int listenFd)
{
    std::lock_guard lock(m_servingMutex);
    m_served.erase(listenFd);
    std::erase_if(m_stalled, [listenFd](const auto& stalled) { return stalled.second == listenFd; });
}

void ConnectionTable::Stall(HWND hwnd, int listenFd)
{
    {
        std::lock_guard lock(m_servingMutex);
        if (m_served.count(listenFd) == 0) return;
        m_stalled.emplace_back(hwnd, listenFd);
    }
    std::lock_guard lock(m_mutex);
    if (!m_running) ArmTimer(true);
}

void ConnectionTable::Remove(const Connection* connection)
{
    std::shared_ptr<Connection> removed;  // freed after the lock is left
    std::lock_guard lock(m_mutex);
    const auto found = m_open.find(connection);
    if (found == m_open.end()) return;
    removed = std::move(found->second);
    m_open.erase(found);
    if (const auto held = m_held.find(removed->Peer()); held != m_held.end() && --held->second == 0)
        m_held.erase(held);
}

std::size_t ConnectionTable::OpenCount()
{
    std::lock_guard lock(m_mutex);
    return m_open.size();
}

std::size_t ConnectionTable::HeldBy(pid_t peer)
{
    std::lock_guard lock(m_mutex);
    const auto held = m_held.find(peer);
    return held == m_held.end() ? 0 : held->second;
}

std::shared_ptr<Connection> ConnectionTable::FirstToClose(std::optional<pid_t> peer)
{
    std::lock_guard lock(m_mutex);
    const uint32_t now = MessageClock().TickCount();
    std::shared_ptr<Connection> first;
    ClosingRank highest;
    for (const auto& [key, connection] : m_open) {
        if (peer && connection->Peer() != *peer) continue;
        const auto rank = connection->RankForClosing(now);
        if (rank && (!first || *rank > highest)) {
            first = connection;
            highest = *rank;
        }
    }
    return first;
}

void ConnectionTable::ArmTimer(bool on)
{
    if (m_timerFd < 0) return;
    itimerspec period{};
    if (on) {
        period.it_interval.tv_nsec = static_cast<long>(kSweepPeriodMs) * 1000000L;
        period.it_value = period.it_interval;
    }
    timerfd_settime(m_timerFd, 0, &period, nullptr);
    m_running = on;
    if (on) FdWatcher::Instance().Watch(m_timerFd, FdReady::Read, [this] { OnTimer(); });
}

void ConnectionTable::OnTimer()
{
    uint64_t expirations = 0;
    (void)read(m_timerFd, &expirations, sizeof expirations);
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard servingLock(m_servingMutex);
        std::lock_guard lock(m_mutex);
        if (m_open.empty() && m_stalled.empty()) {
            ArmTimer(false);
            return;
        }
        for (const auto& [key, connection] : m_open) open.push_back(connection);
    }
    for (const auto& connection : open) connection->Sweep();
    {
        std::lock_guard servingLock(m_servingMutex);
        std::vector<std::pair<HWND, int>> stalled;
        stalled.swap(m_stalled);
        for (const auto& [hwnd, listenFd] : stalled) AcceptConnections(hwnd, listenFd);
    }
    FdWatcher::Instance().Watch(m_timerFd, FdReady::Read, [this] { OnTimer(); });
}

void AcceptConnections(HWND hwnd, int listenFd)
{
    ConnectionTable& table = ConnectionTable::Instance();
    const std::size_t maxConnections = RaiseDescriptorLimit();
    // A turn takes a bounded number of connections, then the watcher serves the
    // connections that are ready meanwhile: a peer that connects as fast as it is
    // accepted does not keep the frames of the others unread.
    for (std::size_t accepted = 0; accepted < kAcceptsPerTurn;) {
        // At the most connections, or out of descriptors: the first to close makes
        // room. When none may go, the waiting connections stay queued and the next
        // sweep tries again, rather than the readiness of the socket spinning here.
        if (table.OpenCount() >= maxConnections && !MakeRoom()) return table.Stall(hwnd, listenFd);
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            const auto connection = std::make_shared<Connection>(fd, hwnd);
            // A process at its share makes room among its own connections, or the
            // new one is closed.
            const pid_t peer = connection->Peer();
            if (table.HeldBy(peer) < kConnectionsPerProcess || MakeRoom(peer)) connection->Start();
            ++accepted;
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EMFILE || errno == ENFILE) {
            if (MakeRoom()) continue;
            return table.Stall(hwnd, listenFd);
        }
        break;
    }
    FdWatcher::Instance().Watch(listenFd, FdReady::Read,
                                [hwnd, listenFd] { AcceptConnections(hwnd, listenFd); });
}

}  // namespace

void AddConnection(const std::shared_ptr<Connection>& connection)
{
    ConnectionTable::Instance().Add(connection);
}

void RemoveConnection(const Connection* connection)
{
    ConnectionTable::Instance().Remove(connection);
}

bool MakeRoom(std::optional<pid_t> peer)
{
    const auto first = ConnectionTable::Instance().FirstToClose(peer);
    if (!first) return false;
    first->Close();
    return true;
}

void ServeWindowSocket(HWND hwnd, int listenFd)
{
    ConnectionTable::Instance().Serve(listenFd);
    AcceptConnections(hwnd, listenFd);
}

void StopServingWindowSocket(int listenFd)
{
    ConnectionTable::Instance().StopServing(listenFd);
    // Also drops a watch that an accept running now sets again.
    FdWatcher::Instance().Unwatch(listenFd);
}

}  // namespace platform::detail
