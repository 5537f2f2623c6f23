#pragma once
// cDES: single-key DES (FIPS 46-3) on one 8-byte block at a time (electronic code
// book use; callers split longer data into blocks themselves). Blocks and keys are
// byte strings in the standard's bit order (the first byte holds the most
// significant bits); the parity bit of each key byte is ignored. Weak keys are
// accepted as the standard defines them.
// The key schedule starts cleared.
// Calling order: SetKey, then any number of ProcessBlock (which may run on several
// threads at once, but not alongside SetKey).

#include <array>
#include <cstdint>

enum eDESMode : int {
    DES_ENCRYPT = 0,
    DES_DECRYPT = 1,
};

class cDES {
public:
    // Builds the 16 round keys from the 8-byte key, for enciphering or deciphering.
    // A new key replaces the schedule.
    void SetKey(const uint8_t key[8], eDESMode mode);
    // Enciphers or deciphers one 8-byte block; `input` and `output` may be the
    // same buffer but may not overlap partially.
    void ProcessBlock(const uint8_t input[8], uint8_t output[8]) const;

private:
    std::array<uint32_t, 32> m_schedule{};  // 16 rounds of two 32-bit words
    eDESMode m_mode = DES_ENCRYPT;
};
