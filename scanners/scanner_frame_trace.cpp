/*
 * Writes a scanner frame's trigger entries to the trace log, repeating the frame-wide exposure
 * time and point counts on each line.
 */
#include "scanners/scanner_frame_trace.h"

#include <algorithm>

#include "foundation/log/log.h"

void TraceScannerFrame(const char* label, const sScannerFrame& frame, std::size_t entries)
{
    // The trigger arrays hold 10 entries, so a request for 12 is cut to 10 instead of reading past
    // them.
    const std::size_t count = std::min(entries, kMaxFrameTriggers);
    for (std::size_t j = 0; j < count; ++j) {
        if (frame.TriggerNumber[j] == 0 && frame.DelaySinceLastTrigger[j] == 0 &&
            frame.DelaySinceExposure[j] == 0)
            continue;
        LogTrace(
            "%s;index=%ld;TriggerNumber=%ld;DelaySinceLastTrigger=%.3lf;DelaySinceExposure=%.3lf;"
            "ExposureTime=%.3lf;NbPoints=%lu;NbValidPoints=%lu",
            label, static_cast<long>(j), frame.TriggerNumber[j], frame.DelaySinceLastTrigger[j],
            frame.DelaySinceExposure[j], frame.ExposureTime, frame.NbPoints, frame.NbValidPoints);
    }
}
