#pragma once
// The reception statistics (frames received from the sensor, counted by the
// drivers) and the combination statistics (stripes made, frames dropped) of a
// scanner, with the texts the scanner loop logs and the widget shows.

#include <cstdint>
#include <string>

#include "foundation/stopwatch.h"

class cReceptionStatistics {
public:
    explicit cReceptionStatistics(platform::Clock& clock) : m_Pass(clock), m_Reception(clock) {}
    virtual ~cReceptionStatistics() = default;

    // Zeroes the counters and the reception timing; starts the pass anew.
    void Reset();
    // "Reception statistics: NbReceivedScanLines=..., ReceptionFunction=min<mean<max".
    virtual std::string Text();

    uint32_t LastScanLineNbPoints = 0;
    uint32_t NbReceivedPoints = 0;
    uint32_t NbReceivedScanLines = 0;
    uint32_t NbUnreceivedScanLines = 0;
    uint32_t NbEmptyScanLines = 0;
    cStopwatch m_Pass;                // the pass since the last Reset
    cPrecisionStopwatch m_Reception;  // the drivers' reception function
};

class cCombinationStatistics {
public:
    explicit cCombinationStatistics(platform::Clock& clock) : m_Combination(clock) {}
    virtual ~cCombinationStatistics() = default;

    // Zeroes the counters and the combination timing.
    void Reset();
    // "Combination statistics: OverallNbScanLines=..., CombinationFunction=min<mean<max".
    virtual std::string Text();

    uint32_t LastScanLineNbPoints = 0;
    uint32_t NbPoints = 0;
    uint32_t OverallNbScanLines = 0;
    uint32_t NbEmptyScanLines = 0;
    uint32_t NbNonEmptyScanLines = 0;
    uint32_t NbDroppedScanLines = 0;    // scanner frames dropped anywhere
    uint32_t NbDroppedMoverFrames = 0;  // mover frames dropped unused while matching
    cPrecisionStopwatch m_Combination;
};
