// The sinks of the tracker-mounted scanner's triggered measurements and of the
// tracker's triggers (probe buttons, stable probing).
#include "foundation/log/log.h"
#include "trackers/qbk/event_sinks.h"
#include "trackers/qbk/measurement_reader.h"

namespace {

const char* QBKButtonName(int32_t button)
{
    // The table is indexed by the number itself, so its order is the mapping: 0 gives ButtonA and
    // 3 gives ButtonD.
    static constexpr const char* kNames[] = {"ButtonA", "ButtonB", "ButtonC", "ButtonD"};
    // The range test comes before the lookup; a number such as -1 or 4 gives an empty text, which
    // the trace line can still print.
    return button >= 0 && button < 4 ? kNames[button] : "";
}

const char* QBKButtonEventName(int32_t event)
{
    static constexpr const char* kNames[] = {"None", "Up", "Down", "Double-click"};
    return event >= 0 && event < 4 ? kNames[event] : "";
}

}  // namespace

bool cQBKEventSink_CustomTriggerProfile::Dispatch(int32_t dispId, std::span<const qbk::EventArg> args)
{
    // Another event id is reported as not handled and leaves the stopwatch and the owner
    // untouched.
    if (dispId != 1) return false;
    OnTriggeredMeasurementsArrived(ObjectArg(args, 1));
    return true;
}

void cQBKEventSink_CustomTriggerProfile::OnTriggeredMeasurementsArrived(qbk::IUnknown* measurements)
{
    static constexpr const char* kName = "cQBKEventSink_CustomTriggerProfile::OnTriggeredMeasurementsArrived";
    LogTrace("%s ...", kName);
    // A missing collection is raised before the stopwatch starts, so it does not count as a cycle.
    if (!measurements) throw sQBKComError{qbk::E_Pointer, "triggered measurements"};
    m_Stopwatch.Start();
    // The batch is gathered first and pushed as one, so that no other batch comes in between.
    int32_t index = 0;
    std::vector<cComPtr<qbk::IUnknown>> batch;
    PushEachItem(measurements, qbk::IID_TriggeredMeasurementCollection, [&](qbk::IUnknown* m) {
        LogTrace("%s - Measurement %ld", kName, index++);
        // The reference added here keeps the item alive after the callback returns, until the
        // batch is released at the end of the method. A null item is kept as a null entry.
        if (m) m->AddRef();
        batch.emplace_back(m);
        // Gathering reports success for each item; refusals are counted later, from the codes of
        // the push.
        return ResultCode{0};
    });
    // These plain pointers borrow from the batch, which therefore has to outlive the push.
    std::vector<qbk::IUnknown*> items;
    for (const auto& m : batch) items.push_back(m.Get());
    sQBKRefusals refused;
    // Refusals are summed up for a single error line: the codes 0, 5, 0, 7 give a count of 2 and 7
    // as the last one.
    for (const ResultCode code : m_owner.PushTriggeredMeasurements(items)) {
        if (code == 0) continue;
        ++refused.count;
        refused.last = code;
    }
    if (refused.count > 0)
        LogError("%s - %lu triggered measurements throw away -> 0x%lx (%s)", kName, refused.count,
                 refused.last, GetErrorText(refused.last));
    m_Stopwatch.Stop();
}

void cQBKEventSink_CustomTriggerProfile::LogStatistics() const
{
    LogInfo("%s: NbCycles=%lu, %.3lf ms -> %.3lf ms, Avg=%.3lf ms",
            "cQBKEventSink_CustomTriggerProfile::LogStatistics", m_Stopwatch.GetCount(),
            m_Stopwatch.GetMinPeriod(), m_Stopwatch.GetMaxPeriod(), m_Stopwatch.GetMean());
}

bool cQBKEventSink_TriggerCollection::Dispatch(int32_t dispId, std::span<const qbk::EventArg> args)
{
    if (dispId != 1) return false;
    OnTriggerHappened(ObjectArg(args, 0), ObjectArg(args, 1));
    return true;
}

void cQBKEventSink_TriggerCollection::OnTriggerHappened(qbk::IUnknown* trigger, qbk::IUnknown* eventInfo)
{
    static constexpr const char* kName = "cQBKEventSink_TriggerCollection::OnTriggerHappened";
    // A null trigger answers nothing and so ends in the warning below. The reference gained by the
    // query is dropped again when the lambda returns.
    const auto answers = [&](const qbk::Guid& iid) {
        cComPtr<qbk::IUnknown> answered;
        return trigger &&
               !qbk::Failed(trigger->QueryInterface(iid, reinterpret_cast<void**>(answered.Put())));
    };
    // The button trigger is asked for first, so an object that answers both interfaces is handled
    // as a button.
    if (answers(qbk::IID_ProbeButtonTrigger)) {
        LogTrace("ProbeButtonTrigger...");
        if (!eventInfo) throw sQBKComError{qbk::E_Pointer, "button event"};
        cComPtr<qbk::IButtonEventInfo> info;
        qbk::HResult hr =
            eventInfo->QueryInterface(qbk::IID_ButtonEventInfo, reinterpret_cast<void**>(info.Put()));
        int32_t button = 0;
        int32_t event = 0;
        // The chain stops at the first failure, so `hr` holds that call's code and `info` is used
        // only after its query succeeded.
        if (qbk::Failed(hr) || qbk::Failed(hr = info->get_Button(&button)) ||
            qbk::Failed(hr = info->get_ButtonEvent(&event)))
            throw sQBKComError{hr, "button event"};
        LogTrace("%s - %s %s", kName, QBKButtonName(button), QBKButtonEventName(event));
        // The owner gets the event object itself, not the decoded numbers. These serve the trace
        // line, yet a failure to read them raises and keeps the event from the owner.
        m_owner.ProbeButtonTriggerEventReceived(eventInfo);
    } else if (answers(qbk::IID_StableProbingTrigger)) {
        LogTrace("StableProbingTrigger...");
        m_owner.StableProbingTriggerEventReceived();
    } else {
        LogWarn("Unexpected trigger event");
    }
}
