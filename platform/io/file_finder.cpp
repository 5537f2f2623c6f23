/*
 * Lists a folder through a directory iterator and gives out the names that match a wildcard
 * pattern. FindFirst splits the search path, opens the folder and stores the iterator and the
 * UTF-16 pattern; FindNext steps past the entry given last. Both then leave the search to Advance,
 * which tests the current entry before moving on.
 */
#include "platform/io/file_finder.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/text.h"
#include "platform/win32_error.h"

namespace platform {
namespace {

char16_t FoldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool Matches(std::u16string_view name, std::u16string_view pattern)
{
    // Iterative matching: on a mismatch, let the last "*" swallow one more character.
    std::size_t n = 0, p = 0;
    std::size_t starPattern = std::u16string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == u'?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starPattern != std::u16string_view::npos) {
            // With "a*bc" and "abbc", the first try pairs b with index 1 and fails at index 2. The
            // star then takes index 1 as well, and "bc" matches from index 2.
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    // Stars left over match an empty run; any other pattern character left over means the name was
    // too short.
    return p == pattern.size();
}

std::u16string NormalisePattern(std::string_view pattern)
{
    // Taken literally, "*.*" would miss names without a dot, such as "README".
    if (pattern == "*.*") return u"*";
    return Utf8ToUtf16(pattern);
}

void SetErrorFromCode(const std::error_code& ec)
{
    // The failing path here is the folder, so a missing entry means 3 and not 2.
    if (ec.value() == ENOENT || ec.value() == ENOTDIR)
        SetLastError(kErrorPathNotFound);
    else
        SetLastErrorFromErrno(ec.value());
}

}  // namespace

bool MatchesWildcard(std::string_view name, std::string_view pattern)
{
    return Matches(Utf8ToUtf16(name), NormalisePattern(pattern));
}

bool FileFinder::FindFirst(const std::filesystem::path& searchPath, std::string& name)
{
    std::filesystem::path folder = searchPath.parent_path();
    // A bare pattern such as "*.xml" has no parent path and searches the current folder.
    if (folder.empty()) folder = ".";
    m_pattern = NormalisePattern(searchPath.filename().string());
    std::error_code ec;
    m_entries = std::filesystem::directory_iterator(folder, ec);
    if (ec) {
        SetErrorFromCode(ec);
        return false;
    }
    return Advance(name, true);
}

bool FileFinder::FindNext(std::string& name)
{
    // The end iterator is also the state before FindFirst and after a failed listing, so both
    // answer 18 here.
    if (m_entries == std::filesystem::directory_iterator()) {
        SetLastError(kErrorNoMoreFiles);
        return false;
    }
    std::error_code ec;
    m_entries.increment(ec);
    if (ec) {
        SetErrorFromCode(ec);
        m_entries = {};
        return false;
    }
    return Advance(name, false);
}

// Moves to the first matching entry at or after the current one.
bool FileFinder::Advance(std::string& name, bool first)
{
    std::error_code ec;
    for (; m_entries != std::filesystem::directory_iterator(); m_entries.increment(ec)) {
        if (ec) {
            SetErrorFromCode(ec);
            m_entries = {};
            return false;
        }
        std::string candidate = m_entries->path().filename().string();
        if (Matches(Utf8ToUtf16(candidate), m_pattern)) {
            name = std::move(candidate);
            return true;
        }
    }
    // A failed increment can leave the iterator at the end, which stops the loop before the check
    // inside it runs.
    if (ec) {
        SetErrorFromCode(ec);
        return false;
    }
    SetLastError(first ? kErrorFileNotFound : kErrorNoMoreFiles);
    return false;
}

}  // namespace platform
