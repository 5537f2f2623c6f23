#pragma once
// cClient: one registered client. Producers queue outgoing messages (PushMessage)
// and return at once; the queue holds the chunk's own bytes, shared with the
// other clients' queues, not a copy; its own thread delivers them to the client's
// window through the listener, so a slow or hung client never blocks the server.
// Scanner messages (1003, 5011) wait in a lane of their own and are thinned by a
// drop policy that looks at that lane's length and the age of its oldest message:
// other messages never make one drop. Positions (1002, 5000) go out ahead of the
// scanner messages queued before them, so that they never wait behind stripes;
// everything else keeps the order in which it was queued.
//
// A queue is counted by what its messages really cost in memory
// (QueuedMessageCost). A client whose queue would go past its cap is over its cap:
// its queue is freed at once, every later message is refused, and the
// orchestrator disconnects it.
//
// Threads: PushMessage runs on the producers' threads, which hold the
// orchestrator's client-map lock, so one at a time; it adds to the queue without a
// lock. The taking side (the delivery thread's batches, a dropped queue, the drop
// policy's look at the oldest lossy message, the statistics) holds the queue lock, never
// while it sends. The registration data below is written and read under the
// client-map lock. Time comes from the injected clock.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "api/api_server_options.h"
#include "api/client_types.h"
#include "api/listener.h"
#include "api/messages/chunk.h"
#include "foundation/spsc_queue.h"
#include "foundation/stopwatch.h"
#include "foundation/thread.h"
#include "platform/adaptive_mutex.h"
#include "platform/clock.h"
#include "platform/event.h"

namespace Halvik::KeltService::APIServer {

class cClient : public cThread {
public:
    // At most this many messages are sent in one pass of the delivery thread.
    static constexpr int32_t kMessagesPerPass = 200;
    // A pass sends its messages in batches of at most this many, and of at most
    // this many bytes (a single larger message goes alone).
    static constexpr std::size_t kMessagesPerBatch = 32;
    static constexpr std::size_t kBytesPerBatch = 1u << 20;
    // Lossy messages are dropped at once while more than this many of them are queued,
    // or when those queued, counted at the cost of the new one, would pass this many
    // bytes with it: stripes in a lane of their own take no more memory than when
    // positions shared the 600 with them.
    static constexpr std::size_t kMaxLossyQueueLength = 600;
    static constexpr std::size_t kMaxLossyQueueBytes = 128u * 1024u * 1024u;
    // The cap of a queue, in bytes of memory: a client that never reads cannot
    // exhaust the server's memory.
    static constexpr std::size_t kDefaultMaxQueuedBytes = 512u * 1024u * 1024u;
    // How long a delivery waits for the client window, unless the message says.
    static constexpr uint32_t kSendTimeoutMs = 2000;

    // `totalQueuedBytes`, when given, counts the queues of every client of the server.
    cClient(cListenerBase* listener, cSessionBase* session, int32_t clientId,
            const IApiServerOptions& options, platform::Clock& clock,
            std::size_t maxQueuedBytes = kDefaultMaxQueuedBytes,
            std::atomic<std::size_t>* totalQueuedBytes = nullptr);
    ~cClient() override;

    // The memory one queued message of `chunkBytes` bytes takes: the bytes with the
    // allocator's overhead, and the queued-message record.
    static std::size_t QueuedMessageCost(std::size_t chunkBytes);

    // Starts the delivery thread; false when it cannot be made. Its messages wait
    // in the queue until it runs, so the caller does not wait for it.
    bool StartDelivery();

    // Queues the built chunk's bytes unless the drop policy drops it, and signals
    // the delivery thread; its delivery waits at most `timeoutMs` for the window. The message counts its full
    // QueuedMessageCost toward this client's cap even when other queues share its bytes. Returns 0 (queued or
    // dropped), 8 when memory ran out or the client is over its cap (the message is lost), or 0x25145E00
    // after any other error (logged).
    uint32_t PushMessage(const cChunk& chunk, uint32_t timeoutMs = kSendTimeoutMs);
    // PushMessage of a message made at the tick count `tick`.
    uint32_t PushMessage(const cChunk& chunk, uint32_t timeoutMs, uint32_t tick);

    // Frees the queue and puts the client over its cap (logged once, with `why`).
    void DropQueue(const std::string& why);
    bool IsOverCap() const { return m_bOverCap; }
    std::size_t GetQueuedBytes();

    // Signals the delivery thread to end, without waiting for it (see HasEnded).
    void AskToStop() { m_hStopEvent.Set(); }

    // One delivery pass: sends up to kMessagesPerPass queued messages, oldest first,
    // in batches, and ends at the first failed send (that message, and those of its
    // batch already handed to the window, are not retried; the rest waits for the
    // next pass). True when a send failed. Run calls it; tests call it directly.
    bool DeliverQueuedMessages();

    uint32_t Run() override;
    bool OnUninitialize() override;

    // "ClientId=%ld, Listener=%s, Handle=%lu, API v%u.%u.%u.%u, Flags=0x%lx, Type=%s, Unicode=%lu"
    std::string ToString() const;
    // "Client%ld: NbCycles=%lu, %.3lf<%.3lf<%.3lf ms, QueueSize=%ld/%ld, QueueFull=%ld, DeliveryProblems=%ld"
    std::string StatisticsToString();

    std::size_t GetQueueSize();
    int32_t GetDroppedCount();

    cSessionBase* GetSession() const { return m_pSession; }
    cListenerBase* GetListener() const { return m_pListener; }

    // Registration data (set by the orchestrator).
    int32_t m_lClientId = -1;
    platform::SystemTime m_stRegistrationTime;
    platform::SystemTime m_stLastMessageTime;
    uint32_t m_dwNbMessages = 0;
    uint32_t m_dwClientFlags = 0;
    uint32_t m_dwApiVersion = 0;
    eClientType m_eClientType = CLIENT_TYPE_UNKNOWN;
    bool m_bUnicodeCharset = true;
    bool m_bVideoSubscription = false;
    bool m_bMoverNeeded = false;

private:
    struct sQueuedMessage {
        uint64_t qwSequence = 0;
        std::shared_ptr<const uint8_t[]> Chunk;  // header and payload, shared
        uint32_t dwSize = 0;
        uint32_t dwTick = 0;  // tick count when queued
        uint32_t dwTimeoutMs = kSendTimeoutMs;
        bool bLossy = false;      // in the lossy lane (scanner data)
        bool bOvertakes = false;  // goes ahead of lossy messages queued before it (positions)
    };
    // Where the next message to send waits.
    enum class eLane { None, Requeued, Ordered, Lossy };

    // True when the drop policy drops a lossy message of `cost` queued at `tick`.
    // Called with the queue lock held.
    bool MustDropLossy(uint32_t tick, std::size_t cost);
    // With the queue lock held: the messages queued, the lossy ones among them, and
    // the oldest lossy one (there must be one).
    std::size_t QueueLength() const;
    std::size_t LossyLength() const;
    sQueuedMessage& OldestLossyMessage();
    // With the queue lock held: the lane of the next message to send.
    eLane NextLane();
    // With the queue lock held: counts the queue's length into its largest.
    void NoteLength();
    // With the queue lock held: frees every queued message; what they cost.
    std::size_t ClearLocked();
    // The producer's: whether a message of `cost` bytes would take the queue past
    // its cap.
    bool WouldPassCap(std::size_t cost);
    // How long the delivery thread waits after a pass, unless woken.
    uint32_t NextWait(cStopwatch& statisticsPeriod, bool failed);
    // Moves the oldest queued messages into m_Batch: at most `most`, and at most
    // what one batch takes. True when the queue still holds messages.
    bool TakeBatch(std::size_t most);
    // Puts the messages of m_Batch from `from` on back at the front of the queue, in
    // their order, with the bytes that m_Outgoing took from them. True when the
    // queue then holds messages.
    bool Requeue(std::size_t from);
    // DropQueue with the queue lock held.
    void DropQueueLocked(const std::string& why);

    cListenerBase* m_pListener;
    cSessionBase* m_pSession;
    const IApiServerOptions& m_Options;
    const std::size_t m_MaxQueuedBytes;
    std::atomic<std::size_t>* const m_pTotalQueuedBytes;
    std::atomic<bool> m_bOverCap{false};

    // The taking side's lock, taken by the delivery thread for each batch and by the
    // producer only for a lossy message or a dropped queue: a waiter spins rather
    // than sleeps.
    platform::AdaptiveMutex m_csQueue;
    platform::Event m_hMessageEvent{platform::ResetMode::Manual};
    // Set by the delivery thread before it waits for a message (and until it first
    // runs); the producer that finds it set clears it and sets the event.
    std::atomic<bool> m_bWaiting{true};
    // The queue, in two lanes: lossy messages in m_Lossy, the others in m_Queue. The
    // producer adds without a lock; the records sit in segments of 64, so queuing a
    // message does not allocate a node of its own.
    cSpscQueue<sQueuedMessage> m_Queue;
    cSpscQueue<sQueuedMessage> m_Lossy;
    // Messages a failed batch put back, before those of both lanes (queue lock), and
    // how many of them are lossy.
    std::deque<sQueuedMessage> m_Requeued;
    std::size_t m_RequeuedLossy = 0;
    // What the queued messages cost (QueuedMessageCost) is what was pushed less
    // what was taken from m_Queue, and what m_Requeued holds; the producer writes
    // the first, the taking side the others.
    std::atomic<std::size_t> m_PushedBytes{0};
    std::atomic<std::size_t> m_TakenBytes{0};
    std::atomic<std::size_t> m_RequeuedBytes{0};
    std::size_t m_TakenBytesSeen = 0;  // the producer's last look at m_TakenBytes
    uint64_t m_qwNextSequence = 0;     // the producer's
    int32_t m_lConsecutiveDrops = 0;   // the drop policy's (queue lock)
    int32_t m_lMaxQueueSize = 0;       // queue lock
    std::atomic<int32_t> m_lQueueFull{0};

    // Send-time statistics and the batch on its way, touched only by the delivery
    // thread (kept to spare an allocation per batch).
    cPrecisionStopwatch m_SendTimes;
    std::vector<sQueuedMessage> m_Batch;
    std::vector<platform::SharedCopyDataMessage> m_Outgoing;
    int32_t m_lDeliveryProblems = 0;
    // Whether the queue held messages when the last pass took its last batch: the
    // thread then goes on without waiting for the event.
    bool m_bMessagesLeft = false;
};

}  // namespace Halvik::KeltService::APIServer
