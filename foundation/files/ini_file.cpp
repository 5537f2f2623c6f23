/*
 * Fetches INI values as text through the private Read and converts them to numbers where asked.
 * Read alone decides between raising and returning an empty text, so the typed readers just test
 * for emptiness. Nothing is cached: each call asks the profile function again.
 */
#include "foundation/files/ini_file.h"

#include "foundation/error_raising.h"
#include "foundation/text/number_text.h"
#include "platform/folders.h"
#include "platform/io/private_profile.h"

namespace {

constexpr std::size_t kNumberBufferSize = 32;
constexpr std::size_t kTextBufferSize = 255;

}  // namespace

std::string cIniFile::Read(std::string_view section, std::string_view key, std::size_t size,
                           bool mandatory) const
{
    // With "" as the default, a missing key and an empty value look the same from here on.
    std::string value =
        platform::GetPrivateProfileString(section, key, "", size, platform::ToNativePath(m_sPath));
    if (value.empty() && mandatory) RaiseError("Value '%s-%s' not found !", section, key);
    return value;
}

bool cIniFile::ReadLong(std::string_view section, std::string_view key, int32_t& value, bool mandatory) const
{
    const std::string text = Read(section, key, kNumberBufferSize, mandatory);
    // `value` is left as it was, so a default set by the caller survives; ReadString empties its
    // `value` instead.
    if (text.empty()) return false;
    // The leading :: is needed to reach the free function, because the member of the same name
    // hides it.
    value = ::ReadLong(text);
    return true;
}

std::size_t cIniFile::ReadLongList(std::string_view section, std::string_view key, std::span<int32_t> values,
                                   bool mandatory) const
{
    const std::string text = Read(section, key, kTextBufferSize, mandatory);
    std::size_t count = 0;
    std::size_t start = 0;
    while (count < values.size()) {
        start = text.find_first_not_of(";,", start);
        if (start == std::string::npos) break;
        std::size_t end = text.find_first_of(";,", start);
        if (end == std::string::npos) end = text.size();
        values[count++] = ::ReadLong(std::string_view(text).substr(start, end - start));
        // `start` stays on the separator, which the next round skips together with its neighbours:
        // "1;;2,3" gives 1, 2, 3.
        start = end;
    }
    return count;
}

bool cIniFile::ReadString(std::string_view section, std::string_view key, std::string& value,
                          bool mandatory) const
{
    value = Read(section, key, kTextBufferSize, mandatory);
    return !value.empty();
}
