#pragma once
// The QBK mover and tracker as the widget sees them: the state is set by the
// test, every command and value written is recorded, and every call checks that
// the widget holds its mover lock. Used on one thread at a time.

#include <future>
#include <string>
#include <vector>

#include "foundation/error_raising.h"
#include "trackers/qbk/qbk_widget_mover.h"
#include "trackers/qbk/qbk_widget_source.h"

namespace trackerstest {

// True when another thread cannot take the widget's mover lock now.
inline bool QBKMoverLockHeld()
{
    // A second thread has to try, because try_lock on a std::mutex by the thread that already owns
    // it is undefined. get() waits for the answer before the caller goes on.
    return std::async(std::launch::async,
                      [] {
                          std::mutex& lock = QBKWidgetMover().Lock();
                          // A failed try means that some thread holds the mutex, not that the
                          // calling one does.
                          if (!lock.try_lock()) return true;
                          lock.unlock();
                          return false;
                      })
        .get();
}

class cRecordedQBKSource : public IQBKWidgetSource {
public:
    ResultCode GetMeasurementStatus(std::string& text, uint32_t& state) override
    {
        // Text and state are filled in whatever statusResult is, so a failing result still comes
        // with both.
        Note("GetMeasurementStatus");
        text = moverText;
        state = moverState;
        return statusResult;
    }
    // The comma operator runs Note first and then yields the field as the return value.
    bool IsStableProbingEnabled() override { return Note("IsStableProbingEnabled"), stableProbing; }
    void EnableStableProbing(bool on) override
    {
        // Only the text is recorded; stableProbing keeps the value the test gave it.
        Command(on ? "EnableStableProbing(1)" : "EnableStableProbing(0)");
    }
    std::string CurrentProbeName() override { return Note("CurrentProbeName"), probeName; }

    int32_t MeasurementStatus() override { return Note("MeasurementStatus"), status; }
    void StartMeasurement() override { Command("StartMeasurement"); }
    void StopMeasurement() override { Command("StopMeasurement"); }
    bool MeasureStationary() override { return Command("MeasureStationary"), measurementComes; }
    void ShowOverviewCamera() override { Command("ShowOverviewCamera"); }
    void Initialize() override { Command("Initialize"); }
    void FindReflector() override { Command("FindReflector"); }
    bool GetRelatch() override { return Note("GetRelatch"), relatch; }
    void PutRelatch(bool on) override { Command(on ? "PutRelatch(1)" : "PutRelatch(0)"); }

    std::vector<sQBKWidgetProfile> Profiles() override { return Note("Profiles"), profiles; }
    std::optional<sQBKWidgetProfile> SelectedProfile() override
    {
        Note("SelectedProfile");
        // A negative index stands for no selection. An index past the end, such as 3 with the
        // three default profiles, makes at() throw std::out_of_range.
        if (selectedProfile < 0) return std::nullopt;
        return profiles.at(static_cast<std::size_t>(selectedProfile));
    }
    void SelectProfile(int32_t index) override
    {
        // Command comes first, so a raised failure leaves the old selection in place.
        Command("SelectProfile(" + std::to_string(index) + ")");
        selectedProfile = index;
    }
    int32_t SelectedAccuracy() override { return Note("SelectedAccuracy"), accuracy; }
    void PutAccuracy(int32_t index, int32_t value) override
    {
        Command("PutAccuracy(" + std::to_string(index) + "," + std::to_string(value) + ")");
    }
    double SelectedParameter() override { return Note("SelectedParameter"), parameter; }
    void PutSelectedParameter(double value) override
    {
        // Note instead of Command: the value goes to parameterWrites and not to `commands`, so
        // `failing` has no effect here.
        Note("PutSelectedParameter");
        parameterWrites.push_back(value);
    }

    std::vector<sQBKWidgetTarget> Targets() override { return Note("Targets"), targets; }
    std::optional<eQBKTargetKind> SelectedTargetKind() override
    {
        Note("SelectedTargetKind");
        // With several targets marked, the first in the list decides.
        for (const sQBKWidgetTarget& target : targets)
            if (target.bSelected) return target.kind;
        return std::nullopt;
    }
    void SelectReflector(int32_t index) override
    {
        Command("SelectReflector(" + std::to_string(index) + ")");
    }

    // The mover's side.
    std::string moverText = "Tracker not initialized";
    uint32_t moverState = 1;
    ResultCode statusResult = 0;
    bool stableProbing = false;
    std::string probeName = "SMR 1.5in";
    // The tracker's side.
    int32_t status = 0;
    bool measurementComes = true;
    bool relatch = false;
    std::vector<sQBKWidgetProfile> profiles = {{"Stationary", eQBKProfileKind::Stationary},
                                               {"Continuous Time", eQBKProfileKind::ContinuousTime},
                                               {"Continuous Distance", eQBKProfileKind::ContinuousDistance}};
    int32_t selectedProfile = 0;
    int32_t accuracy = 1;
    double parameter = 2.5;
    std::vector<sQBKWidgetTarget> targets;
    // A command of this name raises this text.
    std::string failing, failure;

    // A command that raises is not added here, though it is counted in `calls`.
    std::vector<std::string> commands;
    std::vector<double> parameterWrites;
    int calls = 0;
    int callsWithoutLock = 0;

private:
    void Note(const char*)
    {
        ++calls;
        if (!QBKMoverLockHeld()) ++callsWithoutLock;
    }
    void Command(const std::string& name)
    {
        Note(nullptr);
        // The whole text is compared, arguments included: "PutAccuracy(0,2)" fails that one call
        // and leaves "PutAccuracy(0,1)" working.
        if (name == failing) RaiseError("%s", failure);
        commands.push_back(name);
    }
};

}  // namespace trackerstest
