/*
 * Answers the bar's questions from public fields and appends its requests to lists in call order.
 * Nothing feeds back: a sent command leaves pending, the current reflector and the tip as they
 * were, so a test plays the tracker's answer by changing those fields itself.
 */
#pragma once
// The link as the tracker widget's bar sees it: its state is set by the test and
// every command, profile, real-time switch and measurement the bar sends is
// recorded. Read and written on one thread at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "trackers/mx_tracker_widget_source.h"

namespace trackerstest {

struct sSent {
    int32_t command;
    std::optional<int32_t> parameter;
    bool wait;
    // Lets a test compare whole entries; a missing parameter differs from a parameter of 0.
    bool operator==(const sSent&) const = default;
};

class cRecordedWidgetSource : public IMXWidgetSource {
public:
    bool IsCommandPending() const override { return pending; }
    int32_t GetProbeKind() const override { return kind; }
    std::vector<sMXReflectorItem> GetReflectors() const override { return reflectors; }
    int32_t GetCurrentReflectorId() const override { return currentReflector; }
    std::vector<sMXTipAdapterItem> GetTipAdapters() const override { return tips; }
    int32_t GetCurrentTipId() const override { return currentTip; }
    std::string GetStepText() const override { return step; }
    std::string GetStatusText() const override { return "OnGetReflectorAnswer OK"; }
    void Send(int32_t command, std::optional<int32_t> parameter, bool wait) override
    {
        sent.push_back({command, parameter, wait});
    }
    ResultCode SetMeasurementProfile(int32_t profile) override
    {
        // Recorded even when profileResult is set to an error, so a test can see the attempt as
        // well as the bar's reaction to the failure.
        profiles.push_back(profile);
        return profileResult;
    }
    ResultCode SetDisplayRTPos(bool on) override
    {
        displayRTPos.push_back(on);
        return rtResult;
    }
    ResultCode PushMeasurement(const sMXMeasurementRecord& record) override
    {
        pushed.push_back(record);
        return 0;
    }

    bool pending = false;
    int32_t kind = MX_PROBE_REFLECTOR;
    std::string step = "Step=2 (Ready)";
    // The second number of an entry is its id, so currentReflector 4 picks the 0.5in one. A test
    // that replaces the list has to keep the two in step.
    std::vector<sMXReflectorItem> reflectors{{2, 3, 5, 38.1, "CCR 1.5in"}, {2, 4, 6, 12.7, "CCR 0.5in"}};
    int32_t currentReflector = 4;
    std::vector<sMXTipAdapterItem> tips;
    int32_t currentTip = 0;
    std::vector<sSent> sent;
    std::vector<int32_t> profiles;
    ResultCode profileResult = 0;
    std::vector<bool> displayRTPos;
    ResultCode rtResult = 0;
    std::vector<sMXMeasurementRecord> pushed;
};

}  // namespace trackerstest
