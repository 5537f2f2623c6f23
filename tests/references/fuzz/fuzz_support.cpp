/*
 * Gives the fuzz entries one lazily made folder per name and process, and the check that ends the
 * process when a rule fails.
 */
#include "tests/references/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

const std::filesystem::path& FuzzWorkFolder(const std::string& name)
{
    static std::mutex mutex;
    static std::map<std::string, std::filesystem::path> folders;
    std::lock_guard lock(mutex);
    // Only the first call for a name builds and creates its folder. Entries are never erased and
    // map nodes do not move, so returned references stay valid.
    auto [entry, added] = folders.try_emplace(name);
    if (added) {
        const char* runtime = std::getenv("KELT_RUNTIME_DIR");
        const std::filesystem::path base =
            runtime != nullptr ? std::filesystem::path(runtime) : std::filesystem::temp_directory_path();
        // The name "calib" in process 1234 gives kelt-calib-fuzz-1234, which keeps parallel
        // fuzzers apart.
        entry->second = base / ("kelt-" + name + "-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(entry->second);
    }
    return entry->second;
}

void RequireFuzzRule(bool condition, const char* target, const char* rule)
{
    if (condition) return;
    std::fprintf(stderr, "%s fuzz rule broken: %s\n", target, rule);
    std::abort();
}
