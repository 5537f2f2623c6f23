/*
 * Gives the event sinks an owner whose calls can be read back, with short builders for sinks, a
 * position script and event arguments. A test wraps a RecordingOwner in a sink through MakeSink,
 * raises events whose arguments come from Object, Int or Double, and then compares the owner's
 * lists. Interface pointers are stored raw, without taking a reference, so they serve for identity
 * checks and may be used only while something else keeps the objects alive.
 */
#pragma once
// A mover stand-in for the event sinks' tests, and event arguments.

#include <stdexcept>
#include <string>
#include <vector>

#include "trackers/qbk/event_sink.h"
#include "vendorlibs/qbk/qbk_script.h"

namespace qbktest {

// Records what the sinks call; refuses pushes as told, or throws.
class RecordingOwner : public IQBKEventOwner {
public:
    // The call is recorded before the throw, so a push that throws still counts. The nth push is
    // answered by refusals[n - 1] and by 0 once the list is used up: with one entry, the first
    // push gets that code and the second succeeds.
    ResultCode PushMeasurement(qbk::IUnknown* measurement, bool dro) override
    {
        pushed.push_back(measurement);
        dros.push_back(dro);
        if (throwOnPush) throw std::runtime_error("owner failed");
        const size_t n = pushed.size();
        return n <= refusals.size() ? refusals[n - 1] : 0;
    }
    ResultCode Disconnected(const std::string& text) override
    {
        disconnections.push_back(text);
        return 0;
    }
    ResultCode UpdateMeasurementStatus(int32_t status) override
    {
        statuses.push_back(status);
        return 0;
    }
    ResultCode UpdateEnvironmentalValues(sQBKEnvironment environment) override
    {
        environments.push_back(environment);
        return 0;
    }

    ResultCode UpdateMeasurementPreconditions(qbk::IUnknown* collection) override
    {
        preconditionCollections.push_back(collection);
        return 0;
    }

    ResultCode UpdateSelectedTarget(qbk::IUnknown* target) override
    {
        // A null target gets its own text, so a test can tell a cleared selection from a new one.
        calls.push_back(target ? "UpdateSelectedTarget" : "UpdateSelectedTarget(null)");
        return 0;
    }
    ResultCode UpdateTargetCollection(qbk::IUnknown*) override
    {
        calls.push_back("UpdateTargetCollection");
        return 0;
    }
    ResultCode UpdateSelectedProbeFace(qbk::IUnknown*) override
    {
        calls.push_back("UpdateSelectedProbeFace");
        return 0;
    }
    ResultCode UpdateSelectedTip(qbk::IUnknown*) override
    {
        calls.push_back("UpdateSelectedTip");
        return 0;
    }
    // Shares the refusals list with PushMeasurement but counts its own calls, so the first entry
    // answers the first push of either sort. throwOnPush has no effect here.
    ResultCode PushTriggeredMeasurement(qbk::IUnknown* measurement) override
    {
        triggered.push_back(measurement);
        const size_t n = triggered.size();
        return n <= refusals.size() ? refusals[n - 1] : 0;
    }
    ResultCode ProbeButtonTriggerEventReceived(qbk::IUnknown*) override
    {
        calls.push_back("ProbeButtonTriggerEventReceived");
        return 0;
    }
    ResultCode StableProbingTriggerEventReceived() override
    {
        calls.push_back("StableProbingTriggerEventReceived");
        return 0;
    }

    std::vector<qbk::IUnknown*> pushed;
    std::vector<qbk::IUnknown*> triggered;
    std::vector<std::string> calls;
    std::vector<bool> dros;
    std::vector<ResultCode> refusals;
    bool throwOnPush = false;
    std::vector<std::string> disconnections;
    std::vector<int32_t> statuses;
    std::vector<sQBKEnvironment> environments;
    std::vector<qbk::IUnknown*> preconditionCollections;
};

// A sink of `Sink`'s class for `owner`, with one reference.
template <class Sink>
cComPtr<Sink> MakeSink(IQBKEventOwner& owner)
{
    return cComPtr<Sink>(new Sink(owner));
}

// A scripted live position measurement, all else zero.
inline QBKScriptedMeasurement ScriptedPosition()
{
    // The braces set each field to zero first, so a test has to fill in only the fields it is
    // about.
    QBKScriptedMeasurement s{};
    s.kind = QBK_MEASUREMENT_POSITION;
    return s;
}

inline qbk::EventArg Object(qbk::IUnknown* object)
{
    // The first field says which of the other three carries the value; the unused ones are null or
    // zero here and in the two builders below.
    return {qbk::EventArg::Object, object, 0, 0};
}
inline qbk::EventArg Int(int32_t value)
{
    return {qbk::EventArg::Int32, nullptr, value, 0};
}
inline qbk::EventArg Double(double value)
{
    return {qbk::EventArg::Double, nullptr, 0, value};
}

}  // namespace qbktest
