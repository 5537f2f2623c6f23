#pragma once
// The announcement of the server window (internal to the window-message listener),
// on a thread of its own: each time the window's broadcast timer asks for one, the
// registered message "KELT_SERVERAVAILABLE" (wParam 0, lParam the server window)
// goes to every listed window with SMTO_ABORTIFHUNG and 2000 ms each. A window that
// hangs delays only the announcement, never the listener window's own messages and
// timers (its liveness check above all). Asks that come while an announcement runs
// make one more announcement after it.

#include <cstdint>

#include "foundation/thread.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/windows/window_types.h"

namespace Halvik::KeltService::APIServer {

class cListenerWMAnnouncer : public cThread {
public:
    static constexpr uint32_t kBroadcastTimeoutMs = 2000;

    explicit cListenerWMAnnouncer(platform::Clock& clock);
    ~cListenerWMAnnouncer() override;

    // Starts announcing `window`. 0, or the error of the thread's creation.
    uint32_t Start(platform::HWND window);
    // Asks for an announcement; callable from any thread, at any time.
    void Announce() { m_hAnnounce.Set(); }

    uint32_t Run() override;

private:
    platform::HWND m_hWindow = platform::kNoWindow;
    platform::UINT m_uServerAvailableMessage = 0;
    platform::Event m_hAnnounce{platform::ResetMode::Auto};
};

}  // namespace Halvik::KeltService::APIServer
