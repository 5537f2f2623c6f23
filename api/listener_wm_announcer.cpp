/*
 * Broadcasts the server window's handle from a thread of its own. Announce sets an auto-reset
 * event, Run wakes on it, sends one broadcast and waits again, so several asks during one
 * broadcast merge into a single further round.
 */
#include "api/listener_wm_announcer.h"

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "platform/win32_error.h"
#include "platform/windows/registered_messages.h"
#include "platform/windows/windows.h"

namespace Halvik::KeltService::APIServer {

cListenerWMAnnouncer::cListenerWMAnnouncer(platform::Clock& clock)
    : cThread("cListenerWMAnnouncer", clock),
      m_uServerAvailableMessage(platform::RegisterWindowMessage("KELT_SERVERAVAILABLE"))
{
}

cListenerWMAnnouncer::~cListenerWMAnnouncer()
{
    // Run uses this object's members.
    Stop(platform::kInfinite, true);
}

uint32_t cListenerWMAnnouncer::Start(platform::HWND window)
{
    // Stored before the thread exists, because Run reads it without a lock.
    m_hWindow = window;
    return Create();
}

uint32_t cListenerWMAnnouncer::Run()
{
    static constexpr const char* kMethod = "Halvik::KeltService::APIServer::cListenerWMAnnouncer::Run";
    for (;;) {
        platform::Event* events[] = {&m_hStopEvent, &m_hAnnounce};
        // The result is an index into events: 1 is an ask to announce, and anything else, the stop
        // event at 0 included, ends the thread.
        if (m_clock.WaitAny(events, platform::kInfinite) != 1) return 0;
        bool done = false;
        KELT_GUARDED(kMethod, done, [&] {
            platform::LRESULT result = 0;
            // A failed broadcast is only logged; the loop goes on to the next ask.
            if (!platform::SendMessageTimeout(platform::HWND_BROADCAST, m_uServerAvailableMessage, 0,
                                              static_cast<platform::LPARAM>(m_hWindow),
                                              platform::SMTO_ABORTIFHUNG, kBroadcastTimeoutMs, &result))
                LogError("SendMessageTimeout(%lu) -> %lu", static_cast<unsigned long>(kBroadcastTimeoutMs),
                         static_cast<unsigned long>(platform::GetLastError()));
            return true;
        });
    }
}

}  // namespace Halvik::KeltService::APIServer
