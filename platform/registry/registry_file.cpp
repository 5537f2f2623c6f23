/*
 * Keeps one parsed copy of the registry file in memory and reloads it when the file on disk has
 * changed. Read and Modify call Refresh under the object's mutex; Modify also holds the lock file
 * from before Refresh until Store has renamed the new text into place, so a change is always made
 * to the latest content. In a batch, BeginBatch takes both locks, Modify only marks the tree
 * dirty, and the outermost EndBatch stores once and releases them. RegistryFileFor hands out one
 * object per path.
 */
#include "platform/registry/registry_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>

#include "platform/folders.h"
#include "platform/io/fd_io.h"
#include "platform/win32_error.h"

namespace platform {

namespace {

constexpr mode_t kFileMode = 0640;

// Tells whether two stat results describe the same unchanged file. A replaced file shows in the
// inode, an edit in place in the size or times; ctime also catches an edit whose mtime was set
// back.
bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

uint32_t LastErrno()
{
    return Win32ErrorFromErrno(errno);
}

// Takes an exclusive flock of the lock file; the lock lasts until `fd` is closed.
uint32_t LockFile(const std::filesystem::path& path, int& fd)
{
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd < 0) return LastErrno();
    // A signal can interrupt the wait for another holder; only that case is tried again.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            // Taken before close(), which may change errno.
            uint32_t error = LastErrno();
            ::close(fd);
            fd = -1;
            return error;
        }
    }
    return 0;
}

// The temporary file of a write: "<file>.tmp-" and six letters or digits.
constexpr const char* kTemporaryInfix = ".tmp-";
constexpr std::size_t kTemporaryLetters = 6;

// Removes the temporary files that writes killed half-way left beside `file`. Every
// write holds the file lock from its temporary file to its rename, so under that
// lock any temporary file is such a leftover.
void RemoveStaleTemporaries(const std::filesystem::path& file)
{
    const std::string prefix = file.filename().string() + kTemporaryInfix;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        // The whole pattern must match before anything is deleted: for "HKLM.reg" the prefix has
        // 13 characters, so a candidate has exactly 19, the last six alphanumeric. The lock file
        // and the registry file itself fail this test.
        if (name.size() != prefix.size() + kTemporaryLetters || name.compare(0, prefix.size(), prefix) != 0 ||
            !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }) ||
            !entry.is_regular_file(ec))
            continue;
        std::filesystem::remove(entry.path(), ec);
    }
}

// Holds the lock of one change made outside a batch.
class ScopedFileLock {
public:
    explicit ScopedFileLock(const std::filesystem::path& path) : m_error(LockFile(path, m_fd)) {}
    ~ScopedFileLock()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    ScopedFileLock(const ScopedFileLock&) = delete;
    ScopedFileLock& operator=(const ScopedFileLock&) = delete;
    uint32_t Error() const { return m_error; }

private:
    // Must stay declared before m_error: members are initialised in this order, and LockFile, run
    // for m_error, stores the descriptor here. The other way round, -1 would overwrite it and the
    // lock would not be released.
    int m_fd = -1;
    uint32_t m_error = 0;
};

}  // namespace

RegistryFile::RegistryFile(std::filesystem::path file, std::string rootName)
    : m_File(std::move(file)), m_sRootName(std::move(rootName))
{
}

RegistryFile::~RegistryFile()
{
    Forget();
}

// Returns to the state before the first load, so the next Refresh reads the disk again. Pointers
// into the tree are invalid afterwards.
void RegistryFile::Forget()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_pTree.reset();
    m_bLoaded = false;
    m_sProblem.clear();
}

uint32_t RegistryFile::Refresh()
{
    // A batch keeps its changes in memory until it ends; nobody else writes meanwhile.
    if (m_nBatchDepth > 0 && m_bBatchDirty) return 0;
    struct stat current {};
    if (::stat(m_File.c_str(), &current) != 0) {
        if (errno != ENOENT) return LastErrno();
        // A missing file counts as an empty root. Loaded with no descriptor marks that state, so
        // the empty tree is not rebuilt at each call while the file stays missing.
        if (!(m_bLoaded && m_fd < 0)) {
            Forget();
            m_pTree = std::make_unique<RegNode>();
            m_pTree->name = m_sRootName;
            m_bLoaded = true;
        }
        return 0;
    }
    // A file that failed to parse is remembered as well: the null tree gives the same error again
    // without another parse until the file changes.
    if (m_bLoaded && m_fd >= 0 && SameFile(current, m_Stat)) return m_pTree ? 0 : kErrorRegistryCorrupt;

    int fd = ::open(m_File.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return LastErrno();
    struct stat opened {};
    std::string text;
    // The identity comes from the opened descriptor, not from the stat() above, because a rename
    // may have put another file at the path in between.
    if (::fstat(fd, &opened) != 0 || !ReadAll(fd, text)) {
        uint32_t error = LastErrno();
        ::close(fd);
        return error;
    }
    // Only now is the old state dropped, so a failed open or read leaves it in place.
    Forget();
    // Keeping the descriptor open keeps the inode from being reused by a later
    // version of the file, so an equal identity always means the same content.
    m_fd = fd;
    m_Stat = opened;
    m_bLoaded = true;
    std::string error;
    m_pTree = ParseRegistryText(text, m_sRootName, error);
    if (!m_pTree) {
        m_sProblem = m_File.filename().string() + " " + error;
        return kErrorRegistryCorrupt;
    }
    return 0;
}

uint32_t RegistryFile::Read(const std::function<uint32_t(const RegNode& root)>& read)
{
    std::lock_guard lock(m_Mutex);
    if (uint32_t error = Refresh()) return error;
    return read(*m_pTree);
}

uint32_t RegistryFile::Modify(const std::function<uint32_t(RegNode& root, bool& changed)>& change)
{
    std::lock_guard lock(m_Mutex);
    if (m_nBatchDepth > 0) {
        // BeginBatch cannot return an error, so a failure to take the file lock is reported by
        // each change instead.
        if (m_BatchError) return m_BatchError;
        if (uint32_t error = Refresh()) return error;
        bool changed = false;
        if (uint32_t error = change(*m_pTree, changed)) return error;
        m_bBatchDirty = m_bBatchDirty || changed;
        return 0;
    }
    EnsureFolder(m_File.parent_path(), 0750);
    // The lock is on a separate file because Store replaces the registry file by rename; a lock on
    // that file would stay with the old inode.
    ScopedFileLock fileLock(m_File.string() + ".lock");
    if (fileLock.Error()) return fileLock.Error();
    if (uint32_t error = Refresh()) return error;
    bool changed = false;
    // On an error nothing is stored or reloaded, so a callback must report failure before it
    // alters the tree.
    if (uint32_t error = change(*m_pTree, changed)) return error;
    if (!changed) return 0;
    return Store(*m_pTree);
}

void RegistryFile::BeginBatch()
{
    m_Mutex.lock();  // released by EndBatch
    // Only the outermost level takes the file lock. The mutex is locked at each level, and again
    // by Modify inside the batch, so it has to be one the same thread can lock repeatedly.
    if (m_nBatchDepth++ > 0) return;
    m_BatchError = 0;
    m_bBatchDirty = false;
    EnsureFolder(m_File.parent_path(), 0750);
    m_BatchError = LockFile(m_File.string() + ".lock", m_BatchLockFd);
}

uint32_t RegistryFile::EndBatch()
{
    uint32_t error = 0;
    // Inner levels just lower the count and return 0; the outermost one reports the lock or write
    // error.
    if (--m_nBatchDepth == 0) {
        error = m_BatchError;
        if (error == 0 && m_bBatchDirty) {
            m_bBatchDirty = false;
            error = Store(*m_pTree);
        }
        m_bBatchDirty = false;
        // Closing the descriptor releases the file lock, so it comes after Store has finished its
        // rename.
        if (m_BatchLockFd >= 0) ::close(m_BatchLockFd);
        m_BatchLockFd = -1;
    }
    m_Mutex.unlock();
    return error;
}

uint32_t RegistryFile::Store(const RegNode& root)
{
    std::string text = FormatRegistryText(root, m_sRootName);
    RemoveStaleTemporaries(m_File);
    // Placed in the same folder as the target, so the rename stays within one file system and
    // replaces the file in one step. mkostemp overwrites the X's with the name it chose.
    std::string temp = m_File.string() + kTemporaryInfix + std::string(kTemporaryLetters, 'X');
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        uint32_t error = LastErrno();
        Forget();
        return error;
    }
    struct stat written {};
    // The order matters: fsync before rename, so that the new name does not appear with its data
    // still unwritten, and fstat after it, since a rename can change ctime and an earlier result
    // would make the next Refresh reload.
    bool ok = ::fchmod(fd, kFileMode) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0 &&
              ::rename(temp.c_str(), m_File.c_str()) == 0 && ::fstat(fd, &written) == 0;
    uint32_t error = ok ? 0 : LastErrno();
    if (!ok) {
        ::close(fd);
        ::unlink(temp.c_str());
        Forget();  // the tree in memory holds a change the file does not: reload
        return error ? error : static_cast<uint32_t>(kErrorWriteFault);
    }
    // Syncing the folder makes the rename itself last through a power failure.
    int folder = ::open(m_File.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    // Adopting the new descriptor and identity lets the next Refresh recognise our own write and
    // keep the tree without parsing it.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
    m_Stat = written;
    return 0;
}

std::string RegistryFile::Problem()
{
    std::lock_guard lock(m_Mutex);
    // The returned number is dropped because a parse failure leaves its text in m_sProblem, and
    // Forget clears that text at a reload.
    Refresh();
    return m_sProblem;
}

RegistryFile& RegistryFileFor(RegRoot root)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<RegistryFile>> files;
    (void)root;  // HKEY_LOCAL_MACHINE is the only root
    std::filesystem::path path = KeltRoot() / "registry" / "HKLM.reg";
    std::lock_guard lock(mutex);
    // Keyed by path, so a changed root folder gets its own object. Entries are not erased, which
    // keeps the pointers held by open RegKey handles and batches valid.
    auto& file = files[path.string()];
    if (!file) file = std::make_unique<RegistryFile>(path, "HKEY_LOCAL_MACHINE");
    return *file;
}

}  // namespace platform
