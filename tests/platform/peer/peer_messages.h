#pragma once
// What the test peer answers, shared by the peer and the tests that check it.
// Messages between processes are registered ones: a window takes no other message
// of another process but WM_COPYDATA.

#include <string_view>

#include "platform/windows/registered_messages.h"
#include "platform/windows/window_types.h"

namespace peer {

// -> GetMessageSender()
inline platform::UINT AskSender()
{
    return platform::RegisterWindowMessage("KELT_TEST_ASK_SENDER");
}
// Sends WM_COPYDATA "pong" to the window in wParam; -> its result.
inline platform::UINT CallBack()
{
    return platform::RegisterWindowMessage("KELT_TEST_CALL_BACK");
}
// Says "posted <count>".
inline platform::UINT Posted()
{
    return platform::RegisterWindowMessage("KELT_TEST_POSTED");
}
// -> lParam of the last announcement.
inline platform::UINT AskAnnouncement()
{
    return platform::RegisterWindowMessage("KELT_TEST_ASK_ANNOUNCEMENT");
}
// -> how many announcements came.
inline platform::UINT AskAnnouncementCount()
{
    return platform::RegisterWindowMessage("KELT_TEST_ASK_ANNOUNCEMENT_COUNT");
}
inline constexpr const char* kAnnouncement = "KELT_SERVERAVAILABLE";

// The answer to WM_COPYDATA: dwData in the high half, the FNV-1a of the bytes below.
inline platform::LRESULT CopyDataAnswer(uint32_t dwData, std::string_view bytes)
{
    return static_cast<platform::LRESULT>((static_cast<uint64_t>(dwData) << 32) | platform::Fnv1a32(bytes));
}

}  // namespace peer
