/*
 * Resolves a path part by part, replacing a part that does not exist as written with an entry of
 * the folder resolved so far. An exact match wins over one that differs in case, and a path that
 * exists as given is returned without listing anything.
 */
#include "platform/io/file_lookup.h"

#include <optional>
#include <string>
#include <system_error>

namespace platform {

namespace {

bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Bytes outside A to Z compare exactly, so accented letters in UTF-8 must agree in case.
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// The name of the first entry of `folder` (in name order) that is `name` without
// regard to case; none when the folder cannot be listed or nothing matches.
std::optional<std::string> MatchInFolder(const std::filesystem::path& folder, const std::string& name)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
    std::optional<std::string> found;
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::string entry = entries->path().filename().string();
        // Keeps the smallest name by byte value: of "Probe.1" and "PROBE.1" it keeps "PROBE.1",
        // because R sorts before r.
        if (EqualIgnoringCase(entry, name) && (!found || entry < *found)) found = std::move(entry);
    }
    return found;
}

}  // namespace

std::filesystem::path FindPathIgnoringCase(const std::filesystem::path& path)
{
    std::error_code error;
    // symlink_status does not follow a link, so a link whose target is missing counts as existing.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) return path;
    std::filesystem::path resolved = path.root_path();
    bool missing = false;
    for (const std::filesystem::path& part : path.relative_path()) {
        const std::string name = part.string();
        if (missing || name == "." || name == ".." ||
            std::filesystem::exists(std::filesystem::symlink_status(resolved / part, error))) {
            resolved /= part;
            continue;
        }
        const std::optional<std::string> match = MatchInFolder(resolved, name);
        // Once a part has no match, nothing below it can exist, so the remaining parts are
        // appended without a lookup.
        missing = !match;
        resolved /= match ? std::filesystem::path(*match) : part;
    }
    return resolved;
}

}  // namespace platform
