#include "platform/folders.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;

namespace {

bool CanWriteOrCreate(const fs::path& folder)
{
    std::error_code ec;
    fs::path probe = folder;
    while (!probe.empty() && !fs::exists(probe, ec)) {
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

fs::path RuntimeDir()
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
    EnsureFolder(dir, 0770);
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
    chmod(folder.c_str(), static_cast<mode_t>(mode));
    if (const long gid = KeltGroupId(); gid >= 0) {
        // Best effort: only the owner or root may hand the folder to the group.
        [[maybe_unused]] const int rc =
            chown(folder.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(gid));
    }
    return true;
}

long KeltGroupId()
{
    group grp{};
    group* result = nullptr;
    char buffer[4096];
    if (getgrnam_r("kelt", &grp, buffer, sizeof buffer, &result) != 0 || result == nullptr) return -1;
    return static_cast<long>(result->gr_gid);
}

}  // namespace platform
