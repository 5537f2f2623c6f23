#pragma once
// The QBK mover's event sinks for the tracker, its measurements, its measurement
// status and its weather station. Dispatch ids count from 1 in each event
// interface's order.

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
