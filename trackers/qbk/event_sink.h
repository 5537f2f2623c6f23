#pragma once
// The base of the QBK mover's event sinks: an object that answers one event
// interface of the tracker library and turns each event into a call on its owner.
// Events arrive on the library's own threads. Invoke is the dispatch boundary:
// whatever a handler raises (a failed library call, any other error) is caught and
// logged there and reported to the library as a failure code, so nothing ever
// escapes onto a library thread.

#include <atomic>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "foundation/result_codes.h"
#include "trackers/qbk/com_ptr.h"
#include "trackers/qbk/tracker_records.h"

// What the sinks call on the mover (each takes the mover's own locks).
class IQBKEventOwner {
public:
    virtual ~IQBKEventOwner() = default;
    virtual ResultCode PushMeasurement(qbk::IUnknown* measurement, bool dro) = 0;
    // The tracker reported its disconnection; `text` says why.
    virtual ResultCode Disconnected(const std::string& text) = 0;
    virtual ResultCode UpdateMeasurementStatus(int32_t status) = 0;
    virtual ResultCode UpdateEnvironmentalValues(sQBKEnvironment environment) = 0;
    virtual ResultCode UpdateMeasurementPreconditions(qbk::IUnknown* collection) = 0;
    // The selected target (null: none) and the target list changed.
    virtual ResultCode UpdateSelectedTarget(qbk::IUnknown* target) = 0;
    virtual ResultCode UpdateTargetCollection(qbk::IUnknown* collection) = 0;
    virtual ResultCode UpdateSelectedProbeFace(qbk::IUnknown* face) = 0;
    virtual ResultCode UpdateSelectedTip(qbk::IUnknown* tip) = 0;
    // One measurement of the tracker-mounted scanner's triggered series.
    virtual ResultCode PushTriggeredMeasurement(qbk::IUnknown* measurement) = 0;
    // The measurements of one batch in order, none of another batch in between;
    // the result of each.
    virtual std::vector<ResultCode> PushTriggeredMeasurements(std::span<qbk::IUnknown* const> measurements)
    {
        std::vector<ResultCode> results;
        for (qbk::IUnknown* measurement : measurements)
            results.push_back(PushTriggeredMeasurement(measurement));
        return results;
    }
    // A probe button's event (its information object) and a stable-probing trigger.
    virtual ResultCode ProbeButtonTriggerEventReceived(qbk::IUnknown* eventInfo) = 0;
    virtual ResultCode StableProbingTriggerEventReceived() = 0;
};

class cQBKEventSink : public qbk::IEventSink {
public:
    cQBKEventSink(IQBKEventOwner& owner, const qbk::Guid& eventIid) : m_owner(owner), m_eventIid(eventIid) {}
    cQBKEventSink(const cQBKEventSink&) = delete;
    cQBKEventSink& operator=(const cQBKEventSink&) = delete;

    qbk::HResult QueryInterface(const qbk::Guid& iid, void** object) override;
    uint32_t AddRef() override { return ++m_count; }
    uint32_t Release() override;
    qbk::HResult Invoke(int32_t dispId, const qbk::EventArg* args, uint32_t count) override;

protected:
    virtual ~cQBKEventSink() = default;
    // Handles event `dispId`; false when the sink has no such event.
    virtual bool Dispatch(int32_t dispId, std::span<const qbk::EventArg> args) = 0;
    // The sink's class name, the source of its log lines.
    virtual const char* Name() const = 0;

    IQBKEventOwner& m_owner;

private:
    qbk::Guid m_eventIid;
    std::atomic<uint32_t> m_count{1};
};

// Event arguments, checked: a missing argument or one of another kind raises.
qbk::IUnknown* ObjectArg(std::span<const qbk::EventArg> args, size_t index);
int32_t Int32Arg(std::span<const qbk::EventArg> args, size_t index);
double DoubleArg(std::span<const qbk::EventArg> args, size_t index);

// The refused items of a collection pushed item by item.
struct sQBKRefusals {
    uint32_t count = 0;
    ResultCode last = 0;
};
// Calls `push` for each item of `collection` (asked for `iid`), reading its count
// again before each item: the collection may change meanwhile.
sQBKRefusals PushEachItem(qbk::IUnknown* collection, const qbk::Guid& iid,
                          const std::function<ResultCode(qbk::IUnknown*)>& push);

// "%s %s %ld" of an information object's first text, second text and number.
std::string InformationText(qbk::IUnknown* information);
