#pragma once
// The pacing of the main loop: how long each cycle waits so that the loop runs at
// the wanted rate on average. The loop keeps a deadline in fractional
// milliseconds and moves it one period per cycle; each wait is the whole
// milliseconds up to the deadline, so the part of a millisecond that a wait
// leaves out is carried into the next cycle and the average period is the wanted
// one. A loop that fell more than one period behind (a long request, a slow
// mover) starts afresh from now instead of catching up with a burst of cycles.

#include <cstdint>

class cLoopPacing {
public:
    // The wait of the cycle that starts at `now` (tick count in ms) for the
    // wanted rate in Hz. A rate of 0 waits not at all. `rateChanged` is set when
    // the wanted rate differs from the previous cycle's.
    uint32_t NextWait(uint32_t now, uint32_t wantedRate, bool& rateChanged);
    // Forgets the deadline: the next cycle starts a new period.
    void Reset();

private:
    uint32_t m_dwWantedRate = 0;
    bool m_bStarted = false;
    uint32_t m_dwBase = 0;   // tick count the deadline counts from
    double m_dDeadline = 0;  // ms after the base
};
