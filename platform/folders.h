#pragma once
// Where the system keeps its files, and the one place where paths that the
// system builds with "\" become native paths.
//  - KeltRoot(): $KELT_ROOT, default /var/lib/kelt, or ~/.local/share/kelt for a
//    user who cannot write there. It holds what Windows keeps in shell folders.
//  - RuntimeDir(): $KELT_RUNTIME_DIR, default /run/kelt, else $XDG_RUNTIME_DIR/kelt,
//    else /tmp/kelt-<uid>. Created on first use (EnsureRuntimeFolder). Holds
//    sockets, locks and named objects, so it is trusted only while nobody but its
//    owner and the `kelt` group can write to it (RuntimeFolderProblem).
// The environment is read at every call, so tests may point them elsewhere.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

std::filesystem::path KeltRoot();
std::filesystem::path RuntimeDir();
// The runtime folder's path without creating it: for a look at what may be there.
std::filesystem::path RuntimeDirPath();
std::filesystem::path CommonAppDataFolder();    // $KELT_ROOT/programdata
std::filesystem::path CommonDocumentsFolder();  // $KELT_ROOT/documents
std::filesystem::path ProgramFolder();          // folder of the running executable
std::filesystem::path ProgramPath();            // the running executable

// "C:\a\b" style text as the system builds it -> native path: every "\" becomes "/".
std::filesystem::path ToNativePath(std::string_view systemPath);
// Native path -> the system's text form ("/" kept; used when a path is shown or stored).
std::string FromNativePath(const std::filesystem::path& path);

// Creates the folder and its parents with the given mode; true when it exists after.
bool EnsureFolder(const std::filesystem::path& folder, unsigned mode = 0770);

// Creates a folder of the runtime folder: mode 0770 with group `kelt` when that
// group exists and the folder could be handed to it, else 0700, so that nobody
// else may write there. An existing folder is left as it is.
bool EnsureRuntimeFolder(const std::filesystem::path& folder);

// Creates a folder of named objects as EnsureRuntimeFolder does, with the sticky
// bit (mode 1770 or 1700), so that nobody else removes or renames the files of
// the folder's owner in it; an existing folder of the caller gets that bit too.
// False when the folder cannot be made or is no real folder (a symbolic link).
bool EnsureObjectFolder(const std::filesystem::path& folder);

// Who relies on a runtime folder. The server must own it. A client trusts a folder
// of its own user, of root, or of the `kelt` group (only members and root can give
// a folder to that group).
enum class FolderTrust { Owner, Client };

// Empty when `folder` can be trusted: a real folder (not a symbolic link) of the
// right owner, writable by nobody else but the `kelt` group. Otherwise why not,
// naming the folder.
std::string FolderTrustProblem(const std::filesystem::path& folder, FolderTrust trust);
// FolderTrustProblem of the runtime folder and of its wnd/ and obj/ folders
// (made when missing), the first problem found.
std::string RuntimeFolderProblem(FolderTrust trust);

// The gid of group `kelt`, or -1 when there is no such group; as the group
// database said at most kGroupLookUpPeriod ago.
inline constexpr std::chrono::seconds kGroupLookUpPeriod{1};
long KeltGroupId();

}  // namespace platform
