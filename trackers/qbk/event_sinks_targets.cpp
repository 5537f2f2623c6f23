// The sinks of the tracker's targets, their faces and their tips.
#include "foundation/log/log.h"
#include "trackers/qbk/event_sinks.h"
#include "trackers/qbk/measurement_reader.h"

// Forwards selection, live position and list changes of the targets to the owner; a preselection
// is only logged. The ids are fixed by the order of the library's event interface, so a case
// cannot be renumbered freely.
bool cQBKEventSink_TargetCollection::Dispatch(int32_t dispId, std::span<const qbk::EventArg> args)
{
    switch (dispId) {
        case 1:
            LogTrace("%s ...", "cQBKEventSink_TargetCollection::OnSelectedChanged");
            // A null object passes the argument check and tells the owner that no target is
            // selected.
            m_owner.UpdateSelectedTarget(ObjectArg(args, 1));
            return true;
        case 2:
            LogTrace("%s ...", "cQBKEventSink_TargetCollection::OnPreSelectedChanged");
            return true;
        case 3:
            OnTargetPositionChanged(ObjectArg(args, 1));
            return true;
        case 4:
            LogTrace("%s ...", "cQBKEventSink_TargetCollection::OnChanged");
            // The collection is argument 0, whereas the selection and position events carry their
            // object in argument 1.
            m_owner.UpdateTargetCollection(ObjectArg(args, 0));
            return true;
        default:
            return false;
    }
}

void cQBKEventSink_TargetCollection::OnTargetPositionChanged(qbk::IUnknown* position)
{
    static constexpr const char* kName = "cQBKEventSink_TargetCollection::OnTargetPositionChanged";
    LogTrace("%s ...", kName);
    // A position that is not a single measurement is passed on as none.
    cComPtr<qbk::IUnknown> measurement;
    // Put exposes the pointer's own slot, so the reference gained by the query is released when
    // this function ends; the owner only borrows it during the call.
    if (position)
        position->QueryInterface(qbk::IID_SingleMeasurement, reinterpret_cast<void**>(measurement.Put()));
    // The true marks a live position. The owner is called even with a null measurement, and a
    // refusal is logged without failing the event.
    if (const ResultCode result = m_owner.PushMeasurement(measurement.Get(), true); result != 0)
        LogError("%s - DRO measurement throw away -> 0x%lx (%s)", kName, result, GetErrorText(result));
}

// Only a change of the selected face reaches the owner.
bool cQBKEventSink_ProbeFaceCollection::Dispatch(int32_t dispId, std::span<const qbk::EventArg> args)
{
    switch (dispId) {
        case 1:
            LogTrace("%s ...", "cQBKEventSink_ProbeFaceCollection::OnSelectedChanged");
            m_owner.UpdateSelectedProbeFace(ObjectArg(args, 1));
            return true;
        case 2:
            LogTrace("%s ...", "cQBKEventSink_ProbeFaceCollection::OnChanged");
            // Returning true without action keeps Invoke from answering that the event is unknown.
            return true;
        default:
            return false;
    }
}

// Works like the face sink: the selected tip is passed on, a changed tip list only leaves a trace
// line.
bool cQBKEventSink_TipCollection::Dispatch(int32_t dispId, std::span<const qbk::EventArg> args)
{
    switch (dispId) {
        case 1:
            LogTrace("%s ...", "cQBKEventSink_TipCollection::OnSelectedChanged");
            m_owner.UpdateSelectedTip(ObjectArg(args, 1));
            return true;
        case 2:
            LogTrace("%s ...", "cQBKEventSink_TipCollection::OnChanged");
            return true;
        default:
            return false;
    }
}
