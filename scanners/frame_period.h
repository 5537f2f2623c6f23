#pragma once
// cFramePeriod: how often a scanner's frames arrive, on the monotonic clock. The
// data cycle reads a mover whose scanner streams faster than the mover's own
// samples as often as the frames come, so that a stripe never waits for the
// next paced cycle.

#include <chrono>

class cFramePeriod {
public:
    // A gap this long ends a stream: the next frame starts a new measure.
    static constexpr std::chrono::milliseconds kStreamGap{100};

    // A frame arrived at `now`.
    void Add(std::chrono::nanoseconds now);
    // The period between the frames, smoothed over the last few; 0 before the
    // second frame of a stream and once no frame came for kStreamGap.
    std::chrono::microseconds Period(std::chrono::nanoseconds now) const;

private:
    bool m_bStarted = false;
    std::chrono::nanoseconds m_Last{};
    double m_dPeriodNs = 0;
};
