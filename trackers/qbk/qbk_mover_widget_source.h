#pragma once
// The QBK mover as its widget's data source: the mover's status, probe and
// measurement hand-over, and the tracker's objects through the mover's tracker
// reference (none before the connection: a pointer error).

#include "trackers/qbk/qbk_widget_source.h"

class cVentrelTrackerMoverQBK;

class cQBKMoverWidgetSource : public IQBKWidgetSource {
public:
    explicit cQBKMoverWidgetSource(cVentrelTrackerMoverQBK& mover) : m_Mover(mover) {}

    ResultCode GetMeasurementStatus(std::string& text, uint32_t& state) override;
    bool IsStableProbingEnabled() override;
    void EnableStableProbing(bool on) override;
    std::string CurrentProbeName() override;

    int32_t MeasurementStatus() override;
    void StartMeasurement() override;
    void StopMeasurement() override;
    bool MeasureStationary() override;
    void ShowOverviewCamera() override;
    void Initialize() override;
    void FindReflector() override;
    bool GetRelatch() override;
    void PutRelatch(bool on) override;

    std::vector<sQBKWidgetProfile> Profiles() override;
    std::optional<sQBKWidgetProfile> SelectedProfile() override;
    void SelectProfile(int32_t index) override;
    int32_t SelectedAccuracy() override;
    void PutAccuracy(int32_t index, int32_t value) override;
    double SelectedParameter() override;
    void PutSelectedParameter(double value) override;

    std::vector<sQBKWidgetTarget> Targets() override;
    std::optional<eQBKTargetKind> SelectedTargetKind() override;
    void SelectReflector(int32_t index) override;

private:
    // Runs a call on the tracker; a library error becomes a raised text with its description.
    template <class Work>
    decltype(auto) OnTracker(Work&& work);

    cVentrelTrackerMoverQBK& m_Mover;
};
