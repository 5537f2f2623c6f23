/*
 * Both public functions run one check and differ only in the canonicalising function they hand it:
 * the first fails on a missing path, the second accepts a tail that does not exist yet. The check
 * makes the root canonical, joins a relative candidate to it, makes the result canonical and
 * compares the two as text. `resolved` is written only on success.
 */
#include "platform/io/path_containment.h"

#include <system_error>

namespace platform {

namespace {

// True with `resolved` set when `candidate`, made canonical by `canonical`, lies
// inside `root`.
template <class Canonical>
bool ResolveWith(Canonical canonical, const std::filesystem::path& root,
                 const std::filesystem::path& candidate, std::filesystem::path& resolved)
{
    std::error_code error;
    const std::filesystem::path canonicalRoot = std::filesystem::canonical(root, error);
    if (error || root.empty()) return false;
    const std::filesystem::path full = candidate.is_absolute() ? candidate : canonicalRoot / candidate;
    std::filesystem::path made = canonical(full, error);
    if (error) return false;
    const std::filesystem::path relative = made.lexically_relative(canonicalRoot);
    // Whole path elements are compared, so a shared text prefix is not enough. With root
    // /srv/data, /srv/data/a gives "a" and passes, the root itself gives "." and passes, and
    // /srv/database gives "../database" and is refused.
    if (relative.empty() || *relative.begin() == "..") return false;
    resolved = std::move(made);
    return true;
}

}  // namespace

bool ResolveInsideFolder(const std::filesystem::path& root, const std::filesystem::path& candidate,
                         std::filesystem::path& resolved)
{
    return ResolveWith(
        [](const std::filesystem::path& p, std::error_code& e) { return std::filesystem::canonical(p, e); },
        root, candidate, resolved);
}

bool ResolveMaybeMissingInsideFolder(const std::filesystem::path& root,
                                     const std::filesystem::path& candidate, std::filesystem::path& resolved)
{
    return ResolveWith([](const std::filesystem::path& p,
                          std::error_code& e) { return std::filesystem::weakly_canonical(p, e); },
                       root, candidate, resolved);
}

}  // namespace platform
