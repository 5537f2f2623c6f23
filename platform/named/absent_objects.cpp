#include "platform/named/absent_objects.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace platform::detail {
namespace {

// Every way a name can appear in a folder, or the folder itself be replaced.
constexpr uint32_t kFolderChanges =
    IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// More folders than the few the server's objects live in: start afresh.
constexpr std::size_t kMaxWatches = 64;
constexpr std::size_t kMaxRemembered = 256;

}  // namespace

AbsentObjects& AbsentObjects::Instance()
{
    static auto* memory = new AbsentObjects();  // serves until exit
    return *memory;
}

AbsentObjects::AbsentObjects() : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

AbsentObjects::Standing AbsentObjects::Look(const std::string& file, const std::string& folder,
                                            const std::string& parentFolder)
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0) return {};
    Drain();
    if (!EnsureWatched(parentFolder, kFolderChanges) || !EnsureWatched(folder, kFolderChanges)) return {};
    return {.knownAbsent = m_absent.contains(file), .generation = m_generation};
}

void AbsentObjects::RememberAbsent(const std::string& file, uint64_t generation)
{
    std::lock_guard lock(m_mutex);
    if (generation != m_generation) return;
    if (m_absent.size() >= kMaxRemembered) m_absent.clear();
    m_absent.insert(file);
}

void AbsentObjects::Drain()
{
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
        const ssize_t got = read(m_fd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            inotify_event notice;
            std::memcpy(&notice, buffer + at, sizeof notice);
            at += static_cast<ssize_t>(sizeof notice + notice.len);
            // The end of a watch this memory dropped itself says nothing new.
            const int wd = notice.wd;
            const bool current =
                std::ranges::any_of(m_watches, [wd](const auto& watch) { return watch.second == wd; });
            if (current || (notice.mask & IN_Q_OVERFLOW) != 0) changed = true;
        }
    }
    if (changed) Forget();
}

bool AbsentObjects::EnsureWatched(const std::string& folder, uint32_t mask)
{
    if (m_watches.contains(folder)) return true;
    if (m_watches.size() >= kMaxWatches) Forget();
    const int wd = inotify_add_watch(m_fd, folder.c_str(), mask);
    if (wd < 0) return false;
    m_watches.emplace(folder, wd);
    return true;
}

void AbsentObjects::Forget()
{
    // The watches go too: a folder moved away is still watched where it went, and the
    // folder that takes its name must get a watch of its own.
    for (const auto& [folder, wd] : m_watches) inotify_rm_watch(m_fd, wd);
    m_watches.clear();
    m_absent.clear();
    ++m_generation;
}

}  // namespace platform::detail
