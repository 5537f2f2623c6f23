/*
 * Turns a 64-bit number into its DES-enciphered form and back through one shared routine; the two
 * directions differ only in the mode. The key is looked up again on each call, and a missing or
 * malformed one raises out of either function.
 */
#include "foundation/arm_security_id.h"

#include <array>

#include "foundation/des.h"
#include "foundation/error_raising.h"
#include "platform/registry/key_file.h"

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::array<uint8_t, 8> ArmIdentityKeyBytes()
{
    platform::KeyLookup key = platform::GetKey(kArmIdentityKey);
    if (!key.ok) RaiseError("Arm identity key -> %s", key.error);
    std::array<uint8_t, 8> bytes{};
    bool valid = key.value.size() == 2 * bytes.size();
    for (std::size_t i = 0; valid && i < bytes.size(); ++i) {
        int high = HexDigit(key.value[2 * i]);
        int low = HexDigit(key.value[2 * i + 1]);
        valid = high >= 0 && low >= 0;
        // The digits "4f" give 4 * 16 + 15 = 79. A byte made from a bad digit is never returned,
        // since valid then ends the loop and the raise follows.
        bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    if (!valid) RaiseError("Arm identity key in keys.conf is not 16 hexadecimal digits");
    return bytes;
}

// The number as one block of its little-endian bytes, through DES and back.
uint64_t Process(uint64_t value, eDESMode mode)
{
    cDES cipher;
    cipher.SetKey(ArmIdentityKeyBytes().data(), mode);
    uint8_t block[8];
    // Shifting fixes the byte order on any host: 0x0102 gives 02 01 and six zero bytes.
    for (std::size_t i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>(value >> (8 * i));
    cipher.ProcessBlock(block, block);
    uint64_t result = 0;
    for (std::size_t i = 0; i < 8; ++i) result |= static_cast<uint64_t>(block[i]) << (8 * i);
    return result;
}

}  // namespace

uint64_t EncipherArmSecurityID(uint64_t id)
{
    return Process(id, DES_ENCRYPT);
}

uint64_t DecipherArmSecurityID(uint64_t stored)
{
    return Process(stored, DES_DECRYPT);
}
