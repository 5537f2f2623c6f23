/*
 * Serves the mover's widget by running short jobs on the tracker's library objects and returning
 * plain values. Most methods pass a lambda to OnTracker, which supplies the tracker and turns
 * library failures into raised errors with a readable text; a few go to the mover directly and
 * raise on its result codes. The helpers fetch the measurement, profile and target objects anew
 * for each call, so nothing is cached here and a call sees the selection as it is at that moment.
 * Profiles and targets are addressed by their index in the library's collections.
 */
#include "trackers/qbk/qbk_mover_widget_source.h"

#include "foundation/error_raising.h"
#include "platform/text.h"
#include "trackers/qbk/com_calls.h"
#include "trackers/qbk/qbk_tracker_mover.h"
#include "vendorlibs/qbk/qbk_probe_objects.h"

namespace {

// The starting point for status, measuring and profiles; the label names the step if fetching it
// fails.
cComPtr<qbk::IMeasurement> QBKWidgetMeasurement(qbk::ITracker& tracker)
{
    return GetInterface<qbk::IMeasurement>([&](qbk::IUnknown** o) { return tracker.get_Measurement(o); },
                                           qbk::IID_Measurement, "Measurement");
}

// The object's identity: its IUnknown (null for none).
cComPtr<qbk::IUnknown> QBKIdentity(qbk::IUnknown* object)
{
    // By the rules of COM, two pointers belong to the same object exactly when their queries for
    // IUnknown give the same address. Pointers to other interfaces of one object may differ, so
    // they are not compared directly.
    cComPtr<qbk::IUnknown> identity;
    if (object)
        CheckCall(object->QueryInterface(qbk::IID_IUnknown, reinterpret_cast<void**>(identity.Put())),
                  "IUnknown");
    return identity;
}

bool QBKAnswers(qbk::IUnknown* object, const qbk::Guid& iid)
{
    cComPtr<qbk::IUnknown> answered;
    // A null object answers nothing, and any failed query counts as no. The gained reference is
    // released on return, so this is a pure test.
    return object != nullptr &&
           !qbk::Failed(object->QueryInterface(iid, reinterpret_cast<void**>(answered.Put())));
}

eQBKTargetKind QBKWidgetTargetKind(qbk::IUnknown* target)
{
    // The order matters for an object that answers both: it counts as a reflector. A null target
    // ends as Other.
    if (QBKAnswers(target, qbk::IID_Reflector)) return eQBKTargetKind::Reflector;
    if (QBKAnswers(target, qbk::IID_ScannerTarget)) return eQBKTargetKind::Scanner;
    return eQBKTargetKind::Other;
}

cComPtr<qbk::IMeasurementProfileCollection> QBKWidgetProfiles(qbk::ITracker& tracker)
{
    auto measurement = QBKWidgetMeasurement(tracker);
    return GetInterface<qbk::IMeasurementProfileCollection>(
        [&](qbk::IUnknown** o) { return measurement->get_ProfileCollection(o); }, qbk::IID_ProfileCollection,
        "Profiles");
}

// The selected profile; null when none is selected.
cComPtr<qbk::IUnknown> QBKSelectedProfile(qbk::ITracker& tracker)
{
    // Having no selection is not a failure: the call succeeds and the pointer stays null, which
    // callers have to test or pass on to code that copes with it.
    cComPtr<qbk::IUnknown> selected;
    CheckCall(QBKWidgetProfiles(tracker)->get_Selected(selected.Put()), "Profiles.Selected");
    return selected;
}

// A profile's name (empty when it has none) and kind; the first continuous kind is tried first.
sQBKWidgetProfile QBKWidgetProfile(qbk::IUnknown* profile)
{
    sQBKWidgetProfile widgetProfile;
    cComPtr<qbk::IMeasurementProfile> named;
    // A null profile, or one without the naming interface, keeps its empty name. A profile that
    // has the interface but fails to give its name raises instead.
    if (profile &&
        !qbk::Failed(profile->QueryInterface(qbk::IID_Profile, reinterpret_cast<void**>(named.Put())))) {
        std::u16string name;
        CheckCall(named->get_Name(&name), "Profile.Name");
        widgetProfile.sName = platform::Utf16ToUtf8(name);
    }
    // The first match wins, so a profile that answers both continuous interfaces is shown as a
    // time profile. QBKParameter tries them in the same order, which keeps the shown kind and the
    // edited parameter in step.
    widgetProfile.kind =
        QBKAnswers(profile, qbk::IID_StationaryProfile)           ? eQBKProfileKind::Stationary
        : QBKAnswers(profile, qbk::IID_ContinuousTimeProfile)     ? eQBKProfileKind::ContinuousTime
        : QBKAnswers(profile, qbk::IID_ContinuousDistanceProfile) ? eQBKProfileKind::ContinuousDistance
                                                                  : eQBKProfileKind::Other;
    return widgetProfile;
}

cComPtr<qbk::IAccuracy> QBKAccuracy(qbk::IUnknown* profile)
{
    // Accuracy is reached through the stationary interface, so callers should pass a stationary
    // profile; the continuous kinds have a parameter instead.
    auto stationary =
        AsInterface<qbk::IStationaryProfile>(profile, qbk::IID_StationaryProfile, "StationaryProfile");
    return GetInterface<qbk::IAccuracy>([&](qbk::IUnknown** o) { return stationary->get_Accuracy(o); },
                                        qbk::IID_Accuracy, "StationaryProfile.Accuracy");
}

// The parameter of a continuous profile of either kind (the first kind tried first).
cComPtr<qbk::IProfileParameter> QBKParameter(qbk::IUnknown* profile)
{
    // Whatever is not a time profile is treated as a distance profile, so a profile of neither
    // kind is also asked for the distance interface. Both kinds are then used through the same C++
    // interface.
    const qbk::Guid& kind = QBKAnswers(profile, qbk::IID_ContinuousTimeProfile)
                                ? qbk::IID_ContinuousTimeProfile
                                : qbk::IID_ContinuousDistanceProfile;
    auto continuous = AsInterface<qbk::IContinuousProfile>(profile, kind, "ContinuousProfile");
    return GetInterface<qbk::IProfileParameter>(
        [&](qbk::IUnknown** o) { return continuous->get_Parameter(o); }, qbk::IID_ProfileNumericOption,
        "ContinuousProfile.Parameter");
}

// The switch is reached in two steps, from the tracker to a holder and from there to the setting.
// Reading and writing both go through here and so act on the same object.
cComPtr<qbk::IStableProbingSwitch> QBKRelatchSetting(qbk::ITracker& tracker)
{
    auto holder =
        GetInterface<qbk::IRelatchHolder>([&](qbk::IUnknown** o) { return tracker.get_RelatchHolder(o); },
                                          qbk::IID_RelatchHolder, "Tracker.RelatchHolder");
    return GetInterface<qbk::IStableProbingSwitch>([&](qbk::IUnknown** o) { return holder->get_Setting(o); },
                                                   qbk::IID_StableProbingSwitch, "Relatch.Setting");
}

cComPtr<qbk::ITargetCollection> QBKWidgetTargets(qbk::ITracker& tracker)
{
    return GetInterface<qbk::ITargetCollection>(
        [&](qbk::IUnknown** o) { return tracker.get_TargetCollection(o); }, qbk::IID_TargetCollection,
        "TargetCollection");
}

}  // namespace

// Runs `work` on the current tracker and passes its result on. The jobs return values or owning
// pointers, since a reference into the tracker could outlive the pointer held here. Exceptions
// other than sQBKComError pass through unchanged.
template <class Work>
decltype(auto) cQBKMoverWidgetSource::OnTracker(Work&& work)
{
    try {
        // The local pointer holds a reference for as long as the job runs. Without a tracker the
        // job is not started, and the error takes the same way as a failed call.
        cComPtr<qbk::ITracker> tracker = m_Mover.Tracker();
        if (!tracker) throw sQBKComError{qbk::E_Pointer, "Tracker"};
        return work(*tracker.Get());
    } catch (const sQBKComError& e) {
        std::u16string description;
        // The library's own description is preferred; without one, the label of the failed step is
        // shown. The result code follows in brackets in both cases.
        const std::string text =
            m_Mover.m_Library.TakeErrorInfo(description) ? platform::Utf16ToUtf8(description) : e.what;
        RaiseError("%s (0x%lx)", text, static_cast<uint32_t>(e.hr));
    }
}

ResultCode cQBKMoverWidgetSource::GetMeasurementStatus(std::string& text, uint32_t& state)
{
    // Goes to the mover without OnTracker, so here a failure comes back as a result code and not
    // as a raised error.
    return m_Mover.GetMeasurementStatus(text, state);
}

std::string cQBKMoverWidgetSource::CurrentProbeName()
{
    return m_Mover.CurrentProbeCopy().strProbeName;
}

int32_t cQBKMoverWidgetSource::MeasurementStatus()
{
    return OnTracker([](qbk::ITracker& tracker) {
        auto measurement = QBKWidgetMeasurement(tracker);
        auto status = GetInterface<qbk::IMeasurementStatus>(
            [&](qbk::IUnknown** o) { return measurement->get_Status(o); }, qbk::IID_MeasurementStatus,
            "Measurement.Status");
        // This is the tracker's status number as the library gives it, not a state code made by
        // MeasurementStatusToState.
        int32_t value = 0;
        CheckCall(status->get_Value(&value), "MeasurementStatus.Value");
        return value;
    });
}

bool cQBKMoverWidgetSource::MeasureStationary()
{
    // The result is an owning pointer, so it stays valid after OnTracker has let go of the
    // tracker. The push happens outside that call, and its failure is raised with its own code
    // instead of the library's error description.
    cComPtr<qbk::IUnknown> result = OnTracker([](qbk::ITracker& tracker) {
        auto measurement = QBKWidgetMeasurement(tracker);
        cComPtr<qbk::IUnknown> stationary;
        CheckCall(measurement->MeasureStationary(stationary.Put()), "Measurement.MeasureStationary");
        return stationary;
    });
    // A call that succeeds without delivering a measurement is answered with false and queues
    // nothing; failures raise.
    if (!result) return false;
    if (const ResultCode code = m_Mover.PushMeasurement(result.Get(), false); code != 0)
        RaiseError("PushMeasurement -> 0x%lx", code);
    return true;
}

void cQBKMoverWidgetSource::Initialize()
{
    OnTracker([](qbk::ITracker& tracker) { CheckCall(tracker.Initialize(), "Tracker.Initialize"); });
}

bool cQBKMoverWidgetSource::IsStableProbingEnabled()
{
    // The mover reports by result code, so it is turned into a raised error here. The value is
    // returned only after the code was 0.
    bool on = false;
    if (const ResultCode code = m_Mover.IsStableProbingEnabled(on); code != 0)
        RaiseError("IsStableProbingEnabled -> 0x%lx (%s)", code, ::GetErrorText(code));
    return on;
}

void cQBKMoverWidgetSource::EnableStableProbing(bool on)
{
    if (const ResultCode code = m_Mover.EnableStableProbing(on); code != 0)
        RaiseError("EnableStableProbing -> 0x%lx (%s)", code, ::GetErrorText(code));
}

void cQBKMoverWidgetSource::StartMeasurement()
{
    OnTracker([](qbk::ITracker& tracker) {
        // The temporary measurement object lives until the end of the full expression and so
        // through the call made on it.
        CheckCall(QBKWidgetMeasurement(tracker)->StartMeasurement(), "Measurement.StartMeasurement");
    });
}

void cQBKMoverWidgetSource::StopMeasurement()
{
    OnTracker([](qbk::ITracker& tracker) {
        CheckCall(QBKWidgetMeasurement(tracker)->StopMeasurement(), "Measurement.StopMeasurement");
    });
}

std::vector<sQBKWidgetTarget> cQBKMoverWidgetSource::Targets()
{
    return OnTracker([](qbk::ITracker& tracker) {
        auto targets = QBKWidgetTargets(tracker);
        // The selected and preselected objects are fetched once, before the loop, so the whole
        // list is compared with the same two.
        cComPtr<qbk::IUnknown> selected;
        CheckCall(targets->get_Selected(selected.Put()), "TargetCollection.Selected");
        const cComPtr<qbk::IUnknown> selectedIdentity = QBKIdentity(selected.Get());
        cComPtr<qbk::IUnknown> preselected;
        CheckCall(targets->get_Preselected(preselected.Put()), "TargetCollection.Preselected");
        const cComPtr<qbk::IUnknown> preselectedIdentity = QBKIdentity(preselected.Get());
        std::vector<sQBKWidgetTarget> list;
        int32_t count = 0;
        CheckCall(targets->get_Count(&count), "TargetCollection.Count");
        for (int32_t i = 0; i < count; ++i) {
            cComPtr<qbk::IUnknown> item;
            CheckCall(targets->get_Item(i, item.Put()), "TargetCollection.Item");
            sQBKWidgetTarget target;
            target.kind = QBKWidgetTargetKind(item.Get());
            const cComPtr<qbk::IUnknown> identity = QBKIdentity(item.Get());
            // The test for a selection comes first: without it, a null item would compare equal to
            // a missing selection and be marked as selected. The next line guards the preselection
            // in the same way.
            target.bSelected = selectedIdentity && identity.Get() == selectedIdentity.Get();
            target.bPreselected = preselectedIdentity && identity.Get() == preselectedIdentity.Get();
            // Names are read for reflectors alone; other targets keep an empty name and are told
            // apart by their kind.
            if (target.kind == eQBKTargetKind::Reflector) {
                std::u16string name;
                CheckCall(AsInterface<qbk::ITarget>(item.Get(), qbk::IID_Target, "Target")->get_Name(&name),
                          "Target.Name");
                target.sName = platform::Utf16ToUtf8(name);
            }
            // No target is left out, so a list position is also the collection index that
            // SelectReflector takes. With a scanner at 0 and a reflector at 1, the reflector is
            // selected with 1.
            list.push_back(std::move(target));
        }
        return list;
    });
}

std::optional<eQBKTargetKind> cQBKMoverWidgetSource::SelectedTargetKind()
{
    // The return type is spelled out because the two returns, nothing and a kind, would not deduce
    // to one type.
    return OnTracker([](qbk::ITracker& tracker) -> std::optional<eQBKTargetKind> {
        cComPtr<qbk::IUnknown> selected;
        CheckCall(QBKWidgetTargets(tracker)->get_Selected(selected.Put()), "TargetCollection.Selected");
        if (!selected) return std::nullopt;
        return QBKWidgetTargetKind(selected.Get());
    });
}

void cQBKMoverWidgetSource::ShowOverviewCamera()
{
    OnTracker([](qbk::ITracker& tracker) {
        // The dialog belongs to the camera object, so the camera is fetched first and held until
        // the dialog has been shown.
        auto camera = GetInterface<qbk::IOverviewCamera>(
            [&](qbk::IUnknown** o) { return tracker.get_OverviewCamera(o); }, qbk::IID_OverviewCamera,
            "Tracker.OverviewCamera");
        auto dialog =
            GetInterface<qbk::ICameraDialog>([&](qbk::IUnknown** o) { return camera->get_CameraDialog(o); },
                                             qbk::IID_CameraDialog, "OverviewCamera.Dialog");
        CheckCall(dialog->Show(), "CameraDialog.Show");
    });
}

void cQBKMoverWidgetSource::FindReflector()
{
    OnTracker([](qbk::ITracker& tracker) {
        // The search is an object of its own on the tracker; a failure to fetch it and a failure
        // to run it carry different labels.
        auto search = GetInterface<qbk::IReflectorSearch>(
            [&](qbk::IUnknown** o) { return tracker.get_ReflectorSearch(o); }, qbk::IID_ReflectorSearch,
            "Tracker.ReflectorSearch");
        CheckCall(search->Search(), "ReflectorSearch.Search");
    });
}

bool cQBKMoverWidgetSource::GetRelatch()
{
    return OnTracker([](qbk::ITracker& tracker) {
        int16_t on = 0;
        CheckCall(QBKRelatchSetting(tracker)->get_On(&on), "Relatch.Get");
        // The library uses a 16-bit flag; any nonzero value reads as on, while PutRelatch writes
        // exactly 1 or 0.
        return on != 0;
    });
}

void cQBKMoverWidgetSource::PutRelatch(bool on)
{
    OnTracker([on](qbk::ITracker& tracker) {
        CheckCall(QBKRelatchSetting(tracker)->put_On(on ? 1 : 0), "Relatch.Put");
    });
}

std::vector<sQBKWidgetProfile> cQBKMoverWidgetSource::Profiles()
{
    return OnTracker([](qbk::ITracker& tracker) {
        auto profiles = QBKWidgetProfiles(tracker);
        int32_t count = 0;
        CheckCall(profiles->get_Count(&count), "Profiles.Count");
        std::vector<sQBKWidgetProfile> list;
        for (int32_t i = 0; i < count; ++i) {
            cComPtr<qbk::IUnknown> item;
            CheckCall(profiles->get_Item(i, item.Put()), "Profiles.Item");
            // Each profile gets an entry, even one without a name, so list positions match the
            // indexes that SelectProfile and PutAccuracy expect.
            list.push_back(QBKWidgetProfile(item.Get()));
        }
        return list;
    });
}

std::optional<sQBKWidgetProfile> cQBKMoverWidgetSource::SelectedProfile()
{
    return OnTracker([](qbk::ITracker& tracker) -> std::optional<sQBKWidgetProfile> {
        cComPtr<qbk::IUnknown> selected = QBKSelectedProfile(tracker);
        // Tested here because QBKWidgetProfile would turn a null profile into an unnamed one of
        // kind Other, which the widget could not tell from a real profile.
        if (!selected) return std::nullopt;
        return QBKWidgetProfile(selected.Get());
    });
}

void cQBKMoverWidgetSource::SelectProfile(int32_t index)
{
    OnTracker([index](qbk::ITracker& tracker) {
        cComPtr<qbk::IUnknown> item;
        // The index is not tested here; the collection judges it, and a failure code from it is
        // raised.
        CheckCall(QBKWidgetProfiles(tracker)->get_Item(index, item.Put()), "Profiles.Item");
        CheckCall(AsInterface<qbk::IMeasurementProfile>(item.Get(), qbk::IID_Profile, "Profile")->Select(),
                  "Profile.Select");
    });
}

int32_t cQBKMoverWidgetSource::SelectedAccuracy()
{
    return OnTracker([](qbk::ITracker& tracker) {
        int32_t value = 0;
        // Reads from whatever profile is selected now. The inner temporaries, the profile among
        // them, live until the value has been read.
        CheckCall(QBKAccuracy(QBKSelectedProfile(tracker).Get())->get_Value(&value), "Accuracy.Value");
        return value;
    });
}

void cQBKMoverWidgetSource::PutAccuracy(int32_t index, int32_t value)
{
    OnTracker([index, value](qbk::ITracker& tracker) {
        cComPtr<qbk::IUnknown> item;
        // Works on the profile at `index`, selected or not, and leaves the selection as it is.
        // SelectedAccuracy, in contrast, follows the selection.
        CheckCall(QBKWidgetProfiles(tracker)->get_Item(index, item.Put()), "Profiles.Item");
        CheckCall(QBKAccuracy(item.Get())->put_Value(value), "Accuracy.Put");
    });
}

double cQBKMoverWidgetSource::SelectedParameter()
{
    return OnTracker([](qbk::ITracker& tracker) {
        double value = 0;
        // Meant for a continuous profile; the number is a time or a distance parameter depending
        // on the selected kind, so it has to be read together with that kind.
        CheckCall(QBKParameter(QBKSelectedProfile(tracker).Get())->get_Value(&value), "Parameter.Value");
        return value;
    });
}

void cQBKMoverWidgetSource::PutSelectedParameter(double value)
{
    OnTracker([value](qbk::ITracker& tracker) {
        // The selection is looked up again for the write, so the value goes to the profile
        // selected at this moment, even if an earlier read came from another one.
        CheckCall(QBKParameter(QBKSelectedProfile(tracker).Get())->put_Value(value), "Parameter.Put");
    });
}

void cQBKMoverWidgetSource::SelectReflector(int32_t index)
{
    OnTracker([index](qbk::ITracker& tracker) {
        cComPtr<qbk::IUnknown> item;
        // The index counts targets of all kinds, not just reflectors.
        CheckCall(QBKWidgetTargets(tracker)->get_Item(index, item.Put()), "TargetCollection.Item");
        // Selecting goes through the reflector interface, so the index has to name a reflector,
        // one that Targets lists with that kind.
        CheckCall(AsInterface<qbk::IReflector>(item.Get(), qbk::IID_Reflector, "ReflectorTarget")->Select(),
                  "ReflectorTarget.Select");
    });
}
