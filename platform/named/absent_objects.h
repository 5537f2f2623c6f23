#pragma once
// Internal to platform/ (the named objects): remembers the objects whose files a
// look found missing, for as long as nothing is made, moved or removed in their
// folder or in the folder above it. A loop that asks every cycle whether some
// other program holds a mutex then costs one read of an inotify descriptor instead
// of a walk to the object's files.
//
// The memory is exact, not merely recent: the kernel queues the notice of a new
// name before the call that made it returns, and every question reads the queue
// first. A folder that cannot be watched (not there yet, say) is never remembered.
// All members are safe to call from any thread.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace platform::detail {

class AbsentObjects {
public:
    // The process's memory; its inotify descriptor is made on first use.
    static AbsentObjects& Instance();

    // Where a look at `file` (in `folder`, itself in `parentFolder`) stands: whether
    // it is known to be missing, and the generation a look made now belongs to.
    // Watches both folders first, so that whatever happens after this call is seen
    // by the next one. Generation 0: the folders cannot be watched, remember nothing.
    struct Standing {
        bool knownAbsent = false;
        uint64_t generation = 0;
    };
    Standing Look(const std::string& file, const std::string& folder, const std::string& parentFolder);
    // Remembers that a look of `generation` found `file` missing. Forgotten at once
    // when something changed in the meantime (a later generation).
    void RememberAbsent(const std::string& file, uint64_t generation);

    AbsentObjects(const AbsentObjects&) = delete;
    AbsentObjects& operator=(const AbsentObjects&) = delete;

private:
    AbsentObjects();
    // Reads every queued notice; any notice forgets every remembered file.
    void Drain();
    bool EnsureWatched(const std::string& folder, uint32_t mask);
    void Forget();

    const int m_fd;
    std::mutex m_mutex;
    uint64_t m_generation = 1;
    std::unordered_map<std::string, int> m_watches;  // folder -> watch descriptor
    std::unordered_set<std::string> m_absent;
};

}  // namespace platform::detail
