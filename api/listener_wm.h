#pragma once
// The window-message listener: a hidden window "KELT_SERVICEMESSAGEWINDOW" on a
// thread of its own that receives the clients' WM_COPYDATA messages, has the
// server announced to every window once a second (the registered message
// "KELT_SERVERAVAILABLE" with the window's handle as lParam, sent by a thread of
// its own so that hung windows cannot hold the window up) and drops, once a
// second, at most one client whose window has disappeared.
//
// A message is taken only from the window it names: the client window handle in
// the envelope (offset 32) must be the sender that the window layer verified, so
// no process can register, send requests or unregister in another window's name.

#include <cstdint>
#include <memory>

#include "api/listener.h"
#include "api/listener_wm_announcer.h"
#include "api/refusal_log.h"
#include "foundation/thread.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/windows/window_types.h"

namespace Halvik::KeltService::APIServer {

class cListenerWMThread;

class cListenerWM : public cListenerBase {
public:
    // `clock` times the stop of the listener thread; the window's timers run on the
    // process's message clock.
    explicit cListenerWM(platform::Clock& clock = platform::SystemClock());
    ~cListenerWM() override;

    // Starts the listener thread and waits until its window exists (or could not be
    // made), then the announcing thread. Raises "m_pThread -> NULL" when there is
    // no thread.
    void Start(cListenerHandler* handler) override;
    // Ends the announcing thread, then the listener thread (WM_QUIT), each waited
    // for up to 10,000 ms. Sessions stay.
    void Stop() override;
    // WM_COPYDATA to the session's window with SendMessageTimeout (wParam 0,
    // dwData 0, SMTO_ABORTIFHUNG). 0, the Windows error, or 0x25145E00 when there
    // is none.
    uint32_t Send(cSessionBase* session, const void* data, uint32_t size, uint32_t timeoutMs) override;
    // The same message; a client window of this process reads the bytes in place.
    uint32_t SendShared(cSessionBase* session, std::shared_ptr<const uint8_t[]> data, uint32_t size,
                        uint32_t timeoutMs) override;
    // The same messages in one batch: a client window of another process that
    // serves several connections gets them all before it answers the first.
    platform::CopyDataBatchResult SendSharedBatch(
        cSessionBase* session, std::span<const platform::SharedCopyDataMessage> messages) override;
    const char* GetName() const override { return "WM"; }

    // The listener window, 0 while there is none.
    platform::HWND GetWindow() const;

    // The liveness check of the window's timer: drops the first session, in key
    // order, whose window no longer exists.
    void CheckSessionsAlive();
    // The broadcast timer's ask for an announcement (see cListenerWMAnnouncer).
    void Announce() { m_Announcer.Announce(); }
    // The lines of refused messages, folded per window; flushed by the liveness timer.
    cRefusalLog& Refusals() { return m_Refusals; }

protected:
    std::unique_ptr<cSessionBase> NewSession(uint32_t key) override;

private:
    platform::Clock& m_clock;
    cRefusalLog m_Refusals;
    cListenerWMAnnouncer m_Announcer;
    std::unique_ptr<cListenerWMThread> m_pThread;
};

}  // namespace Halvik::KeltService::APIServer
