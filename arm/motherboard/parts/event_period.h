#pragma once
// cEventPeriod: the arm's own period between position sets, measured from the
// 24-bit millisecond time stamps of the sets handed out. One measure spans at least
// 20 ms of sets, so that sets closer than a millisecond still give their mean
// period; until the first such span, the first two sets give a first measure. A
// step backwards or a gap of more than a second (the arm stopped streaming) starts
// a new span and keeps the last measure.

#include <atomic>
#include <chrono>
#include <cstdint>

class cEventPeriod {
public:
    // The time stamp of the next position set, in the arm's 24-bit milliseconds.
    void Add(uint32_t timestamp);
    // Forgets the span and the measure (a new connection).
    void Reset();
    // The period of the last measure, at least 1 µs; 0 before the first two sets.
    // May be read from any thread.
    std::chrono::microseconds Period() const { return std::chrono::microseconds(m_dwPeriodUs); }

private:
    bool m_bStarted = false;
    uint32_t m_dwFirst = 0;
    uint32_t m_dwLast = 0;
    uint32_t m_dwSets = 0;
    std::atomic<uint32_t> m_dwPeriodUs{0};
};
