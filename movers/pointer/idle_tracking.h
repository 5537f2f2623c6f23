#pragma once
// How long the probe has not moved: the idle clock restarts whenever two solved
// samples in a row are more than 1 length unit apart. Main thread only.

#include <cstdint>
#include <string>

#include "platform/clock.h"

struct sIdleTracking {
    bool XYZOK = false;  // the previous sample was solved
    double LastPosition[3] = {0, 0, 0};
    bool IdleSinceOK = false;  // the idle clock runs
    uint32_t IdleSince = 0;    // tick of the last move
    uint32_t IdleTime = 0;     // ms since then; 0 while the clock does not run

    // One sample: its probe position and whether it was solved.
    void Update(platform::Clock& clock, const double position[3], bool solved);
    void Clear() { *this = sIdleTracking{}; }
    // "XYZOK=%lu, IdleSinceOK=%lu, IdleSince=%lu, IdleTime=%lu"
    std::string Text() const;
};
