/*
 * Adapts the tracker-server link to the interface the tracker widget reads and commands through.
 * Queries go straight to the link and nothing is cached here, so two successive reads may differ
 * if the link changed in between. Commands leave through Send, which can wait for the answer.
 */
#pragma once
// The tracker widget's view of the tracker-server link.

#include "trackerlink/mx_api.h"
#include "trackers/mx_tracker_widget_logic.h"

class cMXAPIWidgetSource : public IMXWidgetSource {
public:
    explicit cMXAPIWidgetSource(cMXAPI& link) : m_Link(link) {}

    bool IsCommandPending() const override { return m_Link.IsCommandPending(); }
    int32_t GetProbeKind() const override { return m_Link.GetProbeKind(); }
    std::vector<sMXReflectorItem> GetReflectors() const override { return m_Link.GetReflectors(); }
    int32_t GetCurrentReflectorId() const override { return m_Link.GetCurrentReflectorId(); }
    std::vector<sMXTipAdapterItem> GetTipAdapters() const override { return m_Link.GetTipAdapters(); }
    // The link's current tip adapter is indexable; the widget gets only its element 0.
    int32_t GetCurrentTipId() const override { return m_Link.GetCurrentTipAdapter()[0]; }
    std::string GetStepText() const override { return m_Link.GetStepText(); }
    std::string GetStatusText() const override { return m_Link.GetStatusText(); }
    void Send(int32_t command, std::optional<int32_t> parameter, bool wait) override;
    ResultCode SetMeasurementProfile(int32_t profile) override
    {
        // The second argument is fixed to false, so the widget cannot choose it.
        return m_Link.SetMeasurementProfile(profile, false);
    }
    ResultCode SetDisplayRTPos(bool on) override { return m_Link.SetDisplayRTPos(on); }
    ResultCode PushMeasurement(const sMXMeasurementRecord& record) override
    {
        return m_Link.PushMeasurement(record);
    }

private:
    // Not owned: the link must outlive this object.
    cMXAPI& m_Link;
};
