#pragma once
// cRegistryKey: one open registry key with typed reads and writes of named values.
// Every value is a REG_DWORD or a REG_SZ text; numbers, lists and 64-bit values
// that do not fit a DWORD are stored as decimal text, parsed the same way in every
// locale. Each typed operation takes a mandatory flag:
//  - a mandatory value that cannot be read raises "Value '%s' not found !", one
//    that cannot be written "Can not save value '%s' not found !";
//  - an optional one only returns false (0 for the list reads) and leaves the
//    caller's variable unchanged.
// No operation logs by itself. A key that is not open fails every read and write.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

class cRegistryKey : public platform::RegKey {
public:
    // Longest text read, terminator included, in UTF-16 units: the longest text
    // field of the flat settings record (260 characters and a NUL). A longer text
    // counts as missing.
    static constexpr std::size_t kTextBufferChars = 261;
    // Longest joined text of the list writes; a longer list is not written.
    static constexpr std::size_t kMaxListChars = 512;

    bool ReadBool(std::string_view name, bool& value, bool mandatory);
    bool ReadDWord(std::string_view name, uint32_t& value, bool mandatory);
    bool ReadDWord(std::string_view name, int32_t& value, bool mandatory);
    // Accepted only below 0x10000, else "Value '%s' greater than 0xFFFF !" when mandatory.
    bool ReadUShort(std::string_view name, uint16_t& value, bool mandatory);
    // REG_SZ decimal number, point as separator; a text that is no number gives 0.
    bool ReadDouble(std::string_view name, double& value, bool mandatory);
    // REG_SZ signed decimal ("%ld", 32 bits); no number gives 0, a number beyond
    // the 32-bit range the nearest limit.
    bool ReadLongText(std::string_view name, int32_t& value, bool mandatory);
    // REG_SZ unsigned 64-bit decimal; a text that is no number keeps `value` and
    // the read still succeeds.
    bool ReadUInt64Text(std::string_view name, uint64_t& value, bool mandatory);
    bool ReadString(std::string_view name, std::u16string& value, bool mandatory);
    bool ReadCString(std::string_view name, std::string& value, bool mandatory);
    // REG_SZ split at ";" and "," (runs of separators count as one), at most
    // values.size() items; returns the number of items read.
    std::size_t ReadLongList(std::string_view name, std::span<int32_t> values, bool mandatory);
    std::size_t ReadByteList(std::string_view name, std::span<uint8_t> values, bool mandatory);
    std::size_t ReadCStringList(std::string_view name, std::span<std::string> values, bool mandatory);

    bool WriteBool(std::string_view name, bool value, bool mandatory);
    bool WriteDWord(std::string_view name, uint32_t value, bool mandatory);
    bool WriteUShort(std::string_view name, uint16_t value, bool mandatory);
    bool WriteDouble(std::string_view name, double value, bool mandatory);     // "%lf"
    bool WriteLongText(std::string_view name, int32_t value, bool mandatory);  // "%ld"
    bool WriteUInt64Text(std::string_view name, uint64_t value, bool mandatory);
    bool WriteString(std::string_view name, std::u16string_view value, bool mandatory);
    bool WriteCString(std::string_view name, std::string_view value, bool mandatory);
    // Joined by "," with no trailing separator; at most kMaxListChars characters.
    bool WriteLongList(std::string_view name, std::span<const int32_t> values, bool mandatory);
    bool WriteCStringList(std::string_view name, std::span<const std::string> values, bool mandatory);

private:
    bool QueryText(std::string_view name, std::string& text);
    bool QueryDWordValue(std::string_view name, uint32_t& value);
    bool Missing(std::string_view name, bool mandatory);
    bool Written(std::string_view name, uint32_t error, bool mandatory);
};
