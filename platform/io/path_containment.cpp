#include "platform/io/path_containment.h"

#include <system_error>

namespace platform {

bool ResolveInsideFolder(const std::filesystem::path& root, const std::filesystem::path& candidate,
                         std::filesystem::path& resolved)
{
    std::error_code error;
    const std::filesystem::path canonicalRoot = std::filesystem::canonical(root, error);
    if (error || root.empty()) return false;
    const std::filesystem::path full = candidate.is_absolute() ? candidate : canonicalRoot / candidate;
    std::filesystem::path canonical = std::filesystem::canonical(full, error);
    if (error) return false;
    const std::filesystem::path relative = canonical.lexically_relative(canonicalRoot);
    if (relative.empty() || *relative.begin() == "..") return false;
    resolved = std::move(canonical);
    return true;
}

}  // namespace platform
