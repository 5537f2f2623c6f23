#pragma once
// The figures of a stream of positions as a client received them: which of the
// arm's events arrived, how late, and how regularly.

#include <cstdint>
#include <vector>

namespace armstream {

// One position: when the client received it (monotonic ms) and the time stamp of its
// arm event (the arm's 24-bit ms on the same monotonic clock).
struct sReceived {
    double receivedMs;
    uint32_t armTime;
};

struct sStreamFigures {
    double fraction = 0;      // received / the arm's events in the window
    double latencyP50Ms = 0;  // over the window
    double latencyP99Ms = 0;
    double firstSecondP99Ms = 0;      // over the first second of the window
    uint32_t received = 0;            // in the window
    uint32_t before = 0;              // events older than the window (the arm's backlog)
    double backlogMs = 0;             // from the first position to the backlog's last one
    std::vector<double> latencies;    // of the window's events, in the order received
    std::vector<double> firstSecond;  // of its first second's
};

// The value below which `share` (0 to 1) of the values lie; 0 for none.
double Percentile(std::vector<double> values, double share);

// The window starts at the first position's reception and lasts `windowMs`; the arm
// makes `rate` events a second.
sStreamFigures StreamFigures(const std::vector<sReceived>& positions, uint32_t rate, double windowMs);

// The figures of several windows of one rate as if of one: the percentiles over
// all their latencies, the share of all their events, the largest backlog.
sStreamFigures PooledFigures(const std::vector<sStreamFigures>& windows, uint32_t rate, double windowMs);

struct sIntervalFigures {
    double meanMs = 0;
    double deviationMs = 0;  // standard deviation
    double worstMs = 0;
};

// The intervals between successive times (ms).
sIntervalFigures IntervalFigures(const std::vector<double>& timesMs);

}  // namespace armstream
