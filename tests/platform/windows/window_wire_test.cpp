/*
 * Pins the byte layout of frame headers and replies by holding the encoders and decoders against
 * bytes written out by hand. One good header serves both directions, and damaged copies of it show
 * which status the decoder answers with. Comparing with literal bytes also catches a layout change
 * made alike in encoder and decoder, which a plain round trip would miss.
 */
#include "platform/windows/window_wire.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

#include "platform/win32_error.h"

namespace platform {
namespace {

// A list shorter than N leaves zeros at the end. It must not be longer, as the loop does not check
// the index against N.
template <std::size_t N>
std::array<std::byte, N> Bytes(std::initializer_list<int> values)
{
    std::array<std::byte, N> bytes{};
    std::size_t i = 0;
    for (const int value : values) bytes[i++] = static_cast<std::byte>(value);
    return bytes;
}

// A sent WM_COPYDATA from window 0x11223344, wParam 0x0102030405060708, lParam -2,
// dwData 0xA0B0C0D0, 5 bytes, as the contract lays it out.
const auto kFrameBytes = Bytes<kFrameHeaderSize>({
    0x4B, 0x57, 0x4D, 0x31,                          // magic 0x314D574B
    0x01, 0x00, 0x00, 0x00,                          // kind 1: sent
    0x4A, 0x00, 0x00, 0x00,                          // WM_COPYDATA
    0x44, 0x33, 0x22, 0x11,                          // sender
    0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // wParam
    0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // lParam
    0xD0, 0xC0, 0xB0, 0xA0,                          // dwData
    0x05, 0x00, 0x00, 0x00,                          // cbData
});

TEST(WindowWire, FrameHeaderHasTheContractLayout)
{
    FrameHeader header;
    header.kind = FrameKind::Sent;
    header.message = WM_COPYDATA;
    header.sender = 0x11223344;
    header.wParam = 0x0102030405060708;
    // A negative value shows that all eight bytes carry the sign: -2 is FE followed by seven FF
    // bytes.
    header.lParam = -2;
    header.dwData = 0xA0B0C0D0;
    header.cbData = 5;
    EXPECT_EQ(EncodeFrameHeader(header), kFrameBytes);

    FrameHeader decoded;
    ASSERT_EQ(DecodeFrameHeader(kFrameBytes, decoded), 0u);
    EXPECT_EQ(decoded.kind, FrameKind::Sent);
    EXPECT_EQ(decoded.message, WM_COPYDATA);
    EXPECT_EQ(decoded.sender, 0x11223344u);
    EXPECT_EQ(decoded.wParam, 0x0102030405060708u);
    EXPECT_EQ(decoded.lParam, -2);
    EXPECT_EQ(decoded.dwData, 0xA0B0C0D0u);
    EXPECT_EQ(decoded.cbData, 5u);
}

TEST(WindowWire, BadFrameHeadersAreRefusedWithTheirStatus)
{
    // Each case overwrites the four bytes from `offset` on and names the status expected for the
    // result, where 0 means accepted.
    struct Case {
        const char* what;
        std::size_t offset;
        std::array<int, 4> value;
        uint32_t status;
    };
    // The cases at offset 36 sit on both sides of the size limit: 0x04000000, which is 64 MiB,
    // passes and one byte more is refused.
    const Case cases[] = {
        {"wrong magic", 0, {0x4B, 0x57, 0x4D, 0x32}, kErrorInvalidData},
        {"kind 0", 4, {0, 0, 0, 0}, kErrorInvalidData},
        {"kind 3", 4, {3, 0, 0, 0}, kErrorInvalidData},
        {"posted is a kind", 4, {2, 0, 0, 0}, 0},
        {"bytes on another message", 8, {0x00, 0x04, 0, 0}, kErrorInvalidData},
        {"cbData at the limit", 36, {0x00, 0x00, 0x00, 0x04}, 0},
        {"cbData above the limit", 36, {0x01, 0x00, 0x00, 0x04}, kErrorInvalidParameter},
        {"cbData 4 GiB - 1", 36, {0xFF, 0xFF, 0xFF, 0xFF}, kErrorInvalidParameter},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so exactly one field differs from a valid header.
        auto bytes = kFrameBytes;
        for (std::size_t i = 0; i < 4; ++i) bytes[c.offset + i] = static_cast<std::byte>(c.value[i]);
        FrameHeader decoded;
        EXPECT_EQ(DecodeFrameHeader(bytes, decoded), c.status) << c.what;
    }
}

TEST(WindowWire, ReplyHasTheContractLayout)
{
    const auto bytes = Bytes<kReplySize>({0x4B, 0x57, 0x4D, 0x31, 0xB4, 0x05, 0x00, 0x00,    // status 1460
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // result -1
    EXPECT_EQ(EncodeReply(Reply{kErrorTimeout, -1}), bytes);
    Reply reply;
    ASSERT_TRUE(DecodeReply(bytes, reply));
    EXPECT_EQ(reply.status, kErrorTimeout);
    EXPECT_EQ(reply.result, -1);
    auto wrong = bytes;
    // Index 3 is the last byte of the magic, so a reply is refused even when its first three bytes
    // match.
    wrong[3] = std::byte{0};
    EXPECT_FALSE(DecodeReply(wrong, reply));
}

}  // namespace
}  // namespace platform
