/*
 * Keeps a history of solved probe points, each with its speed from the point before, so that
 * asking for the peak only scans stored values.
 */
#include "movers/pointer/movement_speed.h"

#include <algorithm>

#include "movers/mover_math.h"

void cMovementSpeed::Add(const double point[3], uint32_t timeStamp)
{
    sMovementSample sample;
    std::copy(point, point + 3, sample.Point);
    sample.TimeStamp = timeStamp;
    if (!m_Samples.empty()) {
        const sMovementSample& previous = m_Samples.back();
        sample.Distance = mover_math::Distance(previous.Point, sample.Point);
        // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 it
        // gives 32 ms, so 0.032 s.
        sample.Seconds = static_cast<uint32_t>(timeStamp - previous.TimeStamp) / 1000.0;
        // Two samples with the same tick get speed 0 instead of a division by zero.
        sample.Speed = sample.Seconds > 0 ? sample.Distance / sample.Seconds : 0;
    }
    m_Samples.push_back(sample);
    while (m_Samples.size() > kMaxSamples) m_Samples.pop_front();
}

double cMovementSpeed::Speed() const
{
    if (m_Samples.empty()) return 0;
    const uint32_t newest = m_Samples.back().TimeStamp;
    double speed = 0;
    for (auto it = m_Samples.rbegin(); it != m_Samples.rend(); ++it) {
        speed = std::max(speed, it->Speed);
        // Tested after the maximum, so the sample that reaches 500 ms still counts.
        if (static_cast<uint32_t>(newest - it->TimeStamp) >= 500) break;
    }
    return speed;
}
