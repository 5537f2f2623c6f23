#pragma once
// Whether a folder may hold programs the server starts on the operator's behalf:
// a real folder (no symbolic link), owned by the administrator (root) or by the
// server's own user, that neither its group nor others may write.

#include <filesystem>

namespace platform {

bool IsAdministratorFolder(const std::filesystem::path& folder);

}  // namespace platform
