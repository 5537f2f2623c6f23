#pragma once
// Calls per second of successful data reads. The window restarts after a pause of
// more than 1000 ms or after 5000 ms; every tenth call the rate becomes count /
// elapsed seconds, once more than 1 s has elapsed in the window.

#include <cstdint>

#include "platform/clock.h"

class cRateMeter {
public:
    explicit cRateMeter(platform::Clock& clock) : m_clock(clock) { Start(); }
    void Start();
    // One successful call.
    void Update();
    double GetRate() const { return m_dRate; }
    uint32_t GetCount() const { return m_dwCount; }

private:
    platform::Clock& m_clock;
    uint32_t m_dwWindowStart = 0;
    uint32_t m_dwLast = 0;
    uint32_t m_dwCount = 0;
    double m_dRate = 0;
};
