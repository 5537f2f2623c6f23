/*
 * Looks up one value of an INI file by reading the whole file afresh on each call; nothing is
 * cached. The bytes are first turned into UTF-8, then scanned line by line until the key is found
 * in its section or that section ends. The default and a found value leave through the same cut to
 * `size`, except that a `size` of 0 gives an empty string at once.
 */
#include "platform/io/private_profile.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/format.h"
#include "platform/text.h"
#include "platform/win32_error.h"

namespace platform {
namespace {

std::string_view TrimSpace(std::string_view text)
{
    const char* const blanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The file as UTF-8, whatever its encoding.
std::string DecodeProfile(const std::string& bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string wide;
        wide.reserve((bytes.size() - 2) / 2);
        // The low byte comes first: 41 00 gives 0x0041. An odd byte left at the end is dropped,
        // since a unit needs both.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        return Utf16ToUtf8(wide);
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
    if (auto converted = AnsiToUtf8(bytes)) return *converted;
    return bytes;
}

std::string_view Unquote(std::string_view value)
{
    // The size check keeps a lone quote from counting as both ends of a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t size,
                                    const std::filesystem::path& file)
{
    // Without this return, `size` - 1 below would wrap round to a huge limit.
    if (size == 0) return {};
    std::string found(defaultValue);
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        SetLastErrorFromErrno(errno);
        return CutToUtf16Units(found, size - 1);
    }
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    const std::string text = DecodeProfile(bytes.str());

    bool inSection = false;
    bool sectionSeen = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = TrimSpace(std::string_view(text).substr(start, end - start));
        // A last line without a newline has `end` at the text's size, so `start` moves past it and
        // the loop ends.
        start = end + 1;
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            // Only the first section of a name is read.
            if (inSection) break;
            const std::size_t close = line.find(']');
            // A header that lacks its closing bracket still counts: "[Main" names the section
            // Main.
            const std::string_view name =
                TrimSpace(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
            inSection = !sectionSeen && EqualsNoCase(name, section);
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection) continue;
        const std::size_t equal = line.find('=');
        if (equal == std::string_view::npos) continue;
        if (EqualsNoCase(TrimSpace(line.substr(0, equal)), key)) {
            // Trimming comes before unquoting, so blanks inside the quotes survive. Only the first
            // "=" splits the line, so a value may hold more of them.
            found = Unquote(TrimSpace(line.substr(equal + 1)));
            break;
        }
    }
    return CutToUtf16Units(found, size - 1);
}

}  // namespace platform
