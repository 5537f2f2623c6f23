/*
 * Buffers decoded arm events until a reader takes them, giving up plain position events first when
 * the reader falls behind. CountPositionEvent has to run before Push for each position event,
 * since Push thins by how far that counter has moved since the last stored event. Push also marks
 * the events that were open to thinning, and Pop lets only those expire; the others stay until
 * popped or cleared. The dequeuing side reports back through NotePositionDequeued, which keeps the
 * last header and the synced flag apart from the queue.
 */
#include "arm/motherboard/parts/event_queue.h"

#include <algorithm>

#include "arm/arm_result_codes.h"
#include "arm/motherboard/request_statistics.h"
#include "foundation/log/log.h"

namespace {

constexpr uint32_t kMaxEventAgeMs = 2000;

// Thinning keeps every n-th position event, n growing as the queue fills.
uint32_t KeepDivisor(std::size_t queued)
{
    // The largest bound is tested first because the first match returns. The bounds are exclusive:
    // 80 queued events still keep every event, 81 keep every second and 161 every seventh.
    if (queued > 160) return 7;
    if (queued > 140) return 5;
    if (queued > 120) return 3;
    if (queued > 80) return 2;
    return 1;
}

}  // namespace

void cEventQueue::CountPositionEvent()
{
    std::lock_guard lock(m_csEvents);
    SaturatingIncrement(m_dwPositionEventCounter);
}

void cEventQueue::SetReadingsPerSet(uint8_t readings)
{
    std::lock_guard lock(m_csEvents);
    m_byReadingsPerSet = readings;
}

uint32_t cEventQueue::Push(std::unique_ptr<sArmEvent> event)
{
    if (!event) return armcode::kBadArgument;
    std::lock_guard lock(m_csEvents);
    // Decided once and stored with the event, so a later change of the thinning setting does not
    // alter how Pop treats it.
    const bool thinnable = m_bEventThinning && m_byReadingsPerSet == 1 && event->IsPosition() &&
                           event->abyEventBoard[0] == 0 && event->abyEventBoard[1] == 0;
    if (thinnable) {
        const uint32_t divisor = KeepDivisor(m_EventsQueue.size());
        // With 90 events queued the divisor is 2: if the last event was stored at count 10, count
        // 11 gives 1 % 2 and is dropped, count 12 gives 0 and is kept. A dropped event still
        // returns 0, so success does not prove that it was queued.
        if ((m_dwPositionEventCounter - m_dwPositionEventCounterAtLastQueued) % divisor != 0) {
            SaturatingIncrement(m_EventStatistics.BufferAlmostFull);
            SaturatingIncrement(m_EventStatistics.NbPointCapturedDropped);
            return 0;
        }
    }
    // Thinning comes first, so a full queue refuses only events that thinning would have kept.
    if (m_EventsQueue.size() >= kMaxEventsQueue) {
        std::size_t synced = 0;
        for (const auto& queued : m_EventsQueue)
            if (queued->iEventType == ARM_EVENT_SYNCED_POSITION) ++synced;
        LogError("Orx events buffer overflow (max=%lu, synced=%lu, total=%lu), Trigger %lu lost",
                 kMaxEventsQueue, synced, m_EventsQueue.size(), event->header.dwTriggerCounter);
        return armcode::kTooManyElements;
    }
    event->bThinnable = thinnable;
    event->dwQueueTime = m_clock.TickCount();
    m_EventsQueue.push_back(std::move(event));
    // Every stored event moves this mark, thinnable or not, so the distance to the next kept
    // position event starts again from it.
    m_dwPositionEventCounterAtLastQueued = m_dwPositionEventCounter;
    return 0;
}

std::unique_ptr<sArmEvent> cEventQueue::Pop()
{
    std::lock_guard lock(m_csEvents);
    const uint32_t now = m_clock.TickCount();
    while (!m_EventsQueue.empty()) {
        const sArmEvent& front = *m_EventsQueue.front();
        const uint32_t age = now - front.dwQueueTime;
        // A time stamp in the future means the tick count wrapped.
        const bool tooOld = age > kMaxEventAgeMs || static_cast<int32_t>(age) < 0;
        // Stops at the first event that may not expire, so old thinnable events behind it wait
        // until it has been popped.
        if (!front.bThinnable || !tooOld) break;
        SaturatingIncrement(m_EventStatistics.EventTooOld);
        SaturatingIncrement(m_EventStatistics.NbPointCapturedDropped);
        m_EventsQueue.pop_front();
    }
    if (m_EventsQueue.empty()) return nullptr;
    std::unique_ptr<sArmEvent> event = std::move(m_EventsQueue.front());
    m_EventsQueue.pop_front();
    return event;
}

bool cEventQueue::Empty()
{
    std::lock_guard lock(m_csEvents);
    return m_EventsQueue.empty();
}

void cEventQueue::Clear(bool positionEventsOnly)
{
    {
        // The lock ends with this block: ForgetLastPosition takes the same non-recursive mutex and
        // would deadlock if it were still held.
        std::lock_guard lock(m_csEvents);
        if (positionEventsOnly)
            std::erase_if(m_EventsQueue, [](const auto& event) { return event->IsPosition(); });
        else
            m_EventsQueue.clear();
    }
    ForgetLastPosition();
}

uint32_t cEventQueue::Count(bool syncedOnly)
{
    std::lock_guard lock(m_csEvents);
    if (!syncedOnly) return static_cast<uint32_t>(m_EventsQueue.size());
    uint32_t synced = 0;
    for (const auto& event : m_EventsQueue)
        if (event->iEventType == ARM_EVENT_SYNCED_POSITION) ++synced;
    return synced;
}

bool cEventQueue::HoldsPositionSet()
{
    std::lock_guard lock(m_csEvents);
    const auto positions = std::count_if(m_EventsQueue.begin(), m_EventsQueue.end(),
                                         [](const auto& event) { return event->IsPosition(); });
    // A setting of 0 counts as 1, otherwise an empty queue would already hold a set.
    return positions >= std::max<uint8_t>(m_byReadingsPerSet, 1);
}

std::string cEventQueue::Text()
{
    std::lock_guard lock(m_csEvents);
    uint32_t first = 0, last = 0;
    bool found = false;
    for (const auto& event : m_EventsQueue) {
        if (event->iEventType != ARM_EVENT_SYNCED_POSITION) continue;
        // With no synced event queued both counters stay 0 and the text ends in "0 -> 0".
        if (!found) first = event->header.dwTriggerCounter;
        last = event->header.dwTriggerCounter;
        found = true;
    }
    return platform::Format("%lu/%lu - ", m_EventsQueue.size(), kMaxEventsQueue) +
           platform::Format("%lu -> %lu", first, last);
}

void cEventQueue::NotePositionDequeued(const sArmEvent& event, uint32_t readingIndex)
{
    // Later readings of a set leave the header alone, but each of them updates the flag, which so
    // describes the latest reading noted.
    if (readingIndex == 0) {
        std::lock_guard lock(m_csEvents);
        m_LastPositionEventHeader = event.header;
    }
    m_bLastEventSynced = event.iEventType == ARM_EVENT_SYNCED_POSITION;
}

sEventHeader cEventQueue::LastPositionEventHeader()
{
    std::lock_guard lock(m_csEvents);
    return m_LastPositionEventHeader;
}

void cEventQueue::ForgetLastPosition()
{
    {
        std::lock_guard lock(m_csEvents);
        m_LastPositionEventHeader = {};
    }
    m_bLastEventSynced = false;
}

void cEventQueue::CountGetEvents()
{
    std::lock_guard lock(m_csEvents);
    SaturatingIncrement(m_EventStatistics.NbGetEvents);
}

void cEventQueue::CountAnswer(uint8_t events)
{
    std::lock_guard lock(m_csEvents);
    SaturatingIncrement(m_EventStatistics.ArmBufferUsage[events]);
}

sEventStatistics cEventQueue::Statistics()
{
    std::lock_guard lock(m_csEvents);
    return m_EventStatistics;
}

void cEventQueue::ClearStatistics()
{
    std::lock_guard lock(m_csEvents);
    m_EventStatistics = {};
}
