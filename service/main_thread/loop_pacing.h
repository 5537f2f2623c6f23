#pragma once
// The pacing of the main loop: how long each cycle waits so that the loop runs at
// the wanted rate. The loop keeps the deadline of its next cycle on the monotonic
// clock and moves it one period per cycle; each wait reaches that deadline to the
// microsecond, so the cycles fall on a steady beat whatever part of a millisecond
// a period has. A loop that fell more than one period behind (a long request, a
// slow mover) starts afresh from now instead of catching up with a burst of cycles.

#include <chrono>
#include <cstdint>

class cLoopPacing {
public:
    // The wait of the cycle that starts at `now` (monotonic time) for the wanted
    // rate in Hz. A rate of 0 waits not at all. `rateChanged` is set when the
    // wanted rate differs from the previous cycle's.
    std::chrono::microseconds NextWait(std::chrono::nanoseconds now, uint32_t wantedRate, bool& rateChanged);
    // Forgets the deadline: the next cycle starts a new period.
    void Reset();

private:
    uint32_t m_dwWantedRate = 0;
    bool m_bStarted = false;
    std::chrono::nanoseconds m_Deadline{};  // of the cycle after the one that waits
};
