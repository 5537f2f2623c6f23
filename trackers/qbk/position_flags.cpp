/*
 * Classifies a dequeued record by probe type and measurement kind, and detects fresh button
 * presses by comparing two button states.
 */
#include "trackers/qbk/position_flags.h"

uint32_t MeasurementPositionFlags(int32_t probeType, const sQBKMeasurementRecord& record)
{
    if (record.Type == sQBKMeasurementRecord::kNoRecord || record.bDRO != 0) return 0;
    const bool position = record.Type == 0 || record.Type == 2;
    const bool pose = record.Type == 1 || record.Type == 3;
    const bool measured = (probeType == kProbeTypeReflector && position) ||
                          ((probeType == kProbeType6DoF || probeType == kProbeType6DoFOther) && pose);
    // Both bits are set or cleared together. A triggered record (Type 4) is neither position nor
    // pose and gives 0.
    return measured ? 3u : 0u;
}

bool ProbeTypeKeepsValidBit(int32_t probeType)
{
    return probeType == kProbeTypeReflector || probeType == kProbeType6DoF ||
           probeType == kProbeType6DoFOther;
}

bool IsButtonPress(const std::array<uint8_t, 4>& buttons, const std::array<uint8_t, 4>& previous)
{
    // A button held over two cycles counts once, in the first.
    return (buttons[0] && !previous[0]) || (buttons[1] && !previous[1]);
}
