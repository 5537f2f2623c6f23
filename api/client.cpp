#include "api/client.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/result_codes.h"
#include "platform/process/process_memory.h"
#include "platform/win32_error.h"

namespace Halvik::KeltService::APIServer {
namespace {

constexpr uint32_t kStatisticsPeriodMs = 10000;
constexpr uint32_t kWaitMs = 4;

// Freeing a queue at least this large hands the memory back to the system.
constexpr std::size_t kReturnMemoryFrom = 1u << 20;

// What the allocator adds to each block it hands out, and the size its blocks are
// rounded up to.
constexpr std::size_t kAllocationOverhead = 16;

std::size_t AllocatedBytes(std::size_t bytes)
{
    return (bytes + kAllocationOverhead + kAllocationOverhead - 1) / kAllocationOverhead *
           kAllocationOverhead;
}

bool IsLossy(int32_t chunkType)
{
    return chunkType == KELTCI_SCANNER_DATA || chunkType == KELTCI_PRIV_SCANNER_DATA;
}

bool IsPosition(int32_t chunkType)
{
    return chunkType == KELTCI_POSITION || chunkType == KELTCI_PRIV_POSITION;
}

// How many lossy messages in a row are dropped before one is queued, by how late
// the oldest queued message is (x = its age / the accepted latency).
int32_t DropBudget(float x)
{
    if (x < 0.45f) return 1;
    if (x < 0.6f) return 2;
    if (x < 0.8f) return 4;
    if (x < 0.9f) return 7;
    return 11;
}

}  // namespace

cClient::cClient(cListenerBase* listener, cSessionBase* session, int32_t clientId,
                 const IApiServerOptions& options, platform::Clock& clock, std::size_t maxQueuedBytes,
                 std::atomic<std::size_t>* totalQueuedBytes)
    : cThread("cClient", clock),
      m_lClientId(clientId),
      m_pListener(listener),
      m_pSession(session),
      m_Options(options),
      m_MaxQueuedBytes(maxQueuedBytes),
      m_pTotalQueuedBytes(totalQueuedBytes),
      m_SendTimes(clock)
{
}

cClient::~cClient()
{
    // Run uses this object's members: the thread must end before they go.
    Stop(platform::kInfinite, true);
    std::size_t held = 0;
    {
        std::lock_guard lock(m_csQueue);
        held = ClearLocked();
    }
    // A large queue freed here goes back to the system at once.
    if (held >= kReturnMemoryFrom) platform::ReturnFreedMemory();
}

std::size_t cClient::QueuedMessageCost(std::size_t chunkBytes)
{
    // The record takes its place in one of the queue's segments, whose own
    // overhead, shared by 64 records, is left out.
    return sizeof(sQueuedMessage) + AllocatedBytes(chunkBytes);
}

std::size_t cClient::GetQueuedBytes()
{
    std::size_t held = 0;
    {
        std::lock_guard lock(m_csQueue);
        held = m_RequeuedBytes - m_TakenBytes;
    }
    // Read after what was taken, which was pushed before it.
    return held + m_PushedBytes.load();
}

void cClient::DropQueue(const std::string& why)
{
    {
        std::lock_guard lock(m_csQueue);
        DropQueueLocked(why);
    }
    platform::ReturnFreedMemory();
}

void cClient::DropQueueLocked(const std::string& why)
{
    static constexpr const char* kMethod = "Halvik::KeltService::APIServer::cClient::PushMessage";
    if (m_bOverCap.exchange(true)) return;
    NoteLength();
    const std::size_t length = QueueLength();
    LogError("%s(%d) - Memory exception - %s", kMethod, __LINE__,
             platform::Format("Client%ld %s: its %lu queued messages are dropped and it is disconnected",
                              m_lClientId, why, static_cast<unsigned long>(length)));
    m_lQueueFull += static_cast<int32_t>(length);
    ClearLocked();
}

std::size_t cClient::ClearLocked()
{
    const std::size_t held = m_PushedBytes - m_TakenBytes + m_RequeuedBytes;
    m_Requeued.clear();
    m_RequeuedLossy = 0;
    while (m_Queue.Size() > 0) m_Queue.Pop();
    while (m_Lossy.Size() > 0) m_Lossy.Pop();
    m_TakenBytes = m_PushedBytes.load();
    m_RequeuedBytes = 0;
    if (m_pTotalQueuedBytes != nullptr) *m_pTotalQueuedBytes -= held;
    return held;
}

std::size_t cClient::QueueLength() const
{
    return m_Requeued.size() + m_Queue.Size() + m_Lossy.Size();
}

std::size_t cClient::LossyLength() const
{
    return m_RequeuedLossy + m_Lossy.Size();
}

cClient::sQueuedMessage& cClient::OldestLossyMessage()
{
    if (m_RequeuedLossy > 0)
        for (sQueuedMessage& message : m_Requeued)
            if (message.bLossy) return message;
    return m_Lossy.Front();
}

cClient::eLane cClient::NextLane()
{
    if (!m_Requeued.empty()) return eLane::Requeued;
    // The producer may push meanwhile. Whatever was pushed before a message seen in
    // one lane is seen in the other lane when it is looked at after: the lossy lane
    // is looked at before the ordered one, and again after it.
    const bool lossy = m_Lossy.Size() > 0;
    if (m_Queue.Size() == 0) return lossy ? eLane::Lossy : eLane::None;
    const sQueuedMessage& ordered = m_Queue.Front();
    if (ordered.bOvertakes || m_Lossy.Size() == 0 || ordered.qwSequence < m_Lossy.Front().qwSequence)
        return eLane::Ordered;
    return eLane::Lossy;
}

void cClient::NoteLength()
{
    m_lMaxQueueSize = std::max(m_lMaxQueueSize, static_cast<int32_t>(QueueLength()));
}

bool cClient::WouldPassCap(std::size_t cost)
{
    // The bytes taken only grow: against the last look at them the queue seems at
    // least as long as it is, and a new look is needed only when that seems too long.
    const std::size_t pushed = m_PushedBytes.load(std::memory_order_relaxed) + m_RequeuedBytes.load() + cost;
    if (pushed - m_TakenBytesSeen <= m_MaxQueuedBytes) return false;
    m_TakenBytesSeen = m_TakenBytes.load();
    return pushed - m_TakenBytesSeen > m_MaxQueuedBytes;
}

bool cClient::StartDelivery()
{
    return Create() == 0;
}

uint32_t cClient::PushMessage(const cChunk& chunk, uint32_t timeoutMs)
{
    return PushMessage(chunk, timeoutMs, m_clock.TickCount());
}

uint32_t cClient::PushMessage(const cChunk& chunk, uint32_t timeoutMs, uint32_t tick)
{
    static constexpr const char* kMethod = "Halvik::KeltService::APIServer::cClient::PushMessage";
    uint32_t result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, kGuardMemoryCode, [&]() -> uint32_t {
        const std::span<const uint8_t> bytes = chunk.Bytes();
        const std::size_t cost = QueuedMessageCost(bytes.size());
        sQueuedMessage message;
        message.dwTick = tick;
        message.dwSize = static_cast<uint32_t>(bytes.size());
        message.dwTimeoutMs = timeoutMs;
        message.bLossy = IsLossy(chunk.Type());
        message.bOvertakes = IsPosition(chunk.Type());
        cSpscQueue<sQueuedMessage>& lane = message.bLossy ? m_Lossy : m_Queue;

        bool dropped = false;
        bool refused = false;
        message.qwSequence = m_qwNextSequence++;
        if (!m_bOverCap && WouldPassCap(cost)) {
            std::lock_guard lock(m_csQueue);
            DropQueueLocked(platform::Format("queue went past its cap of %lu bytes",
                                             static_cast<unsigned long>(m_MaxQueuedBytes)));
            dropped = true;
        }
        bool queue = true;
        if (m_bOverCap) {
            queue = false;
            refused = true;
        } else if (message.bLossy) {
            std::lock_guard lock(m_csQueue);
            queue = !MustDropLossy(message.dwTick, cost);
        }
        if (queue) {
            // Room first: a queue that cannot grow counts nothing.
            lane.MakeRoom();
            m_PushedBytes.store(m_PushedBytes.load(std::memory_order_relaxed) + cost,
                                std::memory_order_release);
            if (m_pTotalQueuedBytes != nullptr) *m_pTotalQueuedBytes += cost;
            message.Chunk = chunk.SharedBytes();
            lane.Push(std::move(message));
        } else {
            ++m_lQueueFull;
        }
        if (dropped) platform::ReturnFreedMemory();
        if (refused) return platform::kErrorNotEnoughMemory;
        // After the push (both sequentially consistent): a delivery thread about to
        // wait either sees the message or is seen waiting.
        if (queue && m_bWaiting.load() && m_bWaiting.exchange(false)) m_hMessageEvent.Set();
        return 0;
    });
}

bool cClient::MustDropLossy(uint32_t tick, std::size_t cost)
{
    // Only the lossy messages count: none is dropped to make room for another kind.
    const std::size_t length = LossyLength();
    if (length > kMaxLossyQueueLength || (length + 1) * cost > kMaxLossyQueueBytes) return true;
    if (length == 0 || !m_Options.IsApiLatencyCheckEnabled()) return false;

    // A tick count that wrapped since the oldest message gives no positive age; the
    // message is then queued.
    const int64_t age = static_cast<int64_t>(tick) - static_cast<int64_t>(OldestLossyMessage().dwTick);
    if (age <= 0) return false;
    const float x = static_cast<float>(age) / static_cast<float>(m_Options.GetApiMaxAcceptedLatencyMs());
    if (x < 0.3f) {
        m_lConsecutiveDrops = 0;
        return false;
    }
    if (m_lConsecutiveDrops < DropBudget(x)) {
        ++m_lConsecutiveDrops;
        return true;
    }
    m_lConsecutiveDrops = 0;
    return false;
}

bool cClient::DeliverQueuedMessages()
{
    const int32_t apiLevel = m_Options.GetApiLoggingLevel();
    m_bMessagesLeft = true;
    for (int32_t index = 0; index < kMessagesPerPass && m_bMessagesLeft;) {
        m_bMessagesLeft = TakeBatch(static_cast<std::size_t>(kMessagesPerPass - index));
        if (m_Batch.empty()) return false;
        for (sQueuedMessage& message : m_Batch) {
            if (apiLevel >= 30)
                LogTrace("%s - Client message popped %llu", GetName(),
                         static_cast<unsigned long long>(message.qwSequence));
            m_Outgoing.push_back({std::move(message.Chunk), message.dwSize, message.dwTimeoutMs});
        }

        m_SendTimes.Start();
        const platform::CopyDataBatchResult result = m_pListener->SendSharedBatch(m_pSession, m_Outgoing);
        // Each message handed to the window counts as one send of the batch's time.
        m_SendTimes.Stop(static_cast<uint32_t>(result.answered + result.unanswered));
        const bool failed = result.answered < m_Batch.size();
        if (failed) {
            m_lDeliveryProblems += static_cast<int32_t>(result.unanswered);
            if (apiLevel >= 30)
                LogError("%s - Sending of Msg %llu (%ld/%ld) failed -> 0x%lx (%s)", GetName(),
                         static_cast<unsigned long long>(m_Batch[result.answered].qwSequence),
                         static_cast<long>(index + static_cast<int32_t>(result.answered)),
                         static_cast<long>(kMessagesPerPass), static_cast<unsigned long>(result.error),
                         GetErrorText(result.error));
            // The failed message is not sent again; those the batch did not reach wait
            // for the next pass, first in the queue as before.
            m_bMessagesLeft = Requeue(result.answered + result.unanswered);
        }
        index += static_cast<int32_t>(m_Batch.size());
        // The bytes of the sent messages go now, not with the next batch.
        m_Batch.clear();
        m_Outgoing.clear();
        if (failed) return true;
        if (apiLevel >= 40) LogTrace("%s - Sending time = %lf ms", GetName(), m_SendTimes.GetPeriod(false));
    }
    return false;
}

bool cClient::TakeBatch(std::size_t most)
{
    std::lock_guard lock(m_csQueue);
    NoteLength();
    std::size_t length = QueueLength();
    std::size_t bytes = 0;
    std::size_t requeuedCost = 0;
    std::size_t queuedCost = 0;
    for (; length > 0 && m_Batch.size() < std::min(most, kMessagesPerBatch) &&
           (m_Batch.empty() || bytes < kBytesPerBatch);
         --length) {
        const eLane lane = NextLane();
        if (lane == eLane::None) break;
        const bool requeued = lane == eLane::Requeued;
        sQueuedMessage& next = requeued               ? m_Requeued.front()
                               : lane == eLane::Lossy ? m_Lossy.Front()
                                                      : m_Queue.Front();
        bytes += next.dwSize;
        (requeued ? requeuedCost : queuedCost) += QueuedMessageCost(next.dwSize);
        if (requeued && next.bLossy) --m_RequeuedLossy;
        m_Batch.push_back(std::move(next));
        if (requeued)
            m_Requeued.pop_front();
        else if (lane == eLane::Lossy)
            m_Lossy.Pop();
        else
            m_Queue.Pop();
    }
    m_RequeuedBytes = m_RequeuedBytes - requeuedCost;
    m_TakenBytes = m_TakenBytes + queuedCost;
    if (m_pTotalQueuedBytes != nullptr && requeuedCost + queuedCost != 0)
        *m_pTotalQueuedBytes -= requeuedCost + queuedCost;
    return length > 0;
}

bool cClient::Requeue(std::size_t from)
{
    std::lock_guard lock(m_csQueue);
    if (m_bOverCap) return false;  // the queue was dropped meanwhile: they go with it
    for (std::size_t i = m_Batch.size(); i > from; --i) {
        sQueuedMessage& message = m_Batch[i - 1];
        message.Chunk = std::move(m_Outgoing[i - 1].bytes);
        const std::size_t cost = QueuedMessageCost(message.dwSize);
        m_RequeuedBytes = m_RequeuedBytes + cost;
        if (m_pTotalQueuedBytes != nullptr) *m_pTotalQueuedBytes += cost;
        if (message.bLossy) ++m_RequeuedLossy;
        m_Requeued.push_front(std::move(message));
    }
    return QueueLength() > 0;
}

uint32_t cClient::Run()
{
    static constexpr const char* kMethod = "Halvik::KeltService::APIServer::cClient::Run";
    cStopwatch statisticsPeriod(m_clock);
    statisticsPeriod.Start();
    uint32_t wait = kStatisticsPeriodMs;
    for (;;) {
        platform::Event* events[] = {&m_hStopEvent, &m_hMessageEvent};
        const uint32_t woken = m_clock.WaitAny(events, wait);
        if (woken == 0) {
            LogTrace("%s - Stop event signaled...", GetName());
            return 0;
        }
        if (woken == 1) m_hMessageEvent.Reset();
        m_bWaiting = false;

        // An exception counts as a failed pass: the rest waits kWaitMs.
        bool failed = true;
        failed = KELT_GUARDED(kMethod, failed, [&] {
            const bool sendFailed = DeliverQueuedMessages();
            if (statisticsPeriod.HasElapsed(kStatisticsPeriodMs)) {
                LogDebug("%s - %s", kMethod, StatisticsToString());
                m_SendTimes.Reset();
            }
            return sendFailed;
        });
        wait = NextWait(statisticsPeriod, failed);
    }
}

uint32_t cClient::NextWait(cStopwatch& statisticsPeriod, bool failed)
{
    // Messages left by a full pass go out at once (a backlog, such as the arm's
    // first events after a connection, would otherwise wait for the next message
    // after every pass); those left by a failed pass go out kWaitMs later. With
    // none, the thread sleeps until a message, the stop or its next statistics line:
    // it says it waits, then looks once more (a message queued before that did not
    // see it waiting; one queued after sets the event).
    if (m_bMessagesLeft) return failed ? kWaitMs : 0;
    m_bWaiting = true;
    if (GetQueueSize() > 0) return 0;
    statisticsPeriod.Stop();
    const uint32_t elapsed = statisticsPeriod.GetElapsed(false);
    return elapsed >= kStatisticsPeriodMs ? 0 : kStatisticsPeriodMs - elapsed;
}

bool cClient::OnUninitialize()
{
    LogDebug("%s - %s", "Halvik::KeltService::APIServer::cClient::OnUninitialize", StatisticsToString());
    return true;
}

std::string cClient::ToString() const
{
    return platform::Format(
        "ClientId=%ld, Listener=%s, Handle=%lu, API v%u.%u.%u.%u, Flags=0x%lx, Type=%s, Unicode=%lu",
        static_cast<long>(m_lClientId), m_pListener ? m_pListener->GetName() : "",
        static_cast<unsigned long>(m_pSession ? m_pSession->GetHandle() : 0), m_dwApiVersion >> 24,
        (m_dwApiVersion >> 16) & 0xFF, (m_dwApiVersion >> 8) & 0xFF, m_dwApiVersion & 0xFF,
        static_cast<unsigned long>(m_dwClientFlags), ClientTypeName(m_eClientType),
        static_cast<unsigned long>(m_bUnicodeCharset ? 1 : 0));
}

std::string cClient::StatisticsToString()
{
    int32_t queueSize = 0;
    int32_t maxQueueSize = 0;
    int32_t queueFull = 0;
    {
        std::lock_guard lock(m_csQueue);
        NoteLength();
        queueSize = static_cast<int32_t>(QueueLength());
        maxQueueSize = m_lMaxQueueSize;
        queueFull = m_lQueueFull;
    }
    return platform::Format(
        "Client%ld: NbCycles=%lu, %.3lf<%.3lf<%.3lf ms, QueueSize=%ld/%ld, QueueFull=%ld, "
        "DeliveryProblems=%ld",
        static_cast<long>(m_lClientId), static_cast<unsigned long>(m_SendTimes.GetCount()),
        m_SendTimes.GetMinPeriod(), m_SendTimes.GetMean(), m_SendTimes.GetMaxPeriod(),
        static_cast<long>(queueSize), static_cast<long>(maxQueueSize), static_cast<long>(queueFull),
        static_cast<long>(m_lDeliveryProblems));
}

std::size_t cClient::GetQueueSize()
{
    std::lock_guard lock(m_csQueue);
    return QueueLength();
}

int32_t cClient::GetDroppedCount()
{
    return m_lQueueFull;
}

}  // namespace Halvik::KeltService::APIServer
