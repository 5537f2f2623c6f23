/*
 * Turns the positions a client received into figures of loss, delay and regularity. StreamFigures
 * dates each event from its stamp, sorts it into the backlog, the window or what came after, and
 * hands the window's latencies to PooledFigures. That function works out the counts and
 * percentiles, so one window and a pool of several go through the same arithmetic. IntervalFigures
 * stands apart and needs only a list of times.
 */
#include "bench/armstream/stream_figures.h"

#include <algorithm>
#include <cmath>

namespace armstream {
namespace {

constexpr uint32_t kArmTimeMask = 0xFFFFFF;

}  // namespace

// Sorts its own copy, so the caller's values keep their order. The index is cut down, not rounded:
// for 10 values and a share of 0.99, 0.99 * 9 = 8.91 picks index 8, the ninth smallest. A share
// above 1 would index past the end.
double Percentile(std::vector<double> values, double share)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[at];
}

sStreamFigures StreamFigures(const std::vector<sReceived>& positions, uint32_t rate, double windowMs)
{
    sStreamFigures figures;
    if (positions.empty() || rate == 0) return figures;
    const double start = positions.front().receivedMs;
    std::vector<double> latencies;
    std::vector<double> firstSecond;
    // Faster than 1,000 Hz several sets share a millisecond stamp. The n-th set (from
    // 0) of a stamp was made at least n periods into that millisecond: counting it
    // from there errs only high, never low (and counts a set whose partner before it
    // was lost from the stamp itself).
    const double periodMs = 1000.0 / rate;
    uint32_t previousStamp = 0;
    uint32_t ofStamp = 0;
    for (const sReceived& position : positions) {
        // The address test singles out the first position, so a first stamp of 0 is not taken for
        // a repeat of the initial previousStamp.
        ofStamp = &position != &positions.front() && position.armTime == previousStamp ? ofStamp + 1 : 0;
        previousStamp = position.armTime;
        // At 4,000 Hz the sets of one stamp count from 0, 0.25, 0.5 and 0.75 ms; the cap keeps
        // them inside the stamp's millisecond.
        const double into = std::min(ofStamp * periodMs, 1.0);
        // The event's time on the full clock: the reception less the 24-bit difference.
        const auto whole = static_cast<uint32_t>(position.receivedMs);
        // The masked unsigned difference survives the wrap of the 24-bit stamp: low bits 5 at
        // reception and a stamp of 0xFFFFFE give 7 ms.
        const double latency = static_cast<double>((whole - position.armTime) & kArmTimeMask) +
                               (position.receivedMs - static_cast<double>(whole)) - into;
        const double made = position.receivedMs - latency;
        if (made < start) {
            ++figures.before;
            figures.backlogMs = std::max(figures.backlogMs, position.receivedMs - start);
            continue;
        }
        // The window is judged by when an event was made, so one made inside it but received after
        // its end still counts.
        if (made >= start + windowMs) continue;
        latencies.push_back(latency);
        if (made < start + 1000) firstSecond.push_back(latency);
    }
    figures.latencies = std::move(latencies);
    figures.firstSecond = std::move(firstSecond);
    return PooledFigures({figures}, rate, windowMs);
}

sStreamFigures PooledFigures(const std::vector<sStreamFigures>& windows, uint32_t rate, double windowMs)
{
    sStreamFigures pooled;
    for (const sStreamFigures& window : windows) {
        pooled.latencies.insert(pooled.latencies.end(), window.latencies.begin(), window.latencies.end());
        pooled.firstSecond.insert(pooled.firstSecond.end(), window.firstSecond.begin(),
                                  window.firstSecond.end());
        pooled.before = std::max(pooled.before, window.before);
        pooled.backlogMs = std::max(pooled.backlogMs, window.backlogMs);
    }
    pooled.received = static_cast<uint32_t>(pooled.latencies.size());
    // Two windows of 5,000 ms at 100 Hz expect 1,000 events; 950 received give a fraction of 0.95.
    const double expected = static_cast<double>(windows.size()) * windowMs * rate / 1000.0;
    pooled.fraction = expected > 0 ? static_cast<double>(pooled.received) / expected : 0;
    pooled.latencyP50Ms = Percentile(pooled.latencies, 0.50);
    pooled.latencyP99Ms = Percentile(pooled.latencies, 0.99);
    pooled.firstSecondP99Ms = Percentile(pooled.firstSecond, 0.99);
    return pooled;
}

sIntervalFigures IntervalFigures(const std::vector<double>& timesMs)
{
    sIntervalFigures figures;
    if (timesMs.size() < 2) return figures;
    std::vector<double> intervals;
    for (std::size_t i = 1; i < timesMs.size(); ++i) intervals.push_back(timesMs[i] - timesMs[i - 1]);
    double sum = 0;
    for (double interval : intervals) sum += interval;
    figures.meanMs = sum / static_cast<double>(intervals.size());
    double squares = 0;
    for (double interval : intervals) squares += (interval - figures.meanMs) * (interval - figures.meanMs);
    figures.deviationMs = std::sqrt(squares / static_cast<double>(intervals.size()));
    figures.worstMs = *std::max_element(intervals.begin(), intervals.end());
    return figures;
}

}  // namespace armstream
