#pragma once
// What the test peer answers, shared by the peer and the tests that check it.

#include <string_view>

#include "platform/windows/registered_messages.h"
#include "platform/windows/window_types.h"

namespace peer {

inline constexpr platform::UINT kAskSender = platform::WM_USER + 1;  // -> GetMessageSender()
inline constexpr platform::UINT kCallBack = platform::WM_USER + 2;   // sends WM_COPYDATA "pong" to wParam
inline constexpr platform::UINT kPosted = platform::WM_USER + 3;     // says "posted <count>"
inline constexpr platform::UINT kAskAnnouncement =
    platform::WM_USER + 4;  // -> lParam of the last announcement
inline constexpr const char* kAnnouncement = "KELT_SERVERAVAILABLE";

// The answer to WM_COPYDATA: dwData in the high half, the FNV-1a of the bytes below.
inline platform::LRESULT CopyDataAnswer(uint32_t dwData, std::string_view bytes)
{
    return static_cast<platform::LRESULT>((static_cast<uint64_t>(dwData) << 32) | platform::Fnv1a32(bytes));
}

}  // namespace peer
