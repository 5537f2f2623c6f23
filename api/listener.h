#pragma once
// The endpoint through which clients reach the server. A listener keys each client
// by its window handle (the session key), keeps one session object per key, hands
// every incoming message to its handler (the orchestrator) and sends the server's
// messages to a client.
//
// Locks: the session-map lock is re-entrant and is always taken before the
// orchestrator's client-map lock. A disconnected client's session is taken out of
// the map (TakeSession) and deleted once the client's thread has ended; the rest
// go once the listener has stopped (DeleteSessions).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>

#include "api/messages/request_envelope.h"
#include "platform/windows/windows.h"

namespace Halvik::KeltService::APIServer {

// One client as a listener knows it.
class cSessionBase {
public:
    virtual ~cSessionBase() = default;
    virtual bool IsSame(uint32_t key) const = 0;
    virtual void SetHandle(uint32_t key) = 0;
    virtual uint32_t GetHandle() const = 0;
};

// A client reached through window messages: its window handle.
class cSessionWM : public cSessionBase {
public:
    explicit cSessionWM(uint32_t hwnd) : m_hWnd(hwnd) {}
    bool IsSame(uint32_t key) const override { return m_hWnd == key; }
    void SetHandle(uint32_t key) override { m_hWnd = key; }
    uint32_t GetHandle() const override { return m_hWnd; }

private:
    uint32_t m_hWnd;
};

class cListenerBase;

// What a listener calls for each message and for each client that disappeared.
class cListenerHandler {
public:
    virtual ~cListenerHandler() = default;
    // A message the listener has read (its size and data checked there). 0:
    // handled; any other value: refused.
    virtual int OnReceiveData(cListenerBase* listener, cSessionBase* session,
                              const sReceivedRequest& request) = 0;
    // 0 when the session's client was removed.
    virtual int OnDisconnect(cListenerBase* listener, cSessionBase* session) = 0;
};

class cListenerBase {
public:
    virtual ~cListenerBase() = default;

    virtual void Start(cListenerHandler* handler) = 0;
    // Stops receiving. Sessions stay until DeleteSessions, so that client threads
    // that still send through them can be stopped first.
    virtual void Stop() = 0;
    // Sends `size` bytes to the session's client and waits at most `timeoutMs`.
    // Returns 0 or the failure code. Callable from any thread.
    virtual uint32_t Send(cSessionBase* session, const void* data, uint32_t size, uint32_t timeoutMs) = 0;
    // Send of bytes the caller shares: a listener that can hand them on without a
    // copy keeps them alive for as long as its receiver needs them.
    virtual uint32_t SendShared(cSessionBase* session, std::shared_ptr<const uint8_t[]> data, uint32_t size,
                                uint32_t timeoutMs)
    {
        return Send(session, data.get(), size, timeoutMs);
    }
    // Sends the messages in order, each as SendShared with its own time-out, and
    // stops at the first failure; what became of each is in the result
    // (platform::CopyDataBatchResult). A listener that can hand a batch on at once
    // saves its receiver a wake-up per message; this one sends them one by one.
    virtual platform::CopyDataBatchResult SendSharedBatch(
        cSessionBase* session, std::span<const platform::SharedCopyDataMessage> messages);
    // The listener's kind, as the client descriptions show it.
    virtual const char* GetName() const = 0;
    // Deletes every session under the session-map lock.
    virtual void DeleteSessions();

    // The session of `key`, created when there is none.
    cSessionBase* FindOrCreateSession(uint32_t key);
    // Removes the session from the map and hands it over (null when it is not
    // there), so that it outlives a client thread that may still send through it.
    std::unique_ptr<cSessionBase> TakeSession(cSessionBase* session);
    std::size_t GetSessionCount();

    // The session-map lock, for callers that walk or change the map.
    std::recursive_mutex& SessionLock() { return m_csSessions; }

protected:
    // Makes the session object of this listener's kind.
    virtual std::unique_ptr<cSessionBase> NewSession(uint32_t key) = 0;

    cListenerHandler* m_pHandler = nullptr;
    std::recursive_mutex m_csSessions;
    std::map<uint32_t, std::unique_ptr<cSessionBase>> m_Sessions;
};

}  // namespace Halvik::KeltService::APIServer
