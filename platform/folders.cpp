/*
 * Picks the folders for data and runtime files, creates them with narrow permissions and checks
 * them before they are relied on. The KELT_ variables win over the system folders, which are taken
 * only when the process could write there; per-user places come last. RuntimeFolderProblem joins
 * the steps: RuntimeDir chooses and creates, the Ensure functions add the subfolders, and
 * FolderTrustProblem judges what is then on disk, so a failed creation surfaces there. Creation
 * and checks share the group id that KeltGroupId caches.
 */
#include "platform/folders.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;

namespace {

// Climbs to the nearest existing ancestor and asks whether that one is writable: with
// /var/lib/kelt missing, the answer is that of /var/lib.
bool CanWriteOrCreate(const fs::path& folder)
{
    std::error_code ec;
    fs::path probe = folder;
    while (!probe.empty() && !fs::exists(probe, ec)) {
        // The parent of "/" is "/" itself, so without this the climb would not end when even the
        // root cannot be examined.
        if (probe == probe.parent_path()) break;
        probe = probe.parent_path();
    }
    return !probe.empty() && access(probe.c_str(), W_OK) == 0;
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return home;
    const passwd* pw = getpwuid(getuid());
    return pw != nullptr ? pw->pw_dir : "/tmp";
}

}  // namespace

fs::path KeltRoot()
{
    if (const char* root = std::getenv("KELT_ROOT"); root != nullptr && *root != '\0') return root;
    const fs::path system = "/var/lib/kelt";
    if (CanWriteOrCreate(system)) return system;
    return fs::path(HomeFolder()) / ".local/share/kelt";
}

fs::path RuntimeDirPath()
{
    fs::path dir;
    if (const char* env = std::getenv("KELT_RUNTIME_DIR"); env != nullptr && *env != '\0') {
        dir = env;
    } else if (CanWriteOrCreate("/run/kelt")) {
        dir = "/run/kelt";
    } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg != '\0') {
        dir = fs::path(xdg) / "kelt";
    } else {
        dir = "/tmp/kelt-" + std::to_string(getuid());
    }
    return dir;
}

// Returns the path even when the folder could not be made; a caller that must know asks
// RuntimeFolderProblem.
fs::path RuntimeDir()
{
    fs::path dir = RuntimeDirPath();
    EnsureRuntimeFolder(dir);
    return dir;
}

fs::path CommonAppDataFolder()
{
    return KeltRoot() / "programdata";
}

fs::path CommonDocumentsFolder()
{
    return KeltRoot() / "documents";
}

fs::path ProgramPath()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

fs::path ProgramFolder()
{
    return ProgramPath().parent_path();
}

fs::path ToNativePath(std::string_view systemPath)
{
    std::string text(systemPath);
    std::replace(text.begin(), text.end(), '\\', '/');
    // Joining "<root>\<name>" with a root that already ends in "/" gives "//".
    std::string collapsed;
    collapsed.reserve(text.size());
    for (char c : text) {
        // Runs of slashes shrink to one, also at the start: "\\host\a" becomes "/host/a".
        if (c == '/' && !collapsed.empty() && collapsed.back() == '/') continue;
        collapsed += c;
    }
    return collapsed;
}

std::string FromNativePath(const fs::path& path)
{
    return path.string();
}

bool EnsureFolder(const fs::path& folder, unsigned mode)
{
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return false;
    // create_directories applies the umask, so the exact mode is set afterwards; parents made on
    // the way keep theirs.
    chmod(folder.c_str(), static_cast<mode_t>(mode));
    if (const long gid = KeltGroupId(); gid >= 0) {
        // Best effort: only the owner or root may hand the folder to the group.
        [[maybe_unused]] const int rc =
            chown(folder.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(gid));
    }
    return true;
}

bool EnsureRuntimeFolder(const fs::path& folder)
{
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return false;
    const long gid = KeltGroupId();
    // The group comes first and the mode depends on it: with 0770 after a failed chown, the group
    // the folder was created with could write.
    const bool shared =
        gid >= 0 && chown(folder.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(gid)) == 0;
    chmod(folder.c_str(), shared ? 0770 : 0700);
    return true;
}

bool EnsureObjectFolder(const fs::path& folder)
{
    if (!EnsureRuntimeFolder(folder)) return false;
    // The check and the mode change go through one descriptor, so both concern the same folder
    // even if the name is replaced meanwhile.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool usable = fstat(fd, &info) == 0;
    // A folder of another owner is left as it is and still counts as usable. 07777 drops the file
    // type bits, so 040770 becomes 01770.
    if (usable && info.st_uid == geteuid() && (info.st_mode & S_ISVTX) == 0)
        usable = fchmod(fd, (info.st_mode & 07777) | S_ISVTX) == 0;
    close(fd);
    return usable;
}

std::string FolderTrustProblem(const fs::path& folder, FolderTrust trust)
{
    struct stat info {};
    // lstat looks at the link itself; stat would report its target and hide the link from the test
    // below.
    if (lstat(folder.c_str(), &info) != 0)
        return "Folder '" + folder.string() + "' cannot be read: " + std::strerror(errno);
    // Every window operation checks its folders: the text is made only for a problem.
    const auto problem = [&](const std::string& why) { return "Folder '" + folder.string() + "'" + why; };
    if (S_ISLNK(info.st_mode)) return problem(" is a symbolic link");
    if (!S_ISDIR(info.st_mode)) return problem(" is not a folder");
    const long keltGroup = KeltGroupId();
    const bool keltOwned = keltGroup >= 0 && info.st_gid == static_cast<gid_t>(keltGroup);
    const uid_t me = geteuid();
    const bool ownerTrusted =
        info.st_uid == me || (trust == FolderTrust::Client && (info.st_uid == 0 || keltOwned));
    if (!ownerTrusted)
        return problem(" belongs to user " + std::to_string(info.st_uid) + ", not to user " +
                       std::to_string(me));
    if ((info.st_mode & S_IWOTH) != 0) return problem(" may be written by every user");
    // Group write is accepted for kelt alone: 0770 passes with group kelt and fails with another.
    // When there is no such group, keltOwned is false and every group-writable folder is reported.
    if ((info.st_mode & S_IWGRP) != 0 && !keltOwned)
        return problem(" may be written by group " + std::to_string(info.st_gid) + ", which is not kelt");
    return {};
}

std::string RuntimeFolderProblem(FolderTrust trust)
{
    const fs::path runtime = RuntimeDir();
    EnsureRuntimeFolder(runtime / "wnd");
    EnsureObjectFolder(runtime / "obj");
    for (const fs::path& folder : {runtime, runtime / "wnd", runtime / "obj"}) {
        if (std::string problem = FolderTrustProblem(folder, trust); !problem.empty()) return problem;
    }
    return {};
}

long KeltGroupId()
{
    // Every window operation checks the runtime folder, and one look-up of the group
    // database may read dozens of files: it is looked up at most once a second.
    static auto* mutex = new std::mutex;  // never destroyed: used until the process exits
    static long gid = -1;
    // Unset until the first look-up; gid alone cannot tell, as -1 is also the cached answer for a
    // missing group.
    static std::optional<std::chrono::steady_clock::time_point> lookedUp;
    // Held through the look-up, so threads that arrive together wait for one result instead of
    // each reading the database.
    std::lock_guard lock(*mutex);
    const auto now = std::chrono::steady_clock::now();
    if (lookedUp && now - *lookedUp < kGroupLookUpPeriod) return gid;
    group grp{};
    group* result = nullptr;
    char buffer[4096];
    gid = getgrnam_r("kelt", &grp, buffer, sizeof buffer, &result) != 0 || result == nullptr
              ? -1
              : static_cast<long>(result->gr_gid);
    lookedUp = now;
    return gid;
}

}  // namespace platform
