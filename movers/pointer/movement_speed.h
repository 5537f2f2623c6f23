#pragma once
// The movement speed of a scanner probe: the highest speed over about the last
// 500 ms of solved samples. Main thread only.

#include <cstdint>
#include <deque>

struct sMovementSample {
    double Point[3] = {0, 0, 0};
    uint32_t TimeStamp = 0;  // ms
    double Distance = 0;     // to the previous sample
    double Seconds = 0;      // since the previous sample
    double Speed = 0;        // distance per second
};

class cMovementSpeed {
public:
    static constexpr std::size_t kMaxSamples = 100;

    // Appends the sample of a solved point; the speed to the previous one.
    void Add(const double point[3], uint32_t timeStamp);
    // The highest speed from the newest sample back to the first one at least
    // 500 ms older than it (or the oldest); 0 without samples.
    double Speed() const;
    std::size_t Count() const { return m_Samples.size(); }
    void Clear() { m_Samples.clear(); }

private:
    std::deque<sMovementSample> m_Samples;
};
