// The orchestrator's life cycle, its thread, its queues and the registration and
// unregistration of clients.
#include "api/orchestrator.h"

#include <algorithm>

#include "api/client_type_token.h"
#include "api/listener_wm.h"
#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/result_codes.h"
#include "platform/named/named_objects.h"
#include "platform/process/process_info.h"

namespace Halvik::KeltService::APIServer {
namespace {

// Receives messages on the listener's thread, turns them into clients, queued requests and queued
// events, and works the queues off on a thread of its own. OnReceiveData registers or retires
// clients directly under the client-map lock; other requests, like connect and disconnect events,
// go through two queues that Run empties on every pass. A client leaves in two steps: RetireClient
// takes it out of the map and asks its thread to stop, and FreeEndedClients destroys it once that
// thread has ended. Where the session-map lock and the client-map lock are both needed, the
// session-map lock comes first or is only tried.
constexpr const char* kRun = "Halvik::KeltService::APIServer::cOrchestrator::Run";
constexpr uint32_t kThreadStartTimeoutMs = 2000;
constexpr uint32_t kClientStopTimeoutMs = 200;
constexpr uint32_t kOrchestratorStopTimeoutMs = 2000;

}  // namespace

cOrchestrator::cOrchestrator(const IApiServerOptions& options, const ILoggingLevel& serviceLogging,
                             platform::Clock& clock, ListenerFactory makeListener)
    : cThread("cOrchestrator", clock),
      m_Options(options),
      m_ServiceLogging(serviceLogging),
      m_MakeListener(std::move(makeListener)),
      m_ScriptCheck(clock),
      m_Refusals(clock)
{
    // The default factory keeps a pointer to the clock, so the clock must outlive this object.
    if (!m_MakeListener)
        m_MakeListener = [pClock = &clock] { return std::make_unique<cListenerWM>(*pClock); };
}

cOrchestrator::~cOrchestrator()
{
    // After a completed Terminate there is nothing left and this is skipped. It matters when the
    // owner never called Terminate, or when Initialise returned false after its listener had
    // already been stored.
    if (!m_Listeners.empty() || !m_Clients.empty() || m_hThread.joinable()) Terminate();
}

// Starts the listener before the thread. Messages that arrive in between simply stay queued,
// because WaitForQueueRoom does not hold up a producer while the thread is not running. On a
// timeout the listener and the thread stay as they are for Terminate to clean up.
bool cOrchestrator::Initialise()
{
    static constexpr const char* kMethod = "Halvik::KeltService::APIServer::cOrchestrator::Initialise";
    bool result = false;
    return KELT_GUARDED(kMethod, result, [&] {
        LogTrace("%s...", kMethod);
        std::unique_ptr<cListenerBase> listener = m_MakeListener();
        KELT_RAISE_UNLESS(listener != nullptr);
        // Stored only after a successful start: if Start raises, the local pointer frees the
        // listener and m_Listeners stays unchanged.
        listener->Start(this);
        m_Listeners.push_back(std::move(listener));

        // The event is manual-reset, so a signal left from an earlier run would end the wait below
        // before the new thread runs. The reset must therefore come before Create.
        m_hRunning.Reset();
        if (const uint32_t created = Create(); created != 0)
            RaiseError("cThread::Create -> 0x%lx", static_cast<unsigned long>(created));
        if (m_hRunning.Wait(kThreadStartTimeoutMs, m_clock) != 0) return false;
        LogTrace("%s OK", kMethod);
        return true;
    });
}

bool cOrchestrator::Terminate()
{
    static constexpr const char* kMethod = "Halvik::KeltService::APIServer::cOrchestrator::Terminate";
    bool result = false;
    return KELT_GUARDED(kMethod, result, [&] {
        LogTrace("%s...", kMethod);
        // Nothing arrives once the listeners stopped; the clients' threads send
        // through the listeners' sessions, so they stop before the sessions go.
        for (const auto& listener : m_Listeners) listener->Stop();
        // Retired clients are moved to this local list so that the wait for their threads happens
        // after the client-map lock is released.
        std::vector<sRetiredClient> retired;
        {
            std::lock_guard lock(m_csClients);
            for (auto& [id, client] : m_Clients) client->Stop(kClientStopTimeoutMs, true);
            m_Clients.clear();
            retired.swap(m_Retired);
        }
        retired.clear();  // their threads were asked to stop; each is waited for
        // Sessions go only now, when no client that could send through them is left, and before
        // the listeners that hold them.
        for (const auto& listener : m_Listeners) listener->DeleteSessions();
        m_Listeners.clear();
        Stop(kOrchestratorStopTimeoutMs, true);
        LogTrace("%s OK", kMethod);
        return true;
    });
}

// Starts the stopwatch by which NextWait and CheckScriptRunningEvent measure the script check
// period.
bool cOrchestrator::OnInitialize()
{
    bool result = false;
    return KELT_GUARDED("Halvik::KeltService::APIServer::cOrchestrator::OnInitialize", result, [&] {
        m_ScriptCheck.Start();
        return true;
    });
}

// Sleeps until one of four events is set or the script check is due. Whatever woke it, a pass runs
// every step, so a wake-up for one kind of work also serves the others. Only the stop event ends
// the loop, and items still queued at that moment are not handled here.
uint32_t cOrchestrator::Run()
{
    // Releases Initialise, which waits for this signal.
    m_hRunning.Set();
    uint32_t wait = NextWait();
    for (;;) {
        platform::Event* events[] = {&m_hStopEvent, &m_hRequestEvent, &m_hEventEvent, &m_hClientEnded};
        const uint32_t woken = m_clock.WaitAny(events, wait);
        if (woken == 0) {
            LogTrace("%s - Stop event signaled...", GetName());
            return 0;
        }
        // Reset before the queues are emptied, not after: an item pushed during the pass sets the
        // event again and causes another pass. Resetting afterwards could erase that signal and
        // leave the item waiting for the next timeout.
        if (woken == 1) m_hRequestEvent.Reset();
        if (woken == 2) m_hEventEvent.Reset();
        if (woken == 3) m_hClientEnded.Reset();

        bool passDone = false;
        // Something raised here ends this pass but not the thread; the steps after it wait for the
        // next pass. Clients over their cap are retired before the ended ones are freed, so a
        // client whose thread ends quickly can go in the same pass.
        KELT_GUARDED(kRun, passDone, [&] {
            DequeuedClientRequests();
            DequeuedEvents();
            CheckScriptRunningEvent();
            DisconnectClientsOverCap();
            FreeEndedClients();
            m_Refusals.Flush();
            return true;
        });
        wait = NextWait();
    }
}

uint32_t cOrchestrator::NextWait()
{
    // Requests, events, clients over their cap and the end of a client's thread
    // wake the thread themselves: it sleeps until the next check of the script event.
    m_ScriptCheck.Stop();
    // With 120 ms elapsed of the 500 ms period the thread may sleep 380 ms; at 500 ms or more the
    // wait is 0 and the check runs at once.
    const uint32_t elapsed = m_ScriptCheck.GetElapsed(false);
    return elapsed >= kScriptCheckPeriodMs ? 0 : kScriptCheckPeriodMs - elapsed;
}

// Waits for room before taking the queue lock for the push, so the consumer can empty the queue
// meanwhile. The limit is soft: after the bounded wait the request is queued even if there is
// still no room, and several waiting producers may push together. The event is set after the push,
// so the woken thread finds the item.
void cOrchestrator::PushRequest(std::unique_ptr<sClientRequest> request)
{
    WaitForQueueRoom([this] {
        std::lock_guard lock(m_csRequests);
        return m_Requests.size();
    });
    {
        std::lock_guard lock(m_csRequests);
        m_Requests.push_back(std::move(request));
    }
    m_hRequestEvent.Set();
}

// Works like PushRequest, with a queue and a limit of its own. DisconnectClientsOverCap calls it
// on the orchestrator thread, where it does not wait for room.
void cOrchestrator::PushEvent(const sClientEvent& event)
{
    WaitForQueueRoom([this] {
        std::lock_guard lock(m_csEvents);
        return m_Events.size();
    });
    {
        std::lock_guard lock(m_csEvents);
        m_Events.push_back(event);
    }
    m_hEventEvent.Set();
}

void cOrchestrator::WaitForQueueRoom(const std::function<std::size_t()>& queued)
{
    // The orchestrator thread never waits for itself, and nobody waits for a thread
    // that does not run.
    if (!m_bRunning || platform::CurrentThreadId() == m_dwThreadID) return;
    // The first check avoids touching the event in the usual case. The second, after the reset, is
    // needed because the thread may have emptied the queue just before the reset and so lost its
    // signal; without it the producer would sleep the full 1000 ms beside an empty queue.
    if (queued() < kMaxQueuedItems) return;
    m_hQueueRoom.Reset();
    if (queued() < kMaxQueuedItems) return;  // emptied before the reset
    // Bounded: a stuck orchestrator thread slows its producers but never blocks them.
    platform::Event* events[] = {&m_hQueueRoom, &m_hStopEvent};
    // The result does not matter: on room, stop or timeout alike the caller goes on and queues its
    // item.
    m_clock.WaitAny(events, kQueueRoomWaitMs);
}

// Swaps the whole queue out under its lock, so handlers run without that lock and may queue new
// items themselves. Those items land in the emptied queue and are taken by a later pass.
template <typename Item>
std::deque<Item> cOrchestrator::TakeQueued(std::mutex& lock, std::deque<Item>& queue)
{
    std::deque<Item> taken;
    {
        std::lock_guard guard(lock);
        taken.swap(queue);
    }
    // One event serves the producers of both queues. A producer woken by the other queue's
    // emptying goes on to push without checking its own queue again.
    if (!taken.empty()) m_hQueueRoom.Set();
    return taken;
}

void cOrchestrator::DequeuedClientRequests()
{
    std::deque<std::unique_ptr<sClientRequest>> requests = TakeQueued(m_csRequests, m_Requests);
    if (requests.empty()) return;
    static constexpr const char* kMethod =
        "Halvik::KeltService::APIServer::cOrchestrator::DequeuedClientRequests";
    // Read once, so one batch goes to one handler even if SetRequestHandler is called meanwhile.
    // Without a handler each request is logged and dropped, not kept for later.
    cClientRequestHandler* handler = m_pRequestHandler;
    for (auto& request : requests) {
        if (handler == nullptr) {
            LogError("%s - No handler defined", kMethod);
            continue;
        }
        // A handler that keeps the request moves it out; what is left is freed here.
        // What one request raises is logged as the pass's and the next one still runs.
        bool done = false;
        KELT_GUARDED(kRun, done, [&] {
            handler->Execute(request);
            return true;
        });
        request.reset();
    }
}

void cOrchestrator::DequeuedEvents()
{
    // The batch is a local copy, so a handler may cause further events without disturbing this
    // loop.
    const std::deque<sClientEvent> events = TakeQueued(m_csEvents, m_Events);
    if (events.empty()) return;
    static constexpr const char* kMethod = "Halvik::KeltService::APIServer::cOrchestrator::DequeuedEvents";
    cKeltEventHandler* handler = m_pEventHandler;
    for (const sClientEvent& event : events) {
        LogTrace("%s - Event popped - eventId=%ld", kMethod, static_cast<long>(event.lEventId));
        if (handler == nullptr) {
            LogError("%s - No handler defined", kMethod);
            continue;
        }
        // Each event has its own guard: what one raises is logged and the next event is still
        // delivered.
        bool done = false;
        KELT_GUARDED(kRun, done, [&] {
            handler->OnEvent(event);
            return true;
        });
    }
}

// Opens the named event anew for each check. If it does not exist, no script is running; if it
// exists and is set, one is. An event that exists but is not set leaves the last result as it was.
void cOrchestrator::CheckScriptRunningEvent()
{
    if (!m_ScriptCheck.HasElapsed(kScriptCheckPeriodMs)) return;
    const std::unique_ptr<platform::NamedEvent> event = platform::NamedEvent::Open(kScriptRunningEventName);
    if (!event)
        m_bScriptRunning = false;
    else if (event->IsSet())
        m_bScriptRunning = true;
}

// The pointer is valid only while the caller holds the client-map lock; after that the client may
// be retired and freed.
cClient* cOrchestrator::FindClient(int32_t clientId)
{
    const auto it = m_Clients.find(clientId);
    return it == m_Clients.end() ? nullptr : it->second.get();
}

// Compares session addresses, as clients are keyed by id and not by session. Null means that the
// session has no registered client. The pointer is valid only under the client-map lock.
cClient* cOrchestrator::FindClientOfSession(const cSessionBase* session)
{
    for (const auto& [id, client] : m_Clients)
        if (client->GetSession() == session) return client.get();
    return nullptr;
}

// The session moves to m_Retired together with the client, because the client's thread may still
// be sending through it. From then on lookups no longer find the client, though its object lives
// on.
void cOrchestrator::RetireClient(ClientMap::iterator client)
{
    client->second->AskToStop();
    // The braces evaluate from left to right, so the session is fetched through the client pointer
    // before that pointer is moved out. Changing the order of the members would make the first
    // expression use a null pointer.
    m_Retired.push_back({client->second->GetListener()->TakeSession(client->second->GetSession()),
                         std::move(client->second)});
    m_Clients.erase(client);
}

// Call it after a push, with the client that received the message. If that client is over its own
// cap, the cap on the sum is not looked at and it is only marked. With a sum cap of 1000 bytes and
// queues of 600, 300 and 200, the sum of 1100 drops the queue of 600, which leaves 500.
void cOrchestrator::CheckQueueCaps(cClient& pushedTo)
{
    if (!pushedTo.IsOverCap() && m_TotalQueuedBytes > m_MaxAllQueuedBytes) {
        // The search starts with the client just pushed to and replaces it only by a strictly
        // larger queue, so on a tie its own queue is dropped.
        cClient* largest = &pushedTo;
        for (const auto& [id, client] : m_Clients)
            if (client->GetQueuedBytes() > largest->GetQueuedBytes()) largest = client.get();
        largest->DropQueue(
            platform::Format("queue is the largest while all client queues hold more than %lu bytes",
                             static_cast<unsigned long>(m_MaxAllQueuedBytes.load())));
        // Checks the sum again after another client's queue was dropped. The recursion must stay
        // ahead of the lock below: m_csOverCap is not re-entrant, and each level takes it.
        if (largest != &pushedTo) CheckQueueCaps(pushedTo);
    }
    std::lock_guard lock(m_csOverCap);
    // Looks at every client, since the dropped queue may belong to another one than pushedTo. The
    // search in m_OverCap keeps an id from being listed twice.
    for (const auto& [id, client] : m_Clients)
        if (client->IsOverCap() && std::find(m_OverCap.begin(), m_OverCap.end(), id) == m_OverCap.end())
            m_OverCap.push_back(id);
    if (!m_OverCap.empty()) m_hEventEvent.Set();  // wakes the orchestrator thread
}

void cOrchestrator::DisconnectClientsOverCap()
{
    std::vector<int32_t> overCap;
    {
        std::lock_guard lock(m_csOverCap);
        // Takes the ids out first, so m_csOverCap is not held while the client and session locks
        // are taken. CheckQueueCaps takes these locks the other way round, being called under the
        // client-map lock.
        overCap.swap(m_OverCap);
    }
    std::vector<int32_t> later;
    for (const int32_t clientId : overCap) {
        sClientEvent disconnected{};
        {
            std::lock_guard lock(m_csClients);
            const auto client = m_Clients.find(clientId);
            // The client may have disconnected by itself since it was marked. It has then had its
            // event already, and nothing more is due.
            if (client == m_Clients.end()) continue;
            // The session-map lock comes first: it is only tried here, under the
            // client-map lock, and a busy listener means the next pass.
            std::unique_lock sessionLock(client->second->GetListener()->SessionLock(), std::try_to_lock);
            if (!sessionLock.owns_lock()) {
                later.push_back(clientId);
                continue;
            }
            // Copied before RetireClient, which erases the map entry that the iterator points to.
            disconnected = {clientId, CLIENT_EVENT_DISCONNECTED, client->second->m_eClientType, 0};
            RetireClient(client);
        }
        LogTrace("%s - Client %ld (%s) disconnected",
                 "Halvik::KeltService::APIServer::cOrchestrator::OnDisconnect", static_cast<long>(clientId),
                 GetClientTypeName(disconnected.lClientType));
        // Pushed once both locks are released. The events of this pass were handled earlier, so
        // this one wakes the thread for another pass.
        PushEvent(disconnected);
    }
    if (later.empty()) return;
    std::lock_guard lock(m_csOverCap);
    // Added to whatever was marked meanwhile, so an id can now be listed twice; the second entry
    // finds no client and is skipped. No event is set for these ids, so the retry comes with the
    // next wake-up, at the latest when the script check is due.
    m_OverCap.insert(m_OverCap.end(), later.begin(), later.end());
}

// Moves the ended clients to a local list under the lock and lets that list's destruction free
// them after it. In each entry the client is destroyed before its session, as members go in
// reverse order of declaration.
void cOrchestrator::FreeEndedClients()
{
    std::vector<sRetiredClient> ended;
    {
        std::lock_guard lock(m_csClients);
        for (auto it = m_Retired.begin(); it != m_Retired.end();) {
            if (it->client->HasEnded()) {
                ended.push_back(std::move(*it));
                it = m_Retired.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Freed outside the lock; their threads have ended, so nothing waits.
}

// Runs on the listener's thread. It returns 0 also for ignored messages and for requests of
// unregistered windows; 1 means that something was raised, such as a null argument or a failed
// registration.
int cOrchestrator::OnReceiveData(cListenerBase* listener, cSessionBase* session,
                                 const sReceivedRequest& received)
{
    static constexpr const char* kMethod = "Halvik::KeltService::APIServer::cOrchestrator::OnReceiveData";
    int result = 1;
    cRefusalLog::cSink refusals(m_Refusals, session != nullptr ? session->GetHandle() : 0, kMethod);
    return KELT_GUARDED(kMethod, result, sGuardPolicy{.log = &refusals}, [&]() -> int {
        KELT_RAISE_UNLESS(listener != nullptr);
        KELT_RAISE_UNLESS(session != nullptr);
        const sRequestEnvelope& envelope = received.Envelope;

        // Ids count up from 0, so -1 can stand for a session without a client.
        int32_t clientId = -1;
        bool unicode = true;
        {
            // Id and character set are copied out, and the lock is released before the message is
            // handled: PushRequest may wait up to a second for room, and the orchestrator thread
            // needs this lock to make progress.
            std::lock_guard lock(m_csClients);
            if (cClient* client = FindClientOfSession(session)) {
                clientId = client->m_lClientId;
                unicode = client->m_bUnicodeCharset;
                client->m_stLastMessageTime = m_clock.LocalTime();
                ++client->m_dwNbMessages;
            }
        }
        if (m_Options.GetApiLoggingLevel() >= 10)
            LogTrace("%s - chunk.ChunkID=%ld ...", kMethod, static_cast<long>(envelope.ChunkID));

        switch (envelope.ChunkID) {
            case KELTCI_NONE:
                return 0;
            case KELTCI_REGISTER:
                return RegisterClient(listener, session, received, clientId);
            case KELTCI_UNREGISTER:
                return OnDisconnect(listener, session);
            default:
                // A request of a window that never registered is dropped.
                if (clientId >= 0) {
                    // The request is handled later on another thread, so parameters and payload
                    // are copied instead of referring to the received message.
                    auto request = std::make_unique<sClientRequest>();
                    request->lClientId = clientId;
                    request->lRequestId = envelope.ChunkID;
                    std::copy(std::begin(envelope.nParams), std::end(envelope.nParams), request->lParams);
                    request->Payload.assign(received.Payload.begin(), received.Payload.end());
                    request->bUnicodeCharset = unicode;
                    PushRequest(std::move(request));
                }
                return 0;
        }
    });
}

// Builds the client completely before it enters the map, so a refused token leaves no trace but a
// used id. What is raised here reaches the guard of OnReceiveData, which returns 1; that is also
// why the log lines carry that method's name.
int cOrchestrator::RegisterClient(cListenerBase* listener, cSessionBase* session,
                                  const sReceivedRequest& request, int32_t registeredId)
{
    static constexpr const char* kMethod = "Halvik::KeltService::APIServer::cOrchestrator::OnReceiveData";
    if (registeredId >= 0)
        RaiseError("Handle %lu already registered!", static_cast<unsigned long>(registeredId));

    auto client = std::make_unique<cClient>(listener, session, m_lNextClientId++, m_Options, m_clock,
                                            m_MaxClientQueuedBytes, &m_TotalQueuedBytes);
    // Must be set before StartDelivery, so that the end of the thread is signalled however early
    // it comes.
    client->SetEndedSignal(&m_hClientEnded);
    // Without a readable registration payload the client is still accepted: only the flags are
    // taken from the envelope, and the type, version and character set keep the values the client
    // was constructed with.
    if (const std::optional<sClientRegistration> registration = ReadClientRegistration(request.Payload)) {
        client->m_dwApiVersion = registration->dwApiVersion;
        client->m_dwClientFlags = registration->dwClientFlags;
        client->m_bUnicodeCharset = registration->btCharset != 0;
        eClientType type = CLIENT_TYPE_UNKNOWN;
        if (const uint32_t result = GetClientType(*registration, type); result != 0)
            RaiseError("GetClientType -> 0x%lx (%s)", static_cast<unsigned long>(result),
                       GetErrorText(result));
        client->m_eClientType = type;
        client->m_bMoverNeeded = type != CLIENT_TYPE_TOOLBOX;
    } else {
        client->m_dwClientFlags = request.Envelope.dwClientFlags;
    }
    const platform::SystemTime now = m_clock.LocalTime();
    client->m_stRegistrationTime = now;
    client->m_stLastMessageTime = now;
    ++client->m_dwNbMessages;

    // These values are copied because the client is moved into the map below, and once the lock is
    // released another thread may retire it.
    const int32_t clientId = client->m_lClientId;
    const eClientType type = client->m_eClientType;
    const bool unicode = client->m_bUnicodeCharset;
    std::string description;
    std::size_t connected = 0;
    {
        std::lock_guard lock(m_csClients);
        cClient* added = client.get();
        // Entered before its thread starts, with the lock held over both, so other threads see the
        // client only with its delivery started. If the start fails, the entry is removed again
        // under the same lock.
        m_Clients.emplace(clientId, std::move(client));
        if (!added->StartDelivery()) {
            m_Clients.erase(clientId);
            RaiseError("Client%lu thread can't be ran properly!", static_cast<unsigned long>(clientId));
        }
        description = added->ToString();
        connected = m_Clients.size();
    }
    LogTrace("%s - New client: %s", kMethod, description);
    LogTrace("%s - NbConnectedClients=%ld", kMethod, static_cast<long>(connected));

    // Queued before the two initial requests are pushed, so the client gets the answer to its
    // registration ahead of the answers to those.
    SendResultChunk(clientId, KELTCI_REGISTER, CLIENT_RESULT_SUCCESS);
    PushEvent(sClientEvent{clientId, CLIENT_EVENT_CONNECTED, type, 0});
    // The client's first messages: the current arm and probe information.
    for (const int32_t requestId : {CLIENT_REQUEST_ARM_INFO, CLIENT_REQUEST_PROBE_INFO}) {
        auto initial = std::make_unique<sClientRequest>();
        initial->lClientId = clientId;
        initial->lRequestId = requestId;
        initial->bUnicodeCharset = unicode;
        PushRequest(std::move(initial));
    }
    return 0;
}

// Serves both an unregister message and a disconnect reported by the listener. A session without a
// client raises and gives 1, so a second disconnect of the same session does not push a second
// event.
int cOrchestrator::OnDisconnect(cListenerBase* listener, cSessionBase* session)
{
    static constexpr const char* kMethod = "Halvik::KeltService::APIServer::cOrchestrator::OnDisconnect";
    int result = 1;
    cRefusalLog::cSink refusals(m_Refusals, session != nullptr ? session->GetHandle() : 0, kMethod);
    return KELT_GUARDED(kMethod, result, sGuardPolicy{.log = &refusals}, [&] {
        const bool verbose = m_Options.GetApiLoggingLevel() >= 10;
        if (verbose) LogTrace("%s...", kMethod);
        KELT_RAISE_UNLESS(listener != nullptr);
        int32_t clientId = -1;
        eClientType type = CLIENT_TYPE_UNKNOWN;
        {
            // Both locks are needed because RetireClient changes the listener's sessions and the
            // client map. Waiting for the session lock is allowed here, as it is taken first,
            // unlike in DisconnectClientsOverCap.
            std::lock_guard sessionLock(listener->SessionLock());
            std::lock_guard lock(m_csClients);
            const cClient* client = FindClientOfSession(session);
            if (client == nullptr) RaiseError("ClientId %ld not found", static_cast<long>(clientId));
            // Id and type are copied for the log and the event, which come after the locks are
            // released, when the client may already be freed.
            clientId = client->m_lClientId;
            type = client->m_eClientType;
            // This may run inside a send of the listener thread: the client's thread,
            // maybe sending to a client window itself, is not waited for here.
            RetireClient(m_Clients.find(clientId));
        }
        LogTrace("%s - Client %ld (%s) disconnected", kMethod, static_cast<long>(clientId),
                 GetClientTypeName(type));
        PushEvent(sClientEvent{clientId, CLIENT_EVENT_DISCONNECTED, type, 0});
        if (verbose) LogTrace("%s OK", kMethod);
        return 0;
    });
}

uint32_t cOrchestrator::GetClientType(const sClientRegistration& registration, eClientType& type)
{
    uint32_t result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("Halvik::KeltService::APIServer::cOrchestrator::GetClientType", result,
                        [&]() -> uint32_t {
                            std::string error;
                            // The token is checked against the current local time, so the same
                            // token can give a different result at another time.
                            const uint32_t found =
                                ClientTypeFromToken(registration.btToken, m_clock.LocalTime(), type, error);
                            if (found != 0) RaiseErrorCode(result, found, "%s", error);
                            return 0;
                        });
}

const char* cOrchestrator::GetClientTypeName(int32_t type)
{
    // The range check keeps values that are no client type away from ClientTypeName. Both bounds
    // are themselves valid types.
    if (type < CLIENT_TYPE_UNKNOWN || type > CLIENT_TYPE_IXO) return "?";
    return ClientTypeName(type);
}

}  // namespace Halvik::KeltService::APIServer
