/*
 * Converts single registry values to typed C++ values and back. Reads go through QueryDWordValue
 * or QueryText, which accept a value only when its type and size fit; writes end in SetDWORDValue
 * or SetStringValue. Missing and Written then decide between raising and returning false, with the
 * range check of ReadUShort as the one extra case. Query results stay in locals until they are
 * accepted, which keeps the caller's variable intact on a failure.
 */
#include "foundation/registry_key.h"

#include "foundation/error_raising.h"
#include "foundation/text/decimal_text.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/win32_error.h"

namespace {

// The comma goes before every item but the first, so no items give an empty text and "1", "2" give
// "1,2". Items are not escaped: the single item "a,b" gives the same text as the two items "a" and
// "b".
std::string JoinList(std::span<const std::string> items)
{
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) joined.push_back(',');
        joined += items[i];
    }
    return joined;
}

}  // namespace

// Returns false whenever it returns, so a reader can end with its result; in the list reads that
// false converts to a count of 0.
bool cRegistryKey::Missing(std::string_view name, bool mandatory)
{
    if (mandatory) RaiseError("Value '%s' not found !", name);
    return false;
}

bool cRegistryKey::Written(std::string_view name, uint32_t error, bool mandatory)
{
    if (error == 0) return true;
    if (mandatory) RaiseError("Can not save value '%s' not found !", name);
    return false;
}

// A text counts as present only as a REG_SZ or REG_EXPAND_SZ (returned as stored)
// of an even number of bytes ending in a NUL that fits the text buffer.
bool cRegistryKey::QueryText(std::string_view name, std::string& text)
{
    char16_t buffer[kTextBufferChars];
    // The size is in bytes, 522 for 261 units, and the query replaces it with the size of the
    // stored data.
    uint32_t size = sizeof buffer;
    uint32_t type = 0;
    if (QueryValue(name, &type, buffer, &size) != 0) return false;
    if (type != platform::REG_SZ && type != platform::REG_EXPAND_SZ) return false;
    // The order matters: a size of 0 would make the index wrap around, so it is refused before the
    // buffer is looked at. For "AB" the size is 6, the NUL is buffer[2] and two units remain.
    if (size < 2 || size % 2 != 0 || buffer[size / 2 - 1] != u'\0') return false;
    std::u16string_view units(buffer, size / 2 - 1);
    // Cuts at the first NUL inside the data; without one, find gives npos and substr keeps
    // everything.
    text = platform::Utf16ToUtf8(units.substr(0, units.find(u'\0')));
    return true;
}

bool cRegistryKey::QueryDWordValue(std::string_view name, uint32_t& value)
{
    uint32_t type = 0;
    uint32_t size = sizeof value;
    uint32_t data = 0;
    // A value of four bytes but another type is refused as well, and the caller sees it as
    // missing.
    if (QueryValue(name, &type, &data, &size) != 0 || type != platform::REG_DWORD || size != sizeof data)
        return false;
    value = data;
    return true;
}

bool cRegistryKey::ReadBool(std::string_view name, bool& value, bool mandatory)
{
    uint32_t data = 0;
    if (!QueryDWordValue(name, data)) return Missing(name, mandatory);
    value = data != 0;
    return true;
}

bool cRegistryKey::ReadDWord(std::string_view name, uint32_t& value, bool mandatory)
{
    // The caller's variable can be passed directly because QueryDWordValue assigns it only on
    // success.
    if (!QueryDWordValue(name, value)) return Missing(name, mandatory);
    return true;
}

bool cRegistryKey::ReadDWord(std::string_view name, int32_t& value, bool mandatory)
{
    uint32_t data = 0;
    if (!QueryDWordValue(name, data)) return Missing(name, mandatory);
    // Reinterprets the 32 bits as signed: 0xFFFFFFFF reads as -1.
    value = static_cast<int32_t>(data);
    return true;
}

bool cRegistryKey::ReadUShort(std::string_view name, uint16_t& value, bool mandatory)
{
    uint32_t data = 0;
    if (!QueryDWordValue(name, data)) return Missing(name, mandatory);
    // Without this check the cast would drop the high bits and turn 70000 into 4464.
    if (data > 0xFFFF) {
        if (mandatory) RaiseError("Value '%s' greater than 0xFFFF !", name);
        return false;
    }
    value = static_cast<uint16_t>(data);
    return true;
}

bool cRegistryKey::ReadDouble(std::string_view name, double& value, bool mandatory)
{
    std::string text;
    if (!QueryText(name, text)) return Missing(name, mandatory);
    // Success means that a text was present, not that it was a number.
    value = DecimalTextToDouble(text);
    return true;
}

bool cRegistryKey::ReadLongText(std::string_view name, int32_t& value, bool mandatory)
{
    std::string text;
    if (!QueryText(name, text)) return Missing(name, mandatory);
    value = DecimalTextToLong(text);
    return true;
}

bool cRegistryKey::ReadUInt64Text(std::string_view name, uint64_t& value, bool mandatory)
{
    std::string text;
    if (!QueryText(name, text)) return Missing(name, mandatory);
    // The parser gets the caller's variable itself, which is how a text that is no number can
    // leave the old value standing.
    DecimalTextToUInt64(text, value);
    return true;
}

bool cRegistryKey::ReadString(std::string_view name, std::u16string& value, bool mandatory)
{
    std::string text;
    if (!QueryText(name, text)) return Missing(name, mandatory);
    value = platform::Utf8ToUtf16(text);
    return true;
}

bool cRegistryKey::ReadCString(std::string_view name, std::string& value, bool mandatory)
{
    std::string text;
    if (!QueryText(name, text)) return Missing(name, mandatory);
    value = std::move(text);
    return true;
}

// The split is capped at values.size(), so the index stays inside the span. "5;6,7" read into four
// elements sets the first three, returns 3 and leaves the fourth as it was.
std::size_t cRegistryKey::ReadLongList(std::string_view name, std::span<int32_t> values, bool mandatory)
{
    std::string text;
    if (!QueryText(name, text)) return Missing(name, mandatory);
    std::vector<std::string> items = SplitListText(text, values.size());
    for (std::size_t i = 0; i < items.size(); ++i) values[i] = DecimalTextToLong(items[i]);
    return items.size();
}

std::size_t cRegistryKey::ReadByteList(std::string_view name, std::span<uint8_t> values, bool mandatory)
{
    std::string text;
    if (!QueryText(name, text)) return Missing(name, mandatory);
    std::vector<std::string> items = SplitListText(text, values.size());
    // Only the low eight bits are kept, so 255 stays 255 and -1 also becomes 255.
    for (std::size_t i = 0; i < items.size(); ++i)
        values[i] = static_cast<uint8_t>(DecimalTextToLong(items[i]));
    return items.size();
}

std::size_t cRegistryKey::ReadCStringList(std::string_view name, std::span<std::string> values,
                                          bool mandatory)
{
    std::string text;
    if (!QueryText(name, text)) return Missing(name, mandatory);
    std::vector<std::string> items = SplitListText(text, values.size());
    for (std::size_t i = 0; i < items.size(); ++i) values[i] = std::move(items[i]);
    return items.size();
}

bool cRegistryKey::WriteBool(std::string_view name, bool value, bool mandatory)
{
    return Written(name, SetDWORDValue(name, value ? 1 : 0), mandatory);
}

bool cRegistryKey::WriteDWord(std::string_view name, uint32_t value, bool mandatory)
{
    return Written(name, SetDWORDValue(name, value), mandatory);
}

bool cRegistryKey::WriteUShort(std::string_view name, uint16_t value, bool mandatory)
{
    return Written(name, SetDWORDValue(name, value), mandatory);
}

bool cRegistryKey::WriteDouble(std::string_view name, double value, bool mandatory)
{
    // "%lf" keeps six decimals: 0.1234567 is stored as 0.123457.
    return WriteCString(name, platform::Format("%lf", value), mandatory);
}

bool cRegistryKey::WriteLongText(std::string_view name, int32_t value, bool mandatory)
{
    return WriteCString(name, platform::Format("%ld", value), mandatory);
}

bool cRegistryKey::WriteUInt64Text(std::string_view name, uint64_t value, bool mandatory)
{
    return WriteCString(name, std::to_string(value), mandatory);
}

bool cRegistryKey::WriteString(std::string_view name, std::u16string_view value, bool mandatory)
{
    return WriteCString(name, platform::Utf16ToUtf8(value), mandatory);
}

// The other text and list writers end here, so a failed write is judged by Written once.
bool cRegistryKey::WriteCString(std::string_view name, std::string_view value, bool mandatory)
{
    return Written(name, SetStringValue(name, value), mandatory);
}

bool cRegistryKey::WriteLongList(std::string_view name, std::span<const int32_t> values, bool mandatory)
{
    std::vector<std::string> items;
    for (int32_t value : values) items.push_back(platform::Format("%ld", value));
    return WriteCStringList(name, items, mandatory);
}

bool cRegistryKey::WriteCStringList(std::string_view name, std::span<const std::string> values,
                                    bool mandatory)
{
    std::string joined = JoinList(values);
    // The limit counts UTF-16 units, not UTF-8 bytes, and is tested before anything is written, so
    // a list that is too long leaves the stored value alone.
    if (platform::Utf8ToUtf16(joined).size() > kMaxListChars)
        return Written(name, platform::kErrorInvalidParameter, mandatory);
    return WriteCString(name, joined, mandatory);
}
