#pragma once
// cOrchestrator: the core of the API server. It owns the listener and the
// registered clients, turns incoming messages into registrations,
// unregistrations and queued requests, runs the thread that hands requests to the
// request handler and client events to the event handler, and routes every
// outgoing message to the right clients in the right form.
//
// Threads: the listener thread (OnReceiveData, OnDisconnect), the orchestrator
// thread (requests, events, the script check), the main thread (broadcasts,
// result chunks), the video-capture thread (video frames) and the request
// handlers. Locks, all re-entrant: the listener's session-map lock before the
// client-map lock, the client-map lock before a client's queue lock; the request
// and event queues have their own locks, taken alone.
//
// Every public operation catches what is raised inside it, logs it with its full
// name and returns its failure value (1 from OnReceiveData and OnDisconnect, a
// result code elsewhere).
//
// No thread waits here for a client's delivery thread, which may be sending to a
// client window: a disconnected client is retired (its thread asked to stop, its
// session taken from the listener) and the orchestrator thread frees it once its
// thread has ended. A client over its queue cap, or the largest queue when all
// queues together are over theirs, is freed at once and disconnected by the
// orchestrator thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "api/api_server_options.h"
#include "api/client.h"
#include "api/client_types.h"
#include "api/listener.h"
#include "api/messages/chunk.h"
#include "api/messages/client_request.h"
#include "api/messages/request_envelope.h"
#include "api/messages/wire_records.h"
#include "api/refusal_log.h"
#include "foundation/log/logging_level.h"
#include "foundation/stopwatch.h"
#include "foundation/thread.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "references/reference_event.h"

namespace Halvik::KeltService::APIServer {

class cOrchestrator : public cThread, public cListenerHandler {
public:
    using ListenerFactory = std::function<std::unique_ptr<cListenerBase>()>;

    // Set by the data collector while one of its scripts runs: position messages
    // then go only to internal and tool-box clients.
    static constexpr const char* kScriptRunningEventName = "Global\\KeltDataCollectorScriptRunningEvent";
    static constexpr uint32_t kScriptCheckPeriodMs = 500;
    // The cap of all client queues together, in bytes of memory.
    static constexpr std::size_t kDefaultMaxAllQueuedBytes = 1024u * 1024u * 1024u;
    // The requests (and the client events) queued for the orchestrator thread at
    // most: a thread that queues more waits for room, up to kQueueRoomWaitMs, so
    // that clients faster than the thread are slowed instead of growing the queue.
    static constexpr std::size_t kMaxQueuedItems = 1024;
    static constexpr uint32_t kQueueRoomWaitMs = 1000;

    // `options` and `serviceLogging` are the global service options; `clock` times
    // every rule; `makeListener` makes the listener at Initialise (by default the
    // window-message listener).
    cOrchestrator(const IApiServerOptions& options, const ILoggingLevel& serviceLogging,
                  platform::Clock& clock = platform::SystemClock(), ListenerFactory makeListener = {});
    ~cOrchestrator() override;

    // Creates and starts the listener and starts the orchestrator thread (waiting up
    // to 2000 ms until it runs). False when the thread does not run.
    bool Initialise();
    // Stops the listener, then every client, then deletes the sessions and the
    // listener, then stops the orchestrator thread. True.
    bool Terminate();

    // The caps of each client's queue and of all queues together (before Initialise).
    void SetQueueCaps(std::size_t perClient, std::size_t allClients)
    {
        m_MaxClientQueuedBytes = perClient;
        m_MaxAllQueuedBytes = allClients;
    }

    // Set by the service before the main thread starts.
    void SetRequestHandler(cClientRequestHandler* handler) { m_pRequestHandler = handler; }
    void SetEventHandler(cKeltEventHandler* handler) { m_pEventHandler = handler; }

    bool OnInitialize() override;
    uint32_t Run() override;

    // cListenerHandler: 0 handled, 1 on failure.
    int OnReceiveData(cListenerBase* listener, cSessionBase* session,
                      const sReceivedRequest& received) override;
    int OnDisconnect(cListenerBase* listener, cSessionBase* session) override;

    // Adapts the message (and its optional private companion) for one client and
    // queues it; its delivery waits at most `timeoutMs` for the client window. The
    // chunks may be rebuilt for the client. 0, or the failure of the first push that
    // failed.
    uint32_t SendMessageToClient(int32_t clientId, cChunk& data, cChunk* privData = nullptr,
                                 uint32_t timeoutMs = cClient::kSendTimeoutMs);
    // SendMessageToClient for every client in id order; failures are logged. 0.
    uint32_t SendMessageToAllClients(cChunk& data, cChunk* privData = nullptr,
                                     uint32_t timeoutMs = cClient::kSendTimeoutMs);
    // Chunk 1006 of the event to every client in its character set. A failure is
    // logged and the next client still gets the event; the first failure is
    // returned.
    uint32_t SendReferenceToAllClients(const sReferenceEvent& event);
    // Chunk 1004 answering `requestId` with `clientResult` and the payload.
    uint32_t SendResultChunk(int32_t clientId, int32_t requestId, int32_t clientResult,
                             std::span<const uint8_t> payload = {});
    // Chunk 1020 with the whole image file to every subscribed client (header value
    // 0); the file is read only when some client is subscribed. A failed client is
    // logged and the next one still gets the frame; the first failure is returned.
    uint32_t SendVideoFrameToAllClients(const std::string& imagePath);
    // Chunk 1020 with the image file and the header value `value` to one client.
    uint32_t SendVideoFrameToClient(const std::string& imagePath, int32_t clientId, int32_t value);
    uint32_t VideoFrameSuscribeOnOff(int32_t clientId, bool on);

    // Registered clients; with `excludeToolbox` only those whose type is not 3.
    int32_t GetNbConnectedClients(bool excludeToolbox);
    bool IsClientTypeConnected(int32_t type);
    // Whether some registered client needs the mover. 0 or a failure code.
    uint32_t IsMoverNeededByClients(bool& needed);
    // The type that the registration's token proves (0 when none). 0 or a failure
    // code when the client-type keys cannot be read.
    uint32_t GetClientType(const sClientRegistration& registration, eClientType& type);
    // "Unknown", "Internal", ... and "?" for a value that is no client type.
    static const char* GetClientTypeName(int32_t type);

    // The last result of the script check.
    bool IsScriptRunning() const { return m_bScriptRunning; }

private:
    using ClientMap = std::map<int32_t, std::unique_ptr<cClient>>;
    // A disconnected client whose thread may still run, with the session it sends through.
    struct sRetiredClient {
        std::unique_ptr<cSessionBase> session;
        std::unique_ptr<cClient> client;  // goes first
    };

    int RegisterClient(cListenerBase* listener, cSessionBase* session, const sReceivedRequest& request,
                       int32_t registeredId);
    void PushRequest(std::unique_ptr<sClientRequest> request);
    void PushEvent(const sClientEvent& event);
    // Waits while `queued` is at kMaxQueuedItems (see there); not on the
    // orchestrator thread, nor when it does not run.
    void WaitForQueueRoom(const std::function<std::size_t()>& queued);
    // How long the thread may sleep when nothing is queued.
    uint32_t NextWait();
    // Takes everything `queue` holds (under `lock`) and makes room for the threads
    // that wait to queue.
    template <typename Item>
    std::deque<Item> TakeQueued(std::mutex& lock, std::deque<Item>& queue);
    // Each hands every queued request (event) to its handler, in order.
    void DequeuedClientRequests();
    void DequeuedEvents();
    void CheckScriptRunningEvent();
    // Under the client-map lock.
    cClient* FindClient(int32_t clientId);
    cClient* FindClientOfSession(const cSessionBase* session);
    // Under the listener's session-map lock and the client-map lock: removes the
    // client, asks its thread to stop and keeps it until that thread has ended.
    void RetireClient(ClientMap::iterator client);
    // Under the client-map lock: frees the largest queue while all queues together
    // are over their cap, and marks the clients over their cap for disconnection.
    void CheckQueueCaps(cClient& pushedTo);
    // On the orchestrator thread: disconnects the clients over their cap, and frees
    // the retired clients whose thread has ended.
    void DisconnectClientsOverCap();
    void FreeEndedClients();
    // SendMessageToClient with the tick count its queue records for the message
    // (taken once for a message to every client).
    uint32_t SendMessageToClient(int32_t clientId, cChunk& data, cChunk* privData, uint32_t timeoutMs,
                                 uint32_t tick);
    // Logs "SendMessageToClient -> ..." for a failed send to one of all clients and
    // keeps the first failure in `first`.
    static void NoteFailure(uint32_t sent, uint32_t& first);

    const IApiServerOptions& m_Options;
    const ILoggingLevel& m_ServiceLogging;
    ListenerFactory m_MakeListener;
    platform::Event m_hRunning{platform::ResetMode::Manual};

    int32_t m_lNextClientId = 0;
    std::vector<std::unique_ptr<cListenerBase>> m_Listeners;

    // Set when a client's thread has ended: its retired client can be freed (declared
    // before the clients, whose threads set it).
    platform::Event m_hClientEnded{platform::ResetMode::Manual};
    std::recursive_mutex m_csClients;
    ClientMap m_Clients;
    std::vector<sRetiredClient> m_Retired;  // under m_csClients
    // The position adapted for one kind of client, under m_csClients: one block made
    // once, as the record (22 KB) is too large for the stack.
    std::unique_ptr<sPositionRecord> m_pAdaptedPosition = std::make_unique<sPositionRecord>();

    std::atomic<std::size_t> m_MaxClientQueuedBytes{cClient::kDefaultMaxQueuedBytes};
    std::atomic<std::size_t> m_MaxAllQueuedBytes{kDefaultMaxAllQueuedBytes};
    std::atomic<std::size_t> m_TotalQueuedBytes{0};
    std::mutex m_csOverCap;
    std::vector<int32_t> m_OverCap;  // clients to disconnect, under m_csOverCap

    std::mutex m_csRequests;
    std::deque<std::unique_ptr<sClientRequest>> m_Requests;
    platform::Event m_hRequestEvent{platform::ResetMode::Manual};

    std::mutex m_csEvents;
    std::deque<sClientEvent> m_Events;
    platform::Event m_hEventEvent{platform::ResetMode::Manual};
    // Set when the thread has taken the queued requests or events.
    platform::Event m_hQueueRoom{platform::ResetMode::Manual};

    std::atomic<cClientRequestHandler*> m_pRequestHandler{nullptr};
    std::atomic<cKeltEventHandler*> m_pEventHandler{nullptr};

    cStopwatch m_ScriptCheck;
    std::atomic<bool> m_bScriptRunning{false};

    // The lines of refused messages, folded per window and kind; flushed every pass.
    cRefusalLog m_Refusals;
};

}  // namespace Halvik::KeltService::APIServer
