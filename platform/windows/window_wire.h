#pragma once
// The byte layouts that windows of different processes exchange over their Unix
// stream sockets (docs/window-messages.md). All integers little-endian.
//   Frame (40 bytes + cbData): u32 magic, u32 kind, u32 message, u32 sender window,
//     u64 wParam, u64 lParam, u32 dwData, u32 cbData, then cbData copy-data bytes.
//   Reply (16 bytes): u32 magic, u32 status (0 or a Win32 error), i64 result.
// The readers check every field before a caller trusts the sizes.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/windows/window_types.h"

namespace platform {

inline constexpr uint32_t kWireMagic = 0x314D574B;
inline constexpr std::size_t kFrameHeaderSize = 40;
inline constexpr std::size_t kReplySize = 16;
// The largest copy-data block one message may carry; larger ones are refused
// with 87 by both ends.
inline constexpr uint32_t kMaxCopyDataBytes = 64u << 20;

enum class FrameKind : uint32_t { Sent = 1, Posted = 2 };

struct FrameHeader {
    FrameKind kind = FrameKind::Sent;
    UINT message = WM_NULL;
    HWND sender = kNoWindow;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    uint32_t dwData = 0;
    uint32_t cbData = 0;
};

struct Reply {
    uint32_t status = 0;
    LRESULT result = 0;
};

std::array<std::byte, kFrameHeaderSize> EncodeFrameHeader(const FrameHeader& header);
// 0 when the header is valid, else the status that refuses it: 13 for a wrong
// magic, an unknown kind or copy-data bytes on a message other than WM_COPYDATA;
// 87 for cbData above kMaxCopyDataBytes.
uint32_t DecodeFrameHeader(const std::array<std::byte, kFrameHeaderSize>& bytes, FrameHeader& header);

std::array<std::byte, kReplySize> EncodeReply(const Reply& reply);
// False for a wrong magic.
bool DecodeReply(const std::array<std::byte, kReplySize>& bytes, Reply& reply);

}  // namespace platform
