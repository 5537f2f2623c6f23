#pragma once
// The arm security identifier as the Arm settings store it: the 64-bit number
// enciphered with DES under the arm identity key, the 8-byte key that the key file
// holds as "ArmIdentityKey" (16 hexadecimal digits). The number is taken as one
// block of its little-endian bytes. A key that cannot be read or is not 16
// hexadecimal digits raises an error text that never shows the key.

#include <cstdint>
#include <string_view>

inline constexpr std::string_view kArmIdentityKey = "ArmIdentityKey";

uint64_t EncipherArmSecurityID(uint64_t id);
uint64_t DecipherArmSecurityID(uint64_t stored);
