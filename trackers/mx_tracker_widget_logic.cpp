/*
 * Turns the state of the tracker link into what the bar's controls hold and show, and the
 * operator's actions into calls on the link. OnUpdate refills lists, moves selections or copies
 * texts in m_Controls; RefreshControls derives from the pending command, the probe kind and the
 * selections what is enabled and shown. The selection handlers go the other way: they store the
 * new index, call the link and refresh. A list has to be filled before its current id can be
 * selected in it. Items carry ids or profiles as data, and these, not row indexes, go to the link.
 */
#include "trackers/mx_tracker_widget_logic.h"

#include <algorithm>

#include "foundation/error_raising.h"
#include "foundation/operator/error_box.h"
#include "trackerlink/mx_names.h"
#include "trackerlink/mx_protocol.h"
#include "trackers/mx_tracker_lists.h"

namespace {

constexpr int32_t kCommandBirthBath = 54;
constexpr int32_t kCommandSelectReflector = 40;
constexpr int32_t kCommandSelectTip = 137;
constexpr std::size_t kNameChars = 32;

std::string ListName(const std::string& name)
{
    return platform::CutToUtf16Units(name, kNameChars);
}

bool MeasuringAllowed(int32_t profile)
{
    return profile == 1 || profile == 3 || profile == 4 || profile == 5 || profile == 6 || profile == 7;
}

}  // namespace

// The handlers store nSelected unchecked, so its range is tested here: -1, or 3 in a list of 3,
// gives null. The pointer leads into items and is dead once FillList replaces them.
const sMXListItem* sMXComboState::Selected() const
{
    if (nSelected < 0 || static_cast<std::size_t>(nSelected) >= items.size()) return nullptr;
    return &items[static_cast<std::size_t>(nSelected)];
}

cVentrelTrackerWidgetLogic::cVentrelTrackerWidgetLogic(IMXWidgetSource& source, ui::IMessageBox* messageBox)
    : m_Source(source), m_pMessageBox(messageBox)
{
}

void cVentrelTrackerWidgetLogic::FillList(sMXComboState& combo, std::vector<sMXListItem> items)
{
    combo.items = std::move(items);
    // The old index could name a different item in the new list, so the selection is dropped until
    // SelectData or the operator sets it.
    combo.nSelected = -1;
}

// An id that is not in the list leaves nothing selected; of equal ids the first wins.
void cVentrelTrackerWidgetLogic::SelectData(sMXComboState& combo, int32_t data)
{
    combo.nSelected = -1;
    const auto found = std::find_if(combo.items.begin(), combo.items.end(),
                                    [data](const sMXListItem& item) { return item.lData == data; });
    if (found != combo.items.end()) combo.nSelected = static_cast<int32_t>(found - combo.items.begin());
}

void cVentrelTrackerWidgetLogic::OnUpdate(uint64_t what)
{
    // List and selection updates do not refresh the buttons; these follow at the next step or
    // command update.
    switch (what) {
        case MX_WU_ReflectorListComplete: {
            std::vector<sMXListItem> items;
            for (const sMXReflectorItem& reflector : m_Source.GetReflectors())
                items.push_back({ListName(reflector.sName), reflector.lId});
            FillList(m_Controls.reflectors, std::move(items));
            break;
        }
        case MX_WU_CurrentReflector:
            SelectData(m_Controls.reflectors, m_Source.GetCurrentReflectorId());
            break;
        case MX_WU_TipAdapterListComplete: {
            std::vector<sMXListItem> items;
            for (const sMXTipAdapter& tip : ReadTipAdapters(m_Source.GetTipAdapters()))
                items.push_back({ListName(tip.sName), tip.lId});
            FillList(m_Controls.tips, std::move(items));
            break;
        }
        case MX_WU_CurrentTipAdapter:
            SelectData(m_Controls.tips, m_Source.GetCurrentTipId());
            break;
        case MX_WU_StatusText:
            m_Controls.sCommandResult = m_Source.GetStatusText();
            break;
        case MX_WU_StepMachineRan:
            m_Controls.sStatus = m_Source.GetStepText();
            RefreshControls();
            break;
        case MX_WU_CommandCompleted:
            RefreshControls();
            break;
        default:
            break;
    }
}

void cVentrelTrackerWidgetLogic::RefreshControls()
{
    const bool pending = m_Source.IsCommandPending();
    const int32_t kind = m_Source.GetProbeKind();
    sMXComboState& modes = m_Controls.modes;
    if (kind != m_lLastProbeKind) {
        m_lLastProbeKind = kind;
        // Without a probe the old modes and their selection stay and are only disabled. The kind
        // is still remembered, so the next probe rebuilds the list even if it is of the same kind
        // as the last one.
        if (kind != MX_PROBE_NONE) {
            const sMXListItem* selected = modes.Selected();
            // Copied out now, as FillList destroys the item that selected points to. With profile
            // 3 chosen, a new list that holds 3 selects it again, and one without it selects
            // nothing.
            const int32_t remembered = selected != nullptr ? selected->lData : -1;
            std::vector<sMXListItem> items;
            for (int32_t profile : MXAllowedProfiles(kind))
                items.push_back({MXMeasurementProfileName(profile), profile});
            FillList(modes, std::move(items));
            SelectData(modes, remembered);
        }
    }
    const sMXListItem* mode = modes.Selected();
    const int32_t profile = mode != nullptr ? mode->lData : -1;
    // Profiles 1, 3 and 5 can show the stationary button, 4 and 6 the start and stop buttons; 7
    // passes MeasuringAllowed but gets neither.
    const bool measuring = MeasuringAllowed(profile);
    const bool stationary = profile == 1 || profile == 3 || profile == 5;
    const bool scanning = profile == 7;

    m_Controls.reflectors.bEnabled = !pending && kind == MX_PROBE_REFLECTOR;
    m_Controls.tips.bEnabled = !pending && kind == MX_PROBE_WAND;
    modes.bEnabled = !pending && kind != MX_PROBE_NONE;

    // The reflector and wand kinds need a chosen list item besides the mode; the two mast kinds
    // need only the mode.
    bool ready = false;
    switch (kind) {
        case MX_PROBE_REFLECTOR:
            ready = measuring && m_Controls.reflectors.Selected() != nullptr;
            break;
        case MX_PROBE_WAND:
            ready = measuring && m_Controls.tips.Selected() != nullptr;
            break;
        case MX_PROBE_MAST:
        case MX_PROBE_MAST_5:
            ready = measuring;
            break;
        default:
            break;
    }
    m_Controls.bShowBirthBath = !pending;
    m_Controls.bShowInitialize = !pending;
    m_Controls.bShowMeasureStationary = !pending && ready && stationary;
    m_Controls.bShowStartContinuous = !pending && ready && !stationary && !scanning;
    m_Controls.bShowStopMeasurement = m_Controls.bShowStartContinuous;
    m_Controls.bShowClicks = true;
}

void cVentrelTrackerWidgetLogic::OnButton(eMXWidgetControl control)
{
    switch (control) {
        case MXW_BirthBath:
            m_Source.Send(kCommandBirthBath, std::nullopt, false);
            break;
        case MXW_Initialize:
            m_Source.Send(MX_C_Initialize, std::nullopt, false);
            break;
        case MXW_MeasureStationary:
            m_Source.Send(MX_C_StartMeasurement, std::nullopt, false);
            break;
        case MXW_StartContinuous:
            // Waits for the answer, up to 2 s on the widget's thread, unlike the stationary start
            // above.
            m_Source.Send(MX_C_StartMeasurement, std::nullopt, true);
            break;
        case MXW_StopMeasurement:
            m_Source.Send(MX_C_StopMeasurement, std::nullopt, true);
            break;
        // Clicks return without a refresh, as they send no command and change no selection.
        case MXW_LeftClick:
            PushClick(0);
            return;
        case MXW_MiddleClick:
            PushClick(1);
            return;
        case MXW_RightClick:
            PushClick(2);
            return;
        default:
            return;
    }
    RefreshControls();
}

// Queues the click as a record of kind 0, the kind from which Scanning_GetButtonStates reads the
// buttons. A middle click sets data[1] to 1.
void cVentrelTrackerWidgetLogic::PushClick(std::size_t buttonByte)
{
    sMXMeasurementRecord record;
    record.lKind = 0;
    record.data[buttonByte] = std::byte{1};
    if (const ResultCode code = m_Source.PushMeasurement(record); code != 0)
        LogError("PushMeasurement -> 0x%lx (%s)", code, ::GetErrorText(code));
}

void cVentrelTrackerWidgetLogic::OnReflectorSelected(int32_t index)
{
    // Stored before the lookup because Selected reads it; an index outside the list sends nothing.
    m_Controls.reflectors.nSelected = index;
    if (const sMXListItem* item = m_Controls.reflectors.Selected())
        m_Source.Send(kCommandSelectReflector, item->lData, true);
    RefreshControls();
}

void cVentrelTrackerWidgetLogic::OnTipSelected(int32_t index)
{
    m_Controls.tips.nSelected = index;
    if (const sMXListItem* item = m_Controls.tips.Selected())
        m_Source.Send(kCommandSelectTip, item->lData, true);
    RefreshControls();
}

void cVentrelTrackerWidgetLogic::OnModeSelected(int32_t index)
{
    m_Controls.modes.nSelected = index;
    ui::cErrorBox box(m_pMessageBox);
    bool done = false;
    KELT_GUARDED("cVentrelTrackerWidgetDialog::OnCbnSelchangeMeasModes", done, box.Policy(), [&] {
        const sMXListItem* item = m_Controls.modes.Selected();
        // Unlike in the reflector and tip handlers, an index outside the list is a failure here
        // and raises.
        KELT_RAISE_UNLESS(item != nullptr);
        if (const ResultCode code = m_Source.SetMeasurementProfile(item->lData); code != 0)
            RaiseError("pVentrelTracker->SetMeasurementProfile -> 0x%lx (%s)", code, ::GetErrorText(code));
        done = true;
    });
    RefreshControls();
}

void cVentrelTrackerWidgetLogic::OnDisplayRTPos(bool on)
{
    ui::cErrorBox box(m_pMessageBox);
    bool done = false;
    KELT_GUARDED("cVentrelTrackerWidgetDialog::OnBnClickedDisplayRtPos", done, box.Policy(), [&] {
        // The text names the condition that was expected to hold; it is raised when the call
        // returned something other than 0.
        RaiseIfFailed(m_Source.SetDisplayRTPos(on) != 0,
                      "pVentrelTracker->SetDisplayRTPos(bDisplayRTPos) == ORX_ERROR_SUCCESS");
        done = true;
    });
}
