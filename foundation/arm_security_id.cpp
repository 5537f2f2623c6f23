#include "foundation/arm_security_id.h"

#include <nettle/des.h>

#include <array>

#include "foundation/error_raising.h"

namespace {

platform::KeyRegistration s_ArmIdentityKey(kArmIdentityKey);

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

des_ctx ArmIdentityCipher()
{
    platform::KeyLookup key = platform::GetKey(kArmIdentityKey);
    if (!key.ok) RaiseError("Arm identity key -> %s", key.error);
    std::array<uint8_t, DES_KEY_SIZE> bytes{};
    bool valid = key.value.size() == 2 * bytes.size();
    for (std::size_t i = 0; valid && i < bytes.size(); ++i) {
        int high = HexDigit(key.value[2 * i]);
        int low = HexDigit(key.value[2 * i + 1]);
        valid = high >= 0 && low >= 0;
        bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    if (!valid) RaiseError("Arm identity key in keys.conf is not 16 hexadecimal digits");
    des_ctx cipher{};
    des_set_key(&cipher, bytes.data());  // parity bits are ignored; weak keys still work
    return cipher;
}

std::array<uint8_t, DES_BLOCK_SIZE> Block(uint64_t value)
{
    std::array<uint8_t, DES_BLOCK_SIZE> block{};
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(value >> (8 * i));
    return block;
}

uint64_t Number(const std::array<uint8_t, DES_BLOCK_SIZE>& block)
{
    uint64_t value = 0;
    for (std::size_t i = 0; i < block.size(); ++i) value |= static_cast<uint64_t>(block[i]) << (8 * i);
    return value;
}

}  // namespace

uint64_t EncipherArmSecurityID(uint64_t id)
{
    des_ctx cipher = ArmIdentityCipher();
    auto block = Block(id);
    des_encrypt(&cipher, block.size(), block.data(), block.data());
    return Number(block);
}

uint64_t DecipherArmSecurityID(uint64_t stored)
{
    des_ctx cipher = ArmIdentityCipher();
    auto block = Block(stored);
    des_decrypt(&cipher, block.size(), block.data(), block.data());
    return Number(block);
}
