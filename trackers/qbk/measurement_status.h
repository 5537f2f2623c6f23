#pragma once
// How the tracker's measurement status and its preconditions read for the mover's
// callers: a state code (2 ready, 3 measuring, 1 not ready) with the reason text,
// and the choice of the status line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "trackers/qbk/tracker_records.h"

// Tracker status 0 -> state 2, 1 -> state 3, 2 -> state 1; another status leaves
// `state` as it is. Statuses other than 0 and 1 append the first precondition's text
// and CR LF to `text` (emptied first) when there is one.
void MeasurementStatusToState(int32_t status, const std::vector<sQBKPrecondition>& preconditions,
                              std::string& text, uint32_t& state);

// Text ids of the status line.
inline constexpr uint32_t kStatusTextNoProbe = 30023;
inline constexpr uint32_t kStatusTextProbeNotIdentified = 30057;
inline constexpr uint32_t kStatusTextCalibrationLow = 60036;
inline constexpr uint32_t kStatusTextCalibrationHigh = 60037;
inline constexpr uint32_t kStatusTextNoPrecondition = 10862;
inline constexpr uint32_t kStatusIconTracker = 20218;

// Probe status flags the status line looks at.
inline constexpr uint32_t kProbeFlagCalibrationAtLeast0 = 4;
inline constexpr uint32_t kProbeFlagCalibrationAtMost1 = 8;

// The status line's text id for the current probe, in priority order: no probe, a
// probe not identified, a calibration value below 0, one above 1. Nothing when the
// probe is ready and the tracker's measurement state decides.
std::optional<uint32_t> ProbeStatusTextId(uint64_t probeId, bool identified, uint32_t probeStatusFlags);

// The status line of a ready probe while the tracker's measurement status is 2 (not
// ready): the shown text of the first precondition, or nothing (the caller shows
// kStatusTextNoPrecondition) when the list is empty.
std::optional<std::u16string> PreconditionStatusText(const std::vector<sQBKPrecondition>& preconditions);
