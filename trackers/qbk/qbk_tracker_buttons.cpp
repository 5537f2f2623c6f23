// cVentrelTrackerMoverQBK: the probe buttons (press, release, double click, and
// the timed press of the tracker-mounted scanner's buttons A and D) and stable
// probing, where the tracker measures when a reflector stands still.
#include <algorithm>

#include "foundation/log/log.h"
#include "foundation/operator/ui_services.h"
#include "foundation/translation/trans_engine.h"
#include "scanners/scanner.h"
#include "scanners/settings/scanning_settings.h"
#include "trackers/qbk/com_calls.h"
#include "trackers/qbk/qbk_tracker_mover.h"
#include "vendorlibs/qbk/qbk_probe_objects.h"

namespace {

constexpr const char* kQBKButtonMethod = "cVentrelTrackerMoverQBK::ProbeButtonTriggerEventReceived";
constexpr int32_t kQBKButtonUp = 1;
constexpr int32_t kQBKButtonDown = 2;
constexpr int32_t kQBKButtonDoubleClick = 3;
constexpr uint32_t kQBKTextNoOtherProfile = 30127;

// The buttons the tracker-mounted scanner times and changes its profile with.
bool IsQBKScannerButton(std::size_t button)
{
    return button == 0 || button == 3;
}

// The scanner modes in which it shows its data (live, preview, idle).
bool IsQBKShowingMode(uint32_t mode)
{
    return mode == SCANNER_MODE_LIVE || mode == SCANNER_MODE_PREVIEW || mode == SCANNER_MODE_IDLE;
}

// True when `object` answers to `iid`; a null object gives false, so callers may pass an empty
// selection. The reference gained by the query is released when `answered` goes out of scope.
bool AnswersQBK(qbk::IUnknown* object, const qbk::Guid& iid)
{
    cComPtr<qbk::IUnknown> answered;
    return object != nullptr &&
           !qbk::Failed(object->QueryInterface(iid, reinterpret_cast<void**>(answered.Put())));
}

}  // namespace

// Turns one button event into a button state, a waiting press or a profile change. While the
// scanner shows its data, a short press of its buttons leaves no trace: down starts a waiting
// press, and up drops it unless Scanning_GetButtonStates has completed it by then.
ResultCode cVentrelTrackerMoverQBK::ProbeButtonTriggerEventReceived(qbk::IUnknown* eventInfo)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kQBKButtonMethod, result, [&]() -> ResultCode {
        const auto info =
            AsInterface<qbk::IButtonEventInfo>(eventInfo, qbk::IID_ButtonEventInfo, "ButtonEvent");
        int32_t value = 0;
        CheckCall(info->get_Button(&value), "Button");
        // Numbers outside 0 to 3 are ignored with a result of 0; the check comes before the cast
        // because the number then indexes m_btButtons.
        if (value < 0 || value > 3) return 0;
        const auto button = static_cast<std::size_t>(value);
        int32_t event = 0;
        CheckCall(info->get_ButtonEvent(&event), "ButtonEvent");
        const bool trace = m_context.dwLoggingLevel > 9;
        if (event == kQBKButtonUp) {
            if (trace) LogTrace("%s - Button=%lu Up", kQBKButtonMethod, value);
            std::lock_guard lock(m_csButtons);
            m_btButtons[button] = 0;
            m_PendingPresses.Clear();
        } else if (event == kQBKButtonDown) {
            OnButtonDown(button, trace);
        } else if (event == kQBKButtonDoubleClick) {
            if (trace) LogTrace("%s - Button=%lu Double click", kQBKButtonMethod, value);
            {
                // The lock is confined to this block: ChangeScannerProfile takes the record lock,
                // and GetData takes the record lock before the button lock. Holding the button
                // lock across the call would reverse that order and could deadlock.
                std::lock_guard lock(m_csButtons);
                // A press from the double click may still be waiting; dropping it keeps it from
                // counting as a long press.
                m_PendingPresses.Clear();
            }
            if (IsQBKScannerButton(button) && CurrentProbeCopy().nProbeType == PROBE_TYPE_TRACKER_SCANNER)
                ChangeScannerProfile(trace);
        }
        return 0;
    });
}

// Handles a press in one of three ways: ignored when there is no scanner driver, kept waiting
// while the scanner shows its data, or set in m_btButtons at once. Presses of buttons 1 and 2, and
// presses with another probe, take the last way without a look at the scanner.
void cVentrelTrackerMoverQBK::OnButtonDown(std::size_t button, bool trace)
{
    if (IsQBKScannerButton(button) && CurrentProbeCopy().nProbeType == PROBE_TYPE_TRACKER_SCANNER) {
        uint32_t mode = SCANNER_MODE_NONE;
        {
            std::lock_guard recordLock(m_csRecord);
            const CScanner* scanner = ScannerDriver();
            // Without a scanner the press means nothing.
            if (scanner == nullptr) return;
            mode = scanner->GetScannerMode();
        }
        // While the scanner shows its data, a press counts only once held long
        // enough: a short one may be the start of a double click.
        if (IsQBKShowingMode(mode)) {
            if (trace) LogTrace("%s - Button=%lu Down -> pending", kQBKButtonMethod, button);
            std::lock_guard lock(m_csButtons);
            m_PendingPresses.Start(button);
            return;
        }
        if (trace) LogTrace("%s - Button=%lu -> Down", kQBKButtonMethod, button);
    } else if (trace) {
        LogTrace("%s - Button=%lu Down", kQBKButtonMethod, button);
    }
    std::lock_guard lock(m_csButtons);
    m_btButtons[button] = 1;
}

// Moves to the profile that NextScannerProfile gives for the selected one. A failure to read the
// profile list is raised and reaches the guard in ProbeButtonTriggerEventReceived; the other
// refusals just return and leave the profile as it is.
void cVentrelTrackerMoverQBK::ChangeScannerProfile(bool trace)
{
    // The scanner and its settings belong to the main loop: the change is made
    // under the record lock, which the data read holds while it uses them.
    std::lock_guard recordLock(m_csRecord);
    const CScanner* scanner = ScannerDriver();
    if (scanner == nullptr) {
        LogWarn("%s - Profile can't be changed now. m_pScanner is null", kQBKButtonMethod);
        return;
    }
    if (const uint32_t mode = scanner->GetScannerMode(); !IsQBKShowingMode(mode)) {
        LogWarn("%s - Profile can't be changed now. Mode=%ld", kQBKButtonMethod, static_cast<long>(mode));
        return;
    }
    if (trace) LogTrace("%s - Change of profile requested...", kQBKButtonMethod);
    cScanner& settings = ScanningSettings().GetScanner();
    std::vector<std::string> profiles;
    if (const ResultCode code = settings.GetProfiles(profiles, false); code != 0)
        RaiseError("KeltSettings.Scanning.GetProfiles -> 0x%lX (%s)", code, ::GetErrorText(code));
    // A selected name that is missing from the list gives no starting point, so nothing is changed
    // and no notice is shown.
    if (std::find(profiles.begin(), profiles.end(), settings.sSelectedProfileName) == profiles.end()) return;
    if (const auto next = NextScannerProfile(profiles, settings.sSelectedProfileName)) {
        Scanning_SelectProfile(*next, false);
        return;
    }
    if (trace) LogTrace("%s - Current profile index reached -> no change", kQBKButtonMethod);
    if (m_context.bOSD_Enabled && m_context.pOSD != nullptr)
        m_context.pOSD->SetText(GlobalTransEngine().GetString(kQBKTextNoOtherProfile),
                                m_context.dwOSD_DefaultColor);
}

// Reports buttons 0 and 3 as one: states 0,0,0,1 give 1, while 0,1,0,0 give 0. The three unnamed
// outputs keep what the caller put in them.
ResultCode cVentrelTrackerMoverQBK::Scanning_GetButtonStates(uint8_t&, uint8_t& down, uint8_t&, uint8_t&)
{
    // Timed presses complete only here: a long press shows when the scanner loop asks.
    std::lock_guard lock(m_csButtons);
    // Comes before the states are read, so a press that has just been held long enough counts in
    // this very call.
    m_PendingPresses.Complete(m_btButtons);
    down = m_btButtons[3] != 0 || m_btButtons[0] != 0 ? 1 : 0;
    return 0;
}

cComPtr<qbk::IMeasurement> cVentrelTrackerMoverQBK::TrackerMeasurement()
{
    cComPtr<qbk::ITracker> tracker = Tracker();
    // A null tracker is raised like a failed call, so callers can use the result without testing
    // it.
    if (!tracker) throw sQBKComError{qbk::E_Pointer, "m_pTracker"};
    return GetInterface<qbk::IMeasurement>([&](qbk::IUnknown** o) { return tracker->get_Measurement(o); },
                                           qbk::IID_Measurement, "Measurement");
}

// Carries out one measuring step for a stable reflector. The selected target is asked for at the
// tracker and not taken from the mirrored map; with no target selected the reflector test fails
// too and raises.
ResultCode cVentrelTrackerMoverQBK::StableProbingTriggerEventReceived()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cVentrelTrackerMoverQBK::StableProbingTriggerEventReceived", result,
                        [&]() -> ResultCode {
                            cComPtr<qbk::ITracker> tracker = Tracker();
                            if (!tracker) throw sQBKComError{qbk::E_Pointer, "m_pTracker"};
                            const auto targets = GetInterface<qbk::ITargetCollection>(
                                [&](qbk::IUnknown** o) { return tracker->get_TargetCollection(o); },
                                qbk::IID_TargetCollection, "TargetCollection");
                            cComPtr<qbk::IUnknown> target;
                            CheckCall(targets->get_Selected(target.Put()), "TargetCollection.Selected");
                            if (!AnswersQBK(target.Get(), qbk::IID_Reflector))
                                RaiseError("Stable probing event only valid for reflectors");
                            ActOnMeasurementProfile(TrackerMeasurement());
                            return 0;
                        });
}

// Chooses by the interface that the selected measurement profile answers to: a stationary one
// measures and queues one result, the two continuous kinds start or stop, and another profile or
// none does nothing.
void cVentrelTrackerMoverQBK::ActOnMeasurementProfile(const cComPtr<qbk::IMeasurement>& measurement)
{
    const auto profiles = GetInterface<qbk::IMeasurementProfileCollection>(
        [&](qbk::IUnknown** o) { return measurement->get_ProfileCollection(o); }, qbk::IID_ProfileCollection,
        "Profiles");
    cComPtr<qbk::IUnknown> profile;
    CheckCall(profiles->get_Selected(profile.Put()), "Profiles.Selected");
    if (AnswersQBK(profile.Get(), qbk::IID_StationaryProfile)) {
        cComPtr<qbk::IUnknown> stationary;
        CheckCall(measurement->MeasureStationary(stationary.Put()), "MeasureStationary");
        // A call can succeed and still hand out nothing; that is raised as an error before the
        // pointer is used.
        if (!stationary) RaiseError("m_pTracker->Measurement->MeasureStationary() -> NULL");
        PushMeasurement(stationary.Get(), false);
    } else if (AnswersQBK(profile.Get(), qbk::IID_ContinuousTimeProfile) ||
               AnswersQBK(profile.Get(), qbk::IID_ContinuousDistanceProfile)) {
        // A continuous measurement is started by one stable moment and stopped by the next.
        const auto status = GetInterface<qbk::IMeasurementStatus>(
            [&](qbk::IUnknown** o) { return measurement->get_Status(o); }, qbk::IID_MeasurementStatus,
            "Status");
        int32_t value = 0;
        CheckCall(status->get_Value(&value), "Status.Value");
        // A status of 1 stops the measurement; another value, such as 0, starts one.
        if (value == 1)
            CheckCall(measurement->StopMeasurement(), "StopMeasurement");
        else
            CheckCall(measurement->StartMeasurement(), "StartMeasurement");
    }
}

// The switch is fetched through the trigger at each call and not kept. It raises when no trigger
// exists, so callers need a guard of their own, as EnableStableProbing and IsStableProbingEnabled
// have.
cComPtr<qbk::IStableProbingSwitch> cVentrelTrackerMoverQBK::StableProbingSwitch()
{
    if (!m_StableProbingTrigger) RaiseError("m_StableProbingTrigger!=nullptr");
    const auto trigger = AsInterface<qbk::IStableProbingTrigger>(m_StableProbingTrigger.Get(),
                                                                 qbk::IID_StableProbingTrigger, "Trigger");
    return GetInterface<qbk::IStableProbingSwitch>([&](qbk::IUnknown** o) { return trigger->get_Switch(o); },
                                                   qbk::IID_StableProbingSwitch, "Trigger.Switch");
}

ResultCode cVentrelTrackerMoverQBK::EnableStableProbing(bool on)
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::EnableStableProbing";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        LogTrace("%s...", kMethod);
        CheckCall(StableProbingSwitch()->put_On(on ? 1 : 0), "StableProbing.On");
        return 0;
    });
}

ResultCode cVentrelTrackerMoverQBK::IsStableProbingEnabled(bool& on)
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::IsStableProbingEnabled";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        LogTrace("%s...", kMethod);
        int16_t value = 0;
        CheckCall(StableProbingSwitch()->get_On(&value), "StableProbing.On");
        // `on` is written only after the read succeeded, so a failed read leaves the caller's
        // value. A nonzero number counts as on, be it 1 or COM's usual -1.
        on = value != 0;
        return 0;
    });
}
