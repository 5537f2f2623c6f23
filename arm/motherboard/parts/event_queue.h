#pragma once
// cEventQueue: the arm's decoded events, oldest first, at most 200, with the
// thinning of position events when the queue fills, the age limit of thinnable
// events, the header of the last dequeued position event, the last-event-synced
// flag and the queue's statistics.
//
// Locks: the queue owns the event lock and takes it in every member (the flag is
// an atomic). Whoever also needs the command lock takes it first.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "arm/motherboard/arm_event.h"
#include "platform/clock.h"

inline constexpr std::size_t kMaxEventsQueue = 200;

class cEventQueue {
public:
    explicit cEventQueue(platform::Clock& clock) : m_clock(clock) {}

    // Counts one position event decoded from the arm (thinning keeps every n-th).
    void CountPositionEvent();
    // Queues `event`, stamped with the clock's ticks: 0, or 0x25145E12 when the
    // queue is full (the event is dropped and logged). With thinning on and one
    // reading a set, a plain position event may be dropped instead (counted).
    uint32_t Push(std::unique_ptr<sArmEvent> event);
    // Readings a set of the accepted probe management (thinning needs one).
    void SetReadingsPerSet(uint8_t readings);
    // The oldest event (none when the queue is empty); thinnable events older than
    // 2 seconds in front of it are dropped (counted).
    std::unique_ptr<sArmEvent> Pop();
    bool Empty();
    // Empties the queue (or drops its position events) and forgets the last
    // position event and the synced flag.
    void Clear(bool positionEventsOnly);
    uint32_t Count(bool syncedOnly);
    // Whether the position events (types 0 and 1) queued make at least one set.
    bool HoldsPositionSet();
    // "queued/200 - first -> last" trigger counters of the synced events.
    std::string Text();

    // A position event was dequeued: reading 0 of a set becomes the last position event.
    void NotePositionDequeued(const sArmEvent& event, uint32_t readingIndex);
    sEventHeader LastPositionEventHeader();
    bool IsLastEventSynced() const { return m_bLastEventSynced; }
    // Forgets the last position event and the synced flag.
    void ForgetLastPosition();

    void SetThinning(bool on) { m_bEventThinning = on; }
    void CountGetEvents();
    void CountAnswer(uint8_t events);
    sEventStatistics Statistics();
    void ClearStatistics();

private:
    platform::Clock& m_clock;
    std::mutex m_csEvents;
    std::deque<std::unique_ptr<sArmEvent>> m_EventsQueue;
    sEventHeader m_LastPositionEventHeader;
    std::atomic<bool> m_bLastEventSynced{false};
    std::atomic<bool> m_bEventThinning{false};
    uint8_t m_byReadingsPerSet = 1;
    uint32_t m_dwPositionEventCounter = 0;
    uint32_t m_dwPositionEventCounterAtLastQueued = 0;
    sEventStatistics m_EventStatistics;
};
