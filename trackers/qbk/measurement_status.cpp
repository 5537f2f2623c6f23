/*
 * Translates the tracker's status number and its list of preconditions into a state code and
 * reason text, and picks the status line's text from the probe's condition.
 */
#include "trackers/qbk/measurement_status.h"

#include "platform/text.h"

void MeasurementStatusToState(int32_t status, const std::vector<sQBKPrecondition>& preconditions,
                              std::string& text, uint32_t& state)
{
    // Emptied before the switch, so the early returns for 0 and 1 leave no old reason behind.
    text.clear();
    switch (status) {
        case 0:
            state = 2;
            return;
        case 1:
            state = 3;
            return;
        case 2:
            state = 1;
            break;
        default:
            break;
    }
    if (!preconditions.empty()) text += platform::Utf16ToUtf8(preconditions.front().mText) + "\r\n";
}

std::optional<uint32_t> ProbeStatusTextId(uint64_t probeId, bool identified, uint32_t probeStatusFlags)
{
    if (probeId == 0) return kStatusTextNoProbe;
    if (!identified) return kStatusTextProbeNotIdentified;
    // A missing bit signals the problem: flags 8 give the low text, 4 the high text, and 12 passes
    // both tests.
    if (!(probeStatusFlags & kProbeFlagCalibrationAtLeast0)) return kStatusTextCalibrationLow;
    if (!(probeStatusFlags & kProbeFlagCalibrationAtMost1)) return kStatusTextCalibrationHigh;
    return std::nullopt;
}

std::optional<std::u16string> PreconditionStatusText(const std::vector<sQBKPrecondition>& preconditions)
{
    if (preconditions.empty()) return std::nullopt;
    return preconditions.front().mText3;
}
