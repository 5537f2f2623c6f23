#pragma once
// The registry tree of one root, kept in its registry file.
// Every call first picks up the changes other processes made: the parsed tree is
// kept with an open descriptor of the file it came from, and the file is parsed
// again when the path names another file (a write by rename) or the file changed
// (size, modification or change time). A change runs under an exclusive flock of
// "<file>.lock", on the file as it is at that moment, and is stored atomically:
// temporary file beside it ("<file>.tmp-XXXXXX"), fsync, rename, fsync of the
// folder. Temporary files that a killed write left are removed by the next write. Both files get
// mode 0640. A file that cannot be parsed is never overwritten: reads and changes
// fail with 1009 until it is mended, and Problem() tells the line and the reason.
// Between BeginBatch and EndBatch the calling thread holds the file lock and the
// object: its changes are made in memory and stored together by EndBatch, with one
// fsync. Thread-safe.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/registry/registry.h"
#include "platform/registry/registry_text.h"

namespace platform {

class RegistryFile {
public:
    RegistryFile(std::filesystem::path file, std::string rootName);
    ~RegistryFile();
    RegistryFile(const RegistryFile&) = delete;
    RegistryFile& operator=(const RegistryFile&) = delete;

    // Runs `read` on the current tree and returns its result, or the error that
    // kept the tree from being loaded.
    uint32_t Read(const std::function<uint32_t(const RegNode& root)>& read);
    // Runs `change` on the current tree under the file lock. When it returns 0
    // with `changed` set, the tree is stored. A `change` that returns an error must
    // leave the tree as it found it.
    uint32_t Modify(const std::function<uint32_t(RegNode& root, bool& changed)>& change);
    // Why the file cannot be used, or empty.
    std::string Problem();

    // Batches nest; the outermost EndBatch stores the changes and returns 0 or the
    // Win32 error of the store (or of taking the lock at BeginBatch).
    void BeginBatch();
    uint32_t EndBatch();

    const std::filesystem::path& FilePath() const { return m_File; }

private:
    uint32_t Refresh();
    uint32_t Store(const RegNode& root);
    void Forget();

    const std::filesystem::path m_File;
    const std::string m_sRootName;
    std::recursive_mutex m_Mutex;      // held by a batch from its begin to its end
    std::unique_ptr<RegNode> m_pTree;  // null while unloaded or unparsable
    int m_fd = -1;                     // the file m_pTree was read from; -1 when it did not exist
    bool m_bLoaded = false;
    struct stat m_Stat {};
    std::string m_sProblem;
    int m_nBatchDepth = 0;
    int m_BatchLockFd = -1;
    uint32_t m_BatchError = 0;
    bool m_bBatchDirty = false;
};

// The registry file of `root` under the current $KELT_ROOT (one object per path).
RegistryFile& RegistryFileFor(RegRoot root);

}  // namespace platform
