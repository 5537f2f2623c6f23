/*
 * Turns frame headers and replies into fixed-size byte arrays and back, one integer at a time, so
 * neither struct padding nor the host's byte order reaches the wire. Encoders and decoders repeat
 * the same offsets, so a field moved in one must move in the other. Refusals come back as return
 * values.
 */
#include "platform/windows/window_wire.h"

#include "platform/win32_error.h"

namespace platform {
namespace {

template <std::size_t N>
void Put(std::array<std::byte, N>& out, std::size_t offset, uint64_t value, std::size_t width)
{
    // Lowest byte first: 0x004A at width 4 becomes 4A 00 00 00. Callers keep offset + width within
    // N.
    for (std::size_t i = 0; i < width; ++i) out[offset + i] = static_cast<std::byte>(value >> (8 * i));
}

template <std::size_t N>
uint64_t Get(const std::array<std::byte, N>& in, std::size_t offset, std::size_t width)
{
    uint64_t value = 0;
    // Widened before the shift, as a std::byte shifted by 8 or more loses all its bits.
    for (std::size_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(in[offset + i]) << (8 * i);
    return value;
}

}  // namespace

std::array<std::byte, kFrameHeaderSize> EncodeFrameHeader(const FrameHeader& header)
{
    std::array<std::byte, kFrameHeaderSize> out{};
    Put(out, 0, kWireMagic, 4);
    Put(out, 4, static_cast<uint32_t>(header.kind), 4);
    Put(out, 8, header.message, 4);
    Put(out, 12, header.sender, 4);
    Put(out, 16, header.wParam, 8);
    Put(out, 24, static_cast<uint64_t>(header.lParam), 8);
    Put(out, 32, header.dwData, 4);
    Put(out, 36, header.cbData, 4);
    return out;
}

uint32_t DecodeFrameHeader(const std::array<std::byte, kFrameHeaderSize>& bytes, FrameHeader& header)
{
    if (Get(bytes, 0, 4) != kWireMagic) return kErrorInvalidData;
    const auto kind = static_cast<uint32_t>(Get(bytes, 4, 4));
    if (kind != static_cast<uint32_t>(FrameKind::Sent) && kind != static_cast<uint32_t>(FrameKind::Posted))
        return kErrorInvalidData;
    header.kind = static_cast<FrameKind>(kind);
    header.message = static_cast<UINT>(Get(bytes, 8, 4));
    header.sender = static_cast<HWND>(Get(bytes, 12, 4));
    header.wParam = Get(bytes, 16, 8);
    header.lParam = static_cast<LPARAM>(Get(bytes, 24, 8));
    header.dwData = static_cast<uint32_t>(Get(bytes, 32, 4));
    header.cbData = static_cast<uint32_t>(Get(bytes, 36, 4));
    // The fields are already filled in here, so only the return value tells a refused header. Size
    // goes first: an oversized block on a message other than WM_COPYDATA yields 87, not 13.
    if (header.cbData > kMaxCopyDataBytes) return kErrorInvalidParameter;
    if (header.cbData != 0 && header.message != WM_COPYDATA) return kErrorInvalidData;
    return 0;
}

std::array<std::byte, kReplySize> EncodeReply(const Reply& reply)
{
    std::array<std::byte, kReplySize> out{};
    Put(out, 0, kWireMagic, 4);
    Put(out, 4, reply.status, 4);
    Put(out, 8, static_cast<uint64_t>(reply.result), 8);
    return out;
}

bool DecodeReply(const std::array<std::byte, kReplySize>& bytes, Reply& reply)
{
    if (Get(bytes, 0, 4) != kWireMagic) return false;
    reply.status = static_cast<uint32_t>(Get(bytes, 4, 4));
    // The cast restores the sign: eight FF bytes give -1.
    reply.result = static_cast<LRESULT>(Get(bytes, 8, 8));
    return true;
}

}  // namespace platform
