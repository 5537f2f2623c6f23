#pragma once
// The QBK mover's event sinks for the tracker, its measurements, its measurement
// status and its weather station. Dispatch ids count from 1 in each event
// interface's order.

#include "foundation/stopwatch.h"
#include "platform/clock.h"
#include "trackers/qbk/event_sink.h"

// Information (1), error (2) and warning (3) messages, initialisation finished (4), disconnected (5).
class cQBKEventSink_Tracker final : public cQBKEventSink {
public:
    explicit cQBKEventSink_Tracker(IQBKEventOwner& owner) : cQBKEventSink(owner, qbk::DIID_TrackerEvents) {}

private:
    bool Dispatch(int32_t dispId, std::span<const qbk::EventArg> args) override;
    const char* Name() const override { return "cQBKEventSink_Tracker"; }
    void OnDisconnected(qbk::IUnknown* info);
    // Logs a message answering `iid` at `level` ("Info", "Error" or "Warn").
    void OnMessage(const char* handler, qbk::IUnknown* message, const qbk::Guid& iid, const char* level);
};

// Measurements arrived (1): each one is pushed, the refused ones counted.
class cQBKEventSink_MeasurementSettings final : public cQBKEventSink {
public:
    explicit cQBKEventSink_MeasurementSettings(IQBKEventOwner& owner)
        : cQBKEventSink(owner, qbk::DIID_MeasurementEvents)
    {
    }

private:
    bool Dispatch(int32_t dispId, std::span<const qbk::EventArg> args) override;
    const char* Name() const override { return "cQBKEventSink_MeasurementSettings"; }
    void OnMeasurementArrived(qbk::IUnknown* measurements, qbk::IUnknown* info);
};

// The measurement status changed (1).
class cQBKEventSink_MeasurementStatus final : public cQBKEventSink {
public:
    explicit cQBKEventSink_MeasurementStatus(IQBKEventOwner& owner)
        : cQBKEventSink(owner, qbk::DIID_MeasurementStatusEvents)
    {
    }

private:
    bool Dispatch(int32_t dispId, std::span<const qbk::EventArg> args) override;
    const char* Name() const override { return "cQBKEventSink_MeasurementStatus"; }
};

// The weather station's three values changed (1).
class cQBKEventSink_MeteoStation final : public cQBKEventSink {
public:
    explicit cQBKEventSink_MeteoStation(IQBKEventOwner& owner)
        : cQBKEventSink(owner, qbk::DIID_MeteoStationEvents)
    {
    }

private:
    bool Dispatch(int32_t dispId, std::span<const qbk::EventArg> args) override;
    const char* Name() const override { return "cQBKEventSink_MeteoStation"; }
};

// The measurement preconditions changed (1).
class cQBKEventSink_MeasurementPreconditionCollection final : public cQBKEventSink {
public:
    explicit cQBKEventSink_MeasurementPreconditionCollection(IQBKEventOwner& owner)
        : cQBKEventSink(owner, qbk::DIID_PreconditionCollectionEvents)
    {
    }

private:
    bool Dispatch(int32_t dispId, std::span<const qbk::EventArg> args) override;
    const char* Name() const override { return "cQBKEventSink_MeasurementPreconditionCollection"; }
};

// The target selection (1), the preselection (2), the target's live position (3)
// and the target list (4) changed.
class cQBKEventSink_TargetCollection final : public cQBKEventSink {
public:
    explicit cQBKEventSink_TargetCollection(IQBKEventOwner& owner)
        : cQBKEventSink(owner, qbk::DIID_TargetCollectionEvents)
    {
    }

private:
    bool Dispatch(int32_t dispId, std::span<const qbk::EventArg> args) override;
    const char* Name() const override { return "cQBKEventSink_TargetCollection"; }
    void OnTargetPositionChanged(qbk::IUnknown* position);
};

// The selected face (1) and the face list (2) of the current target changed.
class cQBKEventSink_ProbeFaceCollection final : public cQBKEventSink {
public:
    explicit cQBKEventSink_ProbeFaceCollection(IQBKEventOwner& owner)
        : cQBKEventSink(owner, qbk::DIID_ProbeFaceCollectionEvents)
    {
    }

private:
    bool Dispatch(int32_t dispId, std::span<const qbk::EventArg> args) override;
    const char* Name() const override { return "cQBKEventSink_ProbeFaceCollection"; }
};

// The selected tip (1) and the tip list (2) of the current target changed.
class cQBKEventSink_TipCollection final : public cQBKEventSink {
public:
    explicit cQBKEventSink_TipCollection(IQBKEventOwner& owner)
        : cQBKEventSink(owner, qbk::DIID_TipCollectionEvents)
    {
    }

private:
    bool Dispatch(int32_t dispId, std::span<const qbk::EventArg> args) override;
    const char* Name() const override { return "cQBKEventSink_TipCollection"; }
};

// Triggered measurements of the tracker-mounted scanner arrived (1); each event is timed.
class cQBKEventSink_CustomTriggerProfile final : public cQBKEventSink {
public:
    explicit cQBKEventSink_CustomTriggerProfile(IQBKEventOwner& owner,
                                                platform::Clock& clock = platform::SystemClock())
        : cQBKEventSink(owner, qbk::DIID_CustomTriggerProfileEvents), m_Stopwatch(clock)
    {
    }
    // Logs the timing of the handled events. Read without a lock: the caller
    // disconnects the sink right after.
    void LogStatistics() const;

private:
    bool Dispatch(int32_t dispId, std::span<const qbk::EventArg> args) override;
    const char* Name() const override { return "cQBKEventSink_CustomTriggerProfile"; }
    void OnTriggeredMeasurementsArrived(qbk::IUnknown* measurements);

    cPrecisionStopwatch m_Stopwatch;
};

// A trigger of the tracker happened (1): a probe button or stable probing.
class cQBKEventSink_TriggerCollection final : public cQBKEventSink {
public:
    explicit cQBKEventSink_TriggerCollection(IQBKEventOwner& owner)
        : cQBKEventSink(owner, qbk::DIID_TriggerCollectionEvents)
    {
    }

private:
    bool Dispatch(int32_t dispId, std::span<const qbk::EventArg> args) override;
    const char* Name() const override { return "cQBKEventSink_TriggerCollection"; }
    void OnTriggerHappened(qbk::IUnknown* trigger, qbk::IUnknown* eventInfo);
};
