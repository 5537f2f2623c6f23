#pragma once
// The position history of a locator: the readings since the last lock, and how
// long the probe has rested. A rest counts once the probe stayed in place for the
// window of 60 readings; the rest position is the trimmed mean of the stable
// readings of that rest.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "references/geometry/geometry_types.h"

struct sHistorySample {
    uint32_t dwTick = 0;
    sGeoPoint Direction;
    sGeoPoint Centre;
    bool bStable = false;
    bool bLocked = false;
    bool bEndOfRest = false;
};

class cPositionHistory {
public:
    static constexpr uint32_t kWindow = 60;
    static constexpr std::size_t kCapacity = 10000;

    // Appends a sample (emptying a history that holds more than the capacity
    // first) and counts the run of stable samples before it. True when that run has
    // just reached the window.
    bool Push(const sHistorySample& sample);
    // The sample pushed last; the history is not empty.
    sHistorySample& Newest() { return m_Samples.back(); }
    // Empties the samples; the run counters stay.
    void Clear() { m_Samples.clear(); }
    // Empties the samples and the run counters.
    void Reset();
    uint32_t LongestRun() const { return m_dwLongestRun; }
    void ResetLongestRun() { m_dwLongestRun = 0; }
    std::size_t Size() const { return m_Samples.size(); }

    // The centre of the rest that the newest sample ends: the stable samples walked
    // back from the one before the newest, up to the first non-stable sample once a
    // window's worth is collected (a shorter run before it is dropped, and an
    // end-of-rest mark stops the walk); above 20 samples, a fifth is trimmed at
    // each end. None when no stable sample is found.
    std::optional<sGeoPoint> RestCentre() const;

private:
    std::vector<sHistorySample> m_Samples;
    uint32_t m_dwRun = 0;
    uint32_t m_dwLongestRun = 0;
};
