/*
 * Checks cDES one 8-byte block at a time against known answers, in both directions. Process sets
 * up a fresh cipher for each block, while the last test reuses one object and one buffer on
 * purpose.
 */
#include "foundation/des.h"

#include <array>
#include <string>

#include <gmock/gmock.h>

namespace {

using Block = std::array<uint8_t, 8>;

// Characters 2*i and 2*i+1 give byte i, so "85E8..." starts with 0x85, 0xE8. The text must hold 16
// digits.
Block FromHex(const std::string& hex)
{
    Block block{};
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return block;
}

Block Process(const Block& key, eDESMode mode, const Block& input)
{
    cDES des;
    des.SetKey(key.data(), mode);
    Block output{};
    des.ProcessBlock(input.data(), output.data());
    return output;
}

struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Published DES answers, weak keys among them (the all-0x01 key of the NIST
// variable-plaintext test).
constexpr Vector kVectors[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"0101010101010101", "95F8A5E5DD31D900", "8000000000000000"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
};

TEST(DESTest, EnciphersAndDeciphersThePublishedVectors)
{
    for (const Vector& v : kVectors) {
        // The second and third vectors are each other's reverse, because enciphering twice with a
        // weak key gives back the plain text.
        EXPECT_EQ(Process(FromHex(v.key), DES_ENCRYPT, FromHex(v.plain)), FromHex(v.cipher)) << v.key;
        EXPECT_EQ(Process(FromHex(v.key), DES_DECRYPT, FromHex(v.cipher)), FromHex(v.plain)) << v.key;
    }
}

// The two keys differ only in the lowest bit of some bytes, such as 0x12 and 0x13, and DES does
// not use that bit.
TEST(DESTest, ParityBitsOfTheKeyAreIgnored)
{
    const Block plain = FromHex("0123456789ABCDEF");
    EXPECT_EQ(Process(FromHex("123456789ABCDEF0"), DES_ENCRYPT, plain),
              Process(FromHex("133457799BBCDFF1"), DES_ENCRYPT, plain));
}

TEST(DESTest, SameBufferInAndOutAndANewKeyReplacesTheSchedule)
{
    cDES des;
    const Block first = FromHex("133457799BBCDFF1");
    des.SetKey(first.data(), DES_ENCRYPT);
    Block block = FromHex("0123456789ABCDEF");
    // Input and output are the same memory, so ProcessBlock must have read the whole block before
    // it writes.
    des.ProcessBlock(block.data(), block.data());
    EXPECT_EQ(block, FromHex("85E813540F0AB405"));

    des.SetKey(first.data(), DES_DECRYPT);
    des.ProcessBlock(block.data(), block.data());
    EXPECT_EQ(block, FromHex("0123456789ABCDEF"));
}

}  // namespace
