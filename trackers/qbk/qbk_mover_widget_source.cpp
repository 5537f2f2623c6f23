#include "trackers/qbk/qbk_mover_widget_source.h"

#include "foundation/error_raising.h"
#include "platform/text.h"
#include "trackers/qbk/com_calls.h"
#include "trackers/qbk/qbk_tracker_mover.h"

namespace {

[[noreturn]] void QBKNotAvailable(const char* what)
{
    RaiseError("%s: not offered by the tracker library", what);
}

}  // namespace

template <class Work>
decltype(auto) cQBKMoverWidgetSource::OnTracker(Work&& work)
{
    try {
        cComPtr<qbk::ITracker> tracker = m_Mover.Tracker();
        if (!tracker) throw sQBKComError{qbk::E_Pointer, "Tracker"};
        return work(*tracker.Get());
    } catch (const sQBKComError& e) {
        std::u16string description;
        const std::string text =
            m_Mover.m_Library.TakeErrorInfo(description) ? platform::Utf16ToUtf8(description) : e.what;
        RaiseError("%s (0x%lx)", text, static_cast<uint32_t>(e.hr));
    }
}

ResultCode cQBKMoverWidgetSource::GetMeasurementStatus(std::string& text, uint32_t& state)
{
    return m_Mover.GetMeasurementStatus(text, state);
}

std::string cQBKMoverWidgetSource::CurrentProbeName()
{
    return m_Mover.CurrentProbeCopy().strProbeName;
}

int32_t cQBKMoverWidgetSource::MeasurementStatus()
{
    return OnTracker([](qbk::ITracker& tracker) {
        auto measurement =
            GetInterface<qbk::IMeasurement>([&](qbk::IUnknown** o) { return tracker.get_Measurement(o); },
                                            qbk::IID_Measurement, "Measurement");
        auto status = GetInterface<qbk::IMeasurementStatus>(
            [&](qbk::IUnknown** o) { return measurement->get_Status(o); }, qbk::IID_MeasurementStatus,
            "Measurement.Status");
        int32_t value = 0;
        CheckCall(status->get_Value(&value), "MeasurementStatus.Value");
        return value;
    });
}

bool cQBKMoverWidgetSource::MeasureStationary()
{
    cComPtr<qbk::IUnknown> result = OnTracker([](qbk::ITracker& tracker) {
        auto measurement =
            GetInterface<qbk::IMeasurement>([&](qbk::IUnknown** o) { return tracker.get_Measurement(o); },
                                            qbk::IID_Measurement, "Measurement");
        cComPtr<qbk::IUnknown> stationary;
        CheckCall(measurement->MeasureStationary(stationary.Put()), "Measurement.MeasureStationary");
        return stationary;
    });
    if (!result) return false;
    if (const ResultCode code = m_Mover.PushMeasurement(result.Get(), false); code != 0)
        RaiseError("PushMeasurement -> 0x%lx", code);
    return true;
}

void cQBKMoverWidgetSource::Initialize()
{
    OnTracker([](qbk::ITracker& tracker) { CheckCall(tracker.Initialize(), "Tracker.Initialize"); });
}

void cQBKMoverWidgetSource::EnableStableProbing(bool)
{
    QBKNotAvailable("EnableStableProbing");
}

void cQBKMoverWidgetSource::StartMeasurement()
{
    QBKNotAvailable("Measurement.StartMeasurement");
}

void cQBKMoverWidgetSource::StopMeasurement()
{
    QBKNotAvailable("Measurement.StopMeasurement");
}

void cQBKMoverWidgetSource::ShowOverviewCamera()
{
    QBKNotAvailable("Tracker.OverviewCamera");
}

void cQBKMoverWidgetSource::FindReflector()
{
    QBKNotAvailable("Tracker.ReflectorSearch");
}

void cQBKMoverWidgetSource::PutRelatch(bool)
{
    QBKNotAvailable("Tracker.Relatch");
}

void cQBKMoverWidgetSource::SelectProfile(int32_t)
{
    QBKNotAvailable("Profile.Select");
}

int32_t cQBKMoverWidgetSource::SelectedAccuracy()
{
    QBKNotAvailable("StationaryProfile.Accuracy");
}

void cQBKMoverWidgetSource::PutAccuracy(int32_t, int32_t)
{
    QBKNotAvailable("StationaryProfile.Accuracy");
}

double cQBKMoverWidgetSource::SelectedParameter()
{
    QBKNotAvailable("ContinuousProfile.Parameter");
}

void cQBKMoverWidgetSource::PutSelectedParameter(double)
{
    QBKNotAvailable("ContinuousProfile.Parameter");
}

void cQBKMoverWidgetSource::SelectReflector(int32_t)
{
    QBKNotAvailable("ReflectorTarget.Select");
}
