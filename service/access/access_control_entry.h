#pragma once
// One access-control profile entry as the registry keeps it (the values "Entry%ld"
// of "Software\Halvik\Kelt\AccessControlV3"). The 48 bytes: int32 level at offset
// 0 (little-endian), the password-required flag at 4, 0 at 5, the password as
// zero-terminated UTF-16LE text from 6 (at most 20 characters), zeros after it.
// Stored enciphered with DES in ECB mode, 8 bytes at a time, under the key file's
// "AccessControlEntryKey", as 96 upper-case hexadecimal digits. Companion programs
// read the entries with the same key, so its value is the one the system has
// always used. A key that cannot be had raises an error text that never shows it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kAccessControlEntryKey = "AccessControlEntryKey";

struct sAccessEntry {
    static constexpr std::size_t kSize = 48;
    static constexpr std::size_t kTextDigits = 2 * kSize;
    static constexpr std::size_t kMaxPasswordChars = 20;

    std::array<uint8_t, kSize> bytes{};

    int32_t Level() const;
    bool IsPasswordRequired() const;
    std::string Password() const;
    // Sets the level, the flag and the password (UTF-8; empty for none). False,
    // with the entry unchanged, for a password longer than 20 UTF-16 units.
    bool Set(int32_t level, bool passwordRequired, std::string_view password);
};

// The entry as its registry text. Raises when the key cannot be had.
std::string EncipherAccessEntry(const sAccessEntry& entry);

enum class eAccessEntryText { Read, BadLength, InvalidDigit };
// Reads an entry text of exactly 96 hexadecimal digits (either case). `entry` is
// filled only when the result is Read. Raises when the key cannot be had.
eAccessEntryText DecipherAccessEntry(std::string_view text, sAccessEntry& entry);
