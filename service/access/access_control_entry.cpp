/*
 * Packs a profile's password entry into a fixed byte record and converts that record to and from
 * enciphered hexadecimal text. Set and the getters work on the plain bytes; EncipherAccessEntry
 * and DecipherAccessEntry pass them through DES with a key looked up afresh on each call. A
 * missing or malformed key raises, whereas bad text is reported through eAccessEntryText.
 */
#include "service/access/access_control_entry.h"

#include <charconv>
#include <cstring>
#include <span>

#include "foundation/des.h"
#include "foundation/error_raising.h"
#include "platform/registry/key_file.h"
#include "platform/text.h"

namespace {

constexpr std::size_t kLevelOffset = 0;
constexpr std::size_t kFlagOffset = 4;
constexpr std::size_t kPasswordOffset = 6;
// With 20 characters this is 6 + 2 * 21 = 48 bytes, which leaves room for a terminator and makes
// six whole cipher blocks of 8.
static_assert(kPasswordOffset + 2 * (sAccessEntry::kMaxPasswordChars + 1) == sAccessEntry::kSize);

// Two hexadecimal digits (either case) per byte; false at the first other character.
bool ParseHex(std::string_view text, std::span<uint8_t> bytes)
{
    if (text.size() != 2 * bytes.size()) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char* first = text.data() + 2 * i;
        const auto [end, error] = std::from_chars(first, first + 2, bytes[i], 16);
        // For "4G", from_chars converts the 4 without an error and stops early, so only the end
        // check catches it.
        if (error != std::errc() || end != first + 2) return false;
    }
    return true;
}

cDES EntryCipher(eDESMode mode)
{
    const platform::KeyLookup key = platform::GetKey(kAccessControlEntryKey);
    if (!key.ok) RaiseError("Access control key -> %s", key.error);
    uint8_t bytes[8];
    if (!ParseHex(key.value, bytes))
        RaiseError("Access control key in keys.conf is not 16 hexadecimal digits");
    cDES cipher;
    cipher.SetKey(bytes, mode);
    return cipher;
}

std::span<std::byte> PasswordField(std::array<uint8_t, sAccessEntry::kSize>& bytes)
{
    return std::as_writable_bytes(std::span(bytes)).subspan(kPasswordOffset);
}

}  // namespace

int32_t sAccessEntry::Level() const
{
    uint32_t level = 0;
    // The lowest byte comes first whatever the machine's byte order: level 70 is stored as 46 00
    // 00 00 in hexadecimal.
    for (std::size_t i = 0; i < 4; ++i) level |= static_cast<uint32_t>(bytes[kLevelOffset + i]) << (8 * i);
    return static_cast<int32_t>(level);
}

bool sAccessEntry::IsPasswordRequired() const
{
    return bytes[kFlagOffset] != 0;
}

std::string sAccessEntry::Password() const
{
    return platform::ReadUtf16Field(std::as_bytes(std::span(bytes)).subspan(kPasswordOffset));
}

bool sAccessEntry::Set(int32_t level, bool passwordRequired, std::string_view password)
{
    // Works on a copy, so a password that doesn't fit leaves the entry unchanged.
    std::array<uint8_t, kSize> changed = bytes;
    if (!platform::WriteUtf16Field(password, PasswordField(changed))) return false;
    for (std::size_t i = 0; i < 4; ++i)
        changed[kLevelOffset + i] = static_cast<uint8_t>(static_cast<uint32_t>(level) >> (8 * i));
    changed[kFlagOffset] = passwordRequired ? 1 : 0;
    bytes = changed;
    return true;
}

std::string EncipherAccessEntry(const sAccessEntry& entry)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const cDES cipher = EntryCipher(DES_ENCRYPT);
    std::string text;
    text.reserve(sAccessEntry::kTextDigits);
    for (std::size_t block = 0; block < sAccessEntry::kSize; block += 8) {
        uint8_t enciphered[8];
        cipher.ProcessBlock(entry.bytes.data() + block, enciphered);
        for (const uint8_t byte : enciphered) {
            text += kDigits[byte >> 4];
            text += kDigits[byte & 0x0F];
        }
    }
    return text;
}

eAccessEntryText DecipherAccessEntry(std::string_view text, sAccessEntry& entry)
{
    // ParseHex refuses a wrong length too, but testing it here keeps BadLength apart from
    // InvalidDigit.
    if (text.size() != sAccessEntry::kTextDigits) return eAccessEntryText::BadLength;
    std::array<uint8_t, sAccessEntry::kSize> bytes{};
    if (!ParseHex(text, bytes)) return eAccessEntryText::InvalidDigit;
    const cDES cipher = EntryCipher(DES_DECRYPT);
    // Each block is deciphered in place and on its own. The entry is assigned only afterwards, so
    // rejected text or a key failure leaves it untouched.
    for (std::size_t block = 0; block < sAccessEntry::kSize; block += 8)
        cipher.ProcessBlock(bytes.data() + block, bytes.data() + block);
    entry.bytes = bytes;
    return eAccessEntryText::Read;
}
