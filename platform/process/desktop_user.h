#pragma once
// Programs started for the operator (the log viewer) run as the user who owns the
// desktop, never as the server's own user when that is another one (the server may
// run as the administrator in the operator's session). The desktop's user is the
// owner of the session's runtime folder (XDG_RUNTIME_DIR); else, when the server
// was started through sudo or pkexec, the user who started it; else the server's
// own user when that is not the administrator. The administrator with no such user
// starts nothing.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/desktop.h"

namespace platform {

// The owner of a folder; none when it cannot be read.
using FolderOwner = std::function<std::optional<uint32_t>(const std::filesystem::path& folder)>;

std::optional<uint32_t> FolderOwnerOf(const std::filesystem::path& folder);

// The desktop's user for a server running as `effectiveUid`; none when there is
// none the server may start programs for.
std::optional<uint32_t> DesktopUserId(const EnvironmentReader& environment, uint32_t effectiveUid,
                                      const FolderOwner& owner = FolderOwnerOf);

// Starts `program` (an absolute path) with `arguments` as user `uid`, with the
// user's groups, home folder and names, and no shell. The server's own user starts
// it as it is; another user needs the administrator's rights (5 without them). 0,
// or the Win32 error of the failed start (2 for a missing program, 1332 for an
// unknown user).
uint32_t LaunchProcessAsUser(const std::string& program, const std::vector<std::string>& arguments,
                             uint32_t uid);

// Opens `file` with the desktop's viewer ("/usr/bin/xdg-open") as the desktop's
// user; 5 when there is no desktop user.
uint32_t OpenFileAsDesktopUser(
    const std::filesystem::path& file,
    const EnvironmentReader& environment = [](const char* name) { return std::getenv(name); });

}  // namespace platform
