/*
 * Translates events of the tracker, its measurements, measurement status, weather station and
 * preconditions into log lines and calls on the owner. Each Dispatch picks the handler by id and
 * extracts the arguments with the checked helpers, which raise on a mismatch. Exceptions are left
 * to cQBKEventSink::Invoke, which logs them and returns a failure code. An unknown id yields
 * false, which Invoke reports as DISP_E_MemberNotFound.
 */
#include "trackers/qbk/event_sinks.h"

#include "foundation/log/log.h"
#include "foundation/translation/trans_engine.h"
#include "platform/format.h"
#include "trackers/qbk/measurement_reader.h"

namespace {
constexpr uint32_t kTextTrackerDisconnected = 10081;
}

bool cQBKEventSink_Tracker::Dispatch(int32_t dispId, std::span<const qbk::EventArg> args)
{
    switch (dispId) {
        case 1:
            // The message is argument 1; argument 0 is not read here.
            OnMessage("cQBKEventSink_Tracker::OnInfoArrived", ObjectArg(args, 1), qbk::IID_InformationMessage,
                      "Info");
            return true;
        case 2:
            OnMessage("cQBKEventSink_Tracker::OnErrorArrived", ObjectArg(args, 1), qbk::IID_ErrorMessage,
                      "Error");
            return true;
        case 3:
            OnMessage("cQBKEventSink_Tracker::OnWarningArrived", ObjectArg(args, 1), qbk::IID_WarningMessage,
                      "Warn");
            return true;
        case 4:
            // Only logged, but true is still returned so that the library sees the event as
            // handled.
            LogTrace("%s ...", "cQBKEventSink_Tracker::OnInitializeFinished");
            return true;
        case 5:
            OnDisconnected(ObjectArg(args, 1));
            return true;
        default:
            return false;
    }
}

void cQBKEventSink_Tracker::OnDisconnected(qbk::IUnknown* info)
{
    static constexpr const char* kName = "cQBKEventSink_Tracker::OnDisconnected";
    LogError("%s ...", kName);
    // The argument itself must be present and of object kind, but its object may be null; the
    // owner then gets a translated standard text instead.
    const std::string text =
        info ? InformationText(info) : GlobalTransEngine().GetString(kTextTrackerDisconnected);
    LogError("%s - %s", kName, text);
    m_owner.Disconnected(text);
}

void cQBKEventSink_Tracker::OnMessage(const char* handler, qbk::IUnknown* message, const qbk::Guid& iid,
                                      const char* level)
{
    // Checked before the reference is added, which would dereference the null pointer.
    if (!message) throw sQBKComError{qbk::E_Pointer, "message"};
    cComPtr<qbk::IUnknown> object(message);
    object->AddRef();
    qbk::HResult hr = qbk::S_Ok;
    auto m = object.Query<qbk::IMessage>(iid, hr);
    std::u16string first, second;
    int32_t number = 0;
    // The chain stops at the first failure, and hr then holds that call's code for the exception.
    // The query result is tested first because `m` is empty when it fails.
    if (qbk::Failed(hr) || qbk::Failed(hr = m->get_FirstText(&first)) ||
        qbk::Failed(hr = m->get_SecondText(&second)) || qbk::Failed(hr = m->get_Number(&number)))
        throw sQBKComError{hr, "message"};
    // The texts come from the library and can have any length, so the line is capped at
    // kMaxLogMessageChars.
    LogMessageTo(
        GlobalZenlog(), level,
        platform::FormatLimited(kMaxLogMessageChars, "%s - %s %s %ld", handler, first, second, number));
}

bool cQBKEventSink_MeasurementSettings::Dispatch(int32_t dispId, std::span<const qbk::EventArg> args)
{
    if (dispId != 1) return false;
    // Both arguments must be present as objects, yet either may be null.
    OnMeasurementArrived(ObjectArg(args, 1), ObjectArg(args, 2));
    return true;
}

void cQBKEventSink_MeasurementSettings::OnMeasurementArrived(qbk::IUnknown* measurements, qbk::IUnknown* info)
{
    static constexpr const char* kName = "cQBKEventSink_MeasurementSettings::OnMeasurementArrived";
    // Logged before the measurements are looked at, so the information is kept even when the event
    // brings none.
    if (info) LogError("%s", InformationText(info));
    if (!measurements) return;
    const sQBKRefusals refused =
        PushEachItem(measurements, qbk::IID_MeasurementCollection,
                     [&](qbk::IUnknown* m) { return m_owner.PushMeasurement(m, false); });
    // Refusals are summed up in one line rather than one per item. The code shown is that of the
    // last refusal, so earlier ones with other codes appear only in the count. The event still
    // counts as handled.
    if (refused.count > 0)
        LogError("%s - %lu measurements throw away -> 0x%lx (%s)", kName, refused.count, refused.last,
                 GetErrorText(refused.last));
}

bool cQBKEventSink_MeasurementStatus::Dispatch(int32_t dispId, std::span<const qbk::EventArg> args)
{
    if (dispId != 1) return false;
    const int32_t status = Int32Arg(args, 1);
    LogTrace("%s(status=%ld) ...", "cQBKEventSink_MeasurementStatus::OnChanged", status);
    m_owner.UpdateMeasurementStatus(status);
    return true;
}

bool cQBKEventSink_MeteoStation::Dispatch(int32_t dispId, std::span<const qbk::EventArg> args)
{
    if (dispId != 1) return false;
    // The values are arguments 1 to 3; if one is missing or not a double, the owner is not called
    // at all.
    m_owner.UpdateEnvironmentalValues(
        sQBKEnvironment(DoubleArg(args, 1), DoubleArg(args, 2), DoubleArg(args, 3)));
    return true;
}

bool cQBKEventSink_MeasurementPreconditionCollection::Dispatch(int32_t dispId,
                                                               std::span<const qbk::EventArg> args)
{
    if (dispId != 1) return false;
    LogTrace("%s ...", "cQBKEventSink_MeasurementPreconditionCollection::OnPreconditionChanged");
    // Here the object wanted is argument 0, unlike the other sinks in this file, which read from
    // argument 1 on.
    m_owner.UpdateMeasurementPreconditions(ObjectArg(args, 0));
    return true;
}
