#pragma once
// The wide strings the arm library hands out: UTF-16 units after a 32-bit byte
// count, zero-terminated, the pointer pointing at the first unit. The receiver
// frees one with VeskFreeString. Header only, so that the library and its caller
// allocate and free with the same functions.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

using VeskString = char16_t*;

// A new string holding `text`, or null when memory runs out.
inline VeskString VeskAllocString(std::u16string_view text)
{
    const std::size_t bytes = text.size() * sizeof(char16_t);
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(char16_t)));
    if (block == nullptr) return nullptr;
    const auto count = static_cast<uint32_t>(bytes);
    std::memcpy(block, &count, sizeof count);
    auto* units = reinterpret_cast<char16_t*>(block + sizeof(uint32_t));
    if (bytes != 0) std::memcpy(units, text.data(), bytes);
    units[text.size()] = u'\0';
    return units;
}

// Units in `text` (0 for null).
inline std::size_t VeskStringLength(const char16_t* text)
{
    if (text == nullptr) return 0;
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(text) - sizeof(uint32_t), sizeof bytes);
    return bytes / sizeof(char16_t);
}

inline void VeskFreeString(VeskString text)
{
    if (text != nullptr) std::free(reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t));
}
