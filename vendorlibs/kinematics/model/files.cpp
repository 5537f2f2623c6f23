/*
 * Reads whole files up to a size limit and lists the files of a folder by wildcard. Both turn the
 * path into its native form first and report failure by a result code with a text. The listing
 * filters names through the wildcard matcher and sorts what is left, so its order does not depend
 * on the file system.
 */
#include "vendorlibs/kinematics/model/files.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "platform/folders.h"
#include "platform/format.h"

namespace kinematics::detail {

ResultCode ReadWholeFile(std::string_view path, std::size_t maxBytes, std::string& content,
                         std::string& error)
{
    const std::filesystem::path native = platform::ToNativePath(path);
    std::error_code ec;
    const auto size = std::filesystem::file_size(native, ec);
    if (ec) {
        error = platform::Format("cannot read '%s': %s", std::string(path), ec.message());
        return kFileAccess;
    }
    // The size is checked before the buffer is allocated, so the limit also bounds the memory
    // used.
    if (size > maxBytes) {
        error = platform::Format("'%s' is %llu bytes, more than %zu", std::string(path),
                                 static_cast<unsigned long long>(size), maxBytes);
        return kInvalidFormat;
    }
    std::ifstream file(native, std::ios::binary);
    content.assign(static_cast<std::size_t>(size), '\0');
    // A file that became shorter since its size was taken fails the read too, and content is then
    // cleared rather than left half filled.
    if (!file || !file.read(content.data(), static_cast<std::streamsize>(size))) {
        error = platform::Format("cannot read '%s'", std::string(path));
        content.clear();
        return kFileAccess;
    }
    return kOk;
}

bool MatchesPattern(std::string_view pattern, std::string_view name)
{
    // Iterative wildcard match with a single back-tracking point for the last "*".
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    const auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    while (n < name.size()) {
        // A "*" in the pattern must not be matched as a letter: pattern "*" against name "*a"
        // would otherwise use up the star on the first character and fail on the "a".
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], name[n])))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            // On a mismatch the last star takes one more character and matching resumes behind it.
            // For "*.txt" and "a.b.txt" the first dot matches, "b" does not, and the star grows
            // until it covers "a.b".
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

ResultCode ListMatchingFiles(std::string_view folder, std::string_view pattern,
                             std::vector<std::filesystem::path>& files, std::string& error)
{
    files.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(platform::ToNativePath(folder), ec);
    if (ec) {
        error = platform::Format("cannot list '%s': %s", std::string(folder), ec.message());
        return kNotFound;
    }
    for (const auto& entry : it) {
        // An entry whose type cannot be determined counts as no regular file and is left out
        // without an error.
        if (entry.is_regular_file(ec) && MatchesPattern(pattern, entry.path().filename().string()))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return kOk;
}

}  // namespace kinematics::detail
