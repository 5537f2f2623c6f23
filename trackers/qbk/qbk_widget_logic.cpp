/*
 * Keeps the state of the tracker's operator bar in m_Controls and turns the operator's actions
 * into calls on the mover's widget source. Source calls run inside QBKWidgetMover().Use, through
 * Command for the operator's actions and Display for updates, and both raise when there is no
 * mover. The Update methods copy texts, lists and selections from the source, while Refresh works
 * out from status, profile and target which controls are visible. IsShown joins that visibility
 * with the current page, and OnF2 relies on it to choose its action. FillUp gives the controls
 * their first contents.
 */
#include "trackers/qbk/qbk_widget_logic.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "foundation/error_raising.h"
#include "foundation/operator/error_box.h"
#include "foundation/translation/trans_engine.h"
#include "trackers/qbk/qbk_widget_mover.h"

namespace {

// Translated texts of the bar.
constexpr uint32_t kTextNoTarget = 10883;
constexpr uint32_t kTextChooseTarget = 30117;
constexpr uint32_t kTextReadyToMeasure = 30114;
constexpr uint32_t kTextMeasuring = 10261;
constexpr uint32_t kTextTimeParameter = 30124;
constexpr uint32_t kTextDistanceParameter = 30123;
constexpr uint32_t kTextTimeUnit = 10231;
constexpr uint32_t kTextDistanceUnit = 10232;

// The mover's state codes.
constexpr uint32_t kQBKMoverReady = 2;
constexpr uint32_t kQBKMoverMeasuring = 3;

constexpr const char* kPreselectedMark = " <-";

std::string QBKText(uint32_t id)
{
    return GlobalTransEngine().GetString(id);
}

IQBKWidgetSource& NeedMover(IQBKWidgetSource* mover)
{
    // 0x80004003 is the COM code for an invalid pointer; it appears in the message only.
    if (mover == nullptr) RaiseError("No tracker mover (0x%lx)", static_cast<uint32_t>(0x80004003));
    return *mover;
}

// True when `text` begins with `prefix`, upper and lower case alike; an empty prefix matches any
// text.
bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    // The length is tested first because std::equal reads as many characters of `text` as the
    // prefix has. The casts matter too: tolower must not be given a negative char.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool IsContinuous(eQBKProfileKind kind)
{
    return kind == eQBKProfileKind::ContinuousTime || kind == eQBKProfileKind::ContinuousDistance;
}

// The number at the start of the operator's text (spaces and a plus sign
// allowed before it), fraction included; none when the text starts with none.
std::optional<double> ParameterValue(const std::string& text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    while (first != last && std::isspace(static_cast<unsigned char>(*first))) ++first;
    // std::from_chars accepts neither leading spaces nor a plus sign, so both are skipped by hand.
    if (first != last && *first == '+') ++first;
    double value = 0;
    // Reading stops at the first character that does not fit, and the rest is ignored: "2.5 mm"
    // gives 2.5 and "2,5" gives 2, whatever the locale. The fixed format takes no exponent, so
    // "1e3" gives 1.
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (error != std::errc{}) return std::nullopt;
    return value;
}

}  // namespace

// Gives the controls that belong to a page; any number other than kQBKSettingsPage gives the main
// page. The lists are static, so the returned reference stays valid.
const std::vector<int32_t>& QBKPageControls(int32_t page)
{
    static const std::vector<int32_t> mainPage = {QBKW_Information, QBKW_Settings,      QBKW_TargetLabel,
                                                  QBKW_Targets,     QBKW_StableProbing, QBKW_Measure,
                                                  QBKW_Start,       QBKW_Stop,          QBKW_ShowOvc};
    static const std::vector<int32_t> settingsPage = {QBKW_Main,
                                                      QBKW_ProfileLabel,
                                                      QBKW_Profiles,
                                                      QBKW_ProfileParameterLabel,
                                                      QBKW_ProfileParameter,
                                                      QBKW_UnitLabel,
                                                      QBKW_AccuracyLabel,
                                                      QBKW_Accuracy,
                                                      QBKW_Initialize,
                                                      QBKW_Relatch,
                                                      QBKW_FindReflector};
    return page == kQBKSettingsPage ? settingsPage : mainPage;
}

cVentrelTrackerQBKWidgetLogic::cVentrelTrackerQBKWidgetLogic(ui::IMessageBox* messageBox)
    : m_pMessageBox(messageBox)
{
    // Stands in the target box until UpdateTargetList has asked the source.
    m_Controls.sTargetDefault = QBKText(kTextNoTarget);
}

// Runs an operator's action on the mover under a guard that uses the error box's policy. The line
// number in the guard site is the same for all commands, so `method` is what tells them apart in a
// report.
template <class Work>
void cVentrelTrackerQBKWidgetLogic::Command(const char* method, Work&& work)
{
    ui::cErrorBox errorBox(m_pMessageBox);
    bool done = false;
    RunGuarded(cGuardSite(method, static_cast<long>(__LINE__)), done, errorBox.Policy(), [&] {
        QBKWidgetMover().Use([&](IQBKWidgetSource* mover) { work(NeedMover(mover)); });
        return true;
    });
}

// Does the same as Command for updates nobody clicked for, without handing the error box's policy
// to the guard.
template <class Work>
void cVentrelTrackerQBKWidgetLogic::Display(const char* method, Work&& work)
{
    bool done = false;
    RunGuarded(cGuardSite(method, static_cast<long>(__LINE__)), done, [&] {
        QBKWidgetMover().Use([&](IQBKWidgetSource* mover) { work(NeedMover(mover)); });
        return true;
    });
}

void cVentrelTrackerQBKWidgetLogic::FillUp()
{
    // Filled before the source is asked: UpdateSelectedProfile searches this list, and the names
    // are there even without a mover.
    m_Controls.profiles.assign(std::begin(kQBKProfileNames), std::end(kQBKProfileNames));
    Display("cVentrelTrackerQBKWidgetDialog::FillUp", [&](IQBKWidgetSource& source) {
        // The steps share one guard, so a step that raises skips those after it. With no profile
        // selected, UpdateProfileParameter raises and UpdateSelectedProfile is not reached.
        m_Controls.bRelatch = source.GetRelatch();
        UpdateStableProbing(source);
        UpdateStatus(source);
        UpdateTargetList(source);
        UpdateProfileParameter(source);
        UpdateSelectedProfile(source);
    });
}

// Handles a posted update: 1 for the status, 2 for the targets. Gives 1 when there is no mover and
// 0 otherwise, also for a code it does not know.
int64_t cVentrelTrackerQBKWidgetLogic::OnUpdate(uint64_t code)
{
    int64_t result = 0;
    // This only looks whether a mover is there, and Use has ended before Display enters it again.
    // Should the mover go in between, NeedMover raises inside Display.
    QBKWidgetMover().Use([&](IQBKWidgetSource* mover) {
        if (mover == nullptr) result = 1;
    });
    if (result != 0) return result;
    if (code == 1) {
        Display("cVentrelTrackerQBKWidgetDialog::UpdateStatus",
                [&](IQBKWidgetSource& source) { UpdateStatus(source); });
    } else if (code == 2) {
        Display("cVentrelTrackerQBKWidgetDialog::UpdateTargetList", [&](IQBKWidgetSource& source) {
            UpdateTargetList(source);
            // Read again with the targets, so the check box follows the source after a target
            // change.
            UpdateStableProbing(source);
        });
    }
    return 0;
}

void cVentrelTrackerQBKWidgetLogic::OnTimer()
{
    // Status and visibility are updated under separate guards, so the controls get their own
    // attempt when the status text cannot be read.
    Display("cVentrelTrackerQBKWidgetDialog::UpdateStatus",
            [&](IQBKWidgetSource& source) { UpdateStatus(source); });
    RefreshControls();
}

void cVentrelTrackerQBKWidgetLogic::RefreshControls()
{
    Display("cVentrelTrackerQBKWidgetDialog::RefreshControls",
            [&](IQBKWidgetSource& source) { Refresh(source); });
}

// Shows the source's own text except in the ready and measuring states, which get translated ones.
// It leaves visibility alone; that is Refresh's part.
void cVentrelTrackerQBKWidgetLogic::UpdateStatus(IQBKWidgetSource& source)
{
    std::string text;
    uint32_t state = 0;
    const bool known = source.GetMeasurementStatus(text, state) == 0;
    if (known) {
        if (state == kQBKMoverReady) text = QBKText(kTextReadyToMeasure);
        if (state == kQBKMoverMeasuring) text = QBKText(kTextMeasuring);
        m_Controls.bInformationCaptionFont = true;
    }
    m_Controls.sInformation = text;
    // `known` is tested first, so a state left behind by a failed call cannot colour the text as
    // ready or measuring.
    m_Controls.nInformationColour = !known                        ? kQBKNotReadyColour
                                    : state == kQBKMoverReady     ? kQBKReadyColour
                                    : state == kQBKMoverMeasuring ? kQBKMeasuringColour
                                                                  : kQBKNotReadyColour;
}

// Works out the whole visibility map afresh from the source. Nearly all actions end here, because
// each may change the status, the profile or the target on which the map depends.
void cVentrelTrackerQBKWidgetLogic::Refresh(IQBKWidgetSource& source)
{
    // Compared with the kQBKStatus constants, not with the kQBKMover codes that UpdateStatus gets
    // from GetMeasurementStatus.
    const int32_t status = source.MeasurementStatus();
    const std::optional<sQBKWidgetProfile> profile = source.SelectedProfile();
    // Without a selected profile both flags stay false. A ready tracker with no scanner target
    // then offers Start, not Measure.
    bool stationary = profile && profile->kind == eQBKProfileKind::Stationary;
    bool continuous = profile && IsContinuous(profile->kind);
    const std::optional<eQBKTargetKind> target = source.SelectedTargetKind();
    const bool reflector = target == eQBKTargetKind::Reflector;
    const bool scanner = target == eQBKTargetKind::Scanner;
    // The scanner target takes no operator profile, so controls tied to a profile kind are hidden.
    // Since this also makes !stationary true, Stop needs its own notScanner test to stay hidden.
    if (scanner) stationary = continuous = false;
    const bool ready = status == kQBKStatusReadyToMeasure && !scanner;
    const bool notScanner = !scanner;
    const bool idle = status != kQBKStatusMeasuring;

    // With a ready tracker, a reflector and a stationary profile, Measure, stable probing and the
    // accuracy controls show, while Start, Stop and the parameter controls do not. Measure and
    // Start exclude each other through `stationary`. Controls missing from the map count as shown
    // on their page.
    m_Controls.visibility = {
        {QBKW_Settings, idle},
        {QBKW_ShowOvc, idle},
        {QBKW_Initialize, idle},
        {QBKW_FindReflector, idle},
        {QBKW_Relatch, idle},
        {QBKW_Measure, ready && stationary},
        {QBKW_Start, ready && !stationary && notScanner},
        {QBKW_Stop, status == kQBKStatusMeasuring && !stationary && notScanner},
        {QBKW_StableProbing, ready && reflector},
        {QBKW_ProfileLabel, idle && notScanner},
        {QBKW_Profiles, idle && notScanner},
        {QBKW_ProfileParameterLabel, idle && continuous && notScanner},
        {QBKW_ProfileParameter, idle && continuous && notScanner},
        {QBKW_UnitLabel, idle && continuous && notScanner},
        {QBKW_AccuracyLabel, idle && stationary && notScanner},
        {QBKW_Accuracy, idle && stationary && notScanner},
    };
    // The target box stays visible during a measurement, but cannot be changed.
    m_Controls.bTargetsEnabled = idle;
}

// Rebuilds the target box with all reflectors, and any other target only while it is selected.
// Positions in the box can therefore differ from the source's: for reflector A, an unselected
// probe and the selected reflector B, the box holds A and B with nTarget 1, while B is number 2 in
// the source.
void cVentrelTrackerQBKWidgetLogic::UpdateTargetList(IQBKWidgetSource& source)
{
    const std::vector<sQBKWidgetTarget> targets = source.Targets();
    m_Controls.targets.clear();
    // Stays -1 when no listed target is selected; sTargetDefault then holds the text to show.
    m_Controls.nTarget = -1;
    m_Controls.sTargetDefault = QBKText(targets.empty() ? kTextNoTarget : kTextChooseTarget);
    const std::string probeName = source.CurrentProbeName();
    for (const sQBKWidgetTarget& target : targets) {
        if (target.kind == eQBKTargetKind::Reflector) {
            std::string name = target.sName;
            if (target.bPreselected && !target.bSelected) name += kPreselectedMark;
            m_Controls.targets.push_back(std::move(name));
        } else if (target.bSelected) {
            // A selected target that is not a reflector appears under the current probe's name,
            // not under its own sName.
            m_Controls.targets.push_back(probeName);
        } else {
            continue;
        }
        // Taken after the push, so the last place in the list is that of this target.
        if (target.bSelected) m_Controls.nTarget = static_cast<int32_t>(m_Controls.targets.size()) - 1;
    }
    Refresh(source);
}

void cVentrelTrackerQBKWidgetLogic::UpdateSelectedProfile(IQBKWidgetSource& source)
{
    const std::optional<sQBKWidgetProfile> profile = source.SelectedProfile();
    if (!profile) RaiseError("SelectedProfile -> NULL (0x%lx)", static_cast<uint32_t>(0x80004003));
    // An item matches when it begins with the profile's name, whatever the case; the first match
    // wins, and without one nProfile becomes -1.
    const auto found =
        std::find_if(m_Controls.profiles.begin(), m_Controls.profiles.end(),
                     [&](const std::string& item) { return StartsWithNoCase(item, profile->sName); });
    m_Controls.nProfile =
        found == m_Controls.profiles.end() ? -1 : static_cast<int32_t>(found - m_Controls.profiles.begin());
    Refresh(source);
}

// Fills either the accuracy choice or the parameter field, depending on the profile's kind. The
// controls of the other kind keep their old contents, which Refresh hides.
void cVentrelTrackerQBKWidgetLogic::UpdateProfileParameter(IQBKWidgetSource& source)
{
    const std::optional<sQBKWidgetProfile> profile = source.SelectedProfile();
    if (!profile) RaiseError("SelectedProfile -> NULL (0x%lx)", static_cast<uint32_t>(0x80004003));
    if (profile->kind == eQBKProfileKind::Stationary) {
        const int32_t accuracy = source.SelectedAccuracy();
        // The box lists accuracies in the reverse order of the source's values: 0 is item 2, 1 is
        // item 1, and any other value is item 0. OnAccuracySelected holds the reverse mapping, so
        // the two must change together.
        m_Controls.nAccuracy = accuracy == 0 ? 2 : accuracy == 1 ? 1 : 0;
    } else if (IsContinuous(profile->kind)) {
        char text[32];
        // %g drops trailing zeros and keeps six significant digits, so 10.0 shows as "10" and 2.5
        // as "2.5".
        std::snprintf(text, sizeof text, "%g", source.SelectedParameter());
        m_Controls.sParameter = text;
        const bool time = profile->kind == eQBKProfileKind::ContinuousTime;
        m_Controls.sParameterLabel = QBKText(time ? kTextTimeParameter : kTextDistanceParameter);
        m_Controls.sUnitLabel = QBKText(time ? kTextTimeUnit : kTextDistanceUnit);
    }
}

void cVentrelTrackerQBKWidgetLogic::UpdateStableProbing(IQBKWidgetSource& source)
{
    m_Controls.bStableProbing = source.IsStableProbingEnabled();
}

void cVentrelTrackerQBKWidgetLogic::OnSettings()
{
    // Set outside the guarded call, so the page changes even when there is no mover to refresh
    // from.
    m_Controls.nPage = kQBKSettingsPage;
    RefreshControls();
}

void cVentrelTrackerQBKWidgetLogic::OnMain()
{
    m_Controls.nPage = kQBKMainPage;
    RefreshControls();
}

// Puts up the measuring look without asking the source; the next UpdateStatus replaces it with the
// real state.
void cVentrelTrackerQBKWidgetLogic::ShowMeasuring()
{
    m_Controls.sInformation = QBKText(kTextMeasuring);
    m_Controls.nInformationColour = kQBKMeasuringColour;
    m_Controls.bInformationCaptionFont = true;
}

void cVentrelTrackerQBKWidgetLogic::OnMeasure()
{
    Command("cVentrelTrackerQBKWidgetDialog::OnBnClickedMeasureStationary", [&](IQBKWidgetSource& source) {
        // No result from the measurement is only logged, and the controls are still refreshed. A
        // raised error, in contrast, skips the Refresh, as it does in the other commands.
        if (!source.MeasureStationary()) LogTrace("Tracker->Measurement->MeasureStationary() -> NULL");
        Refresh(source);
    });
}

void cVentrelTrackerQBKWidgetLogic::OnStart()
{
    Command("cVentrelTrackerQBKWidgetDialog::OnBnClickedStartMeasurement", [&](IQBKWidgetSource& source) {
        source.StartMeasurement();
        Refresh(source);
    });
}

void cVentrelTrackerQBKWidgetLogic::OnStop()
{
    Command("cVentrelTrackerQBKWidgetDialog::OnBnClickedStopMeasurement", [&](IQBKWidgetSource& source) {
        source.StopMeasurement();
        Refresh(source);
    });
}

void cVentrelTrackerQBKWidgetLogic::OnStableProbing(bool checked)
{
    Command("cVentrelTrackerQBKWidgetDialog::OnBnClickedStableProbing", [&](IQBKWidgetSource& source) {
        // The check mark in m_Controls is not written here; UpdateStableProbing reads it back from
        // the source.
        source.EnableStableProbing(checked);
        Refresh(source);
    });
}

void cVentrelTrackerQBKWidgetLogic::OnShowOvc()
{
    Command("cVentrelTrackerQBKWidgetDialog::OnBnClickedShowOvc", [&](IQBKWidgetSource& source) {
        source.ShowOverviewCamera();
        Refresh(source);
    });
}

void cVentrelTrackerQBKWidgetLogic::OnInitialize()
{
    Command("cVentrelTrackerQBKWidgetDialog::OnBnClickedInitialize", [&](IQBKWidgetSource& source) {
        source.Initialize();
        Refresh(source);
    });
}

void cVentrelTrackerQBKWidgetLogic::OnFindReflector()
{
    Command("cVentrelTrackerQBKWidgetDialog::OnBnClickedFindReflector", [&](IQBKWidgetSource& source) {
        source.FindReflector();
        Refresh(source);
    });
}

void cVentrelTrackerQBKWidgetLogic::OnRelatch(bool checked)
{
    Command("cVentrelTrackerQBKWidgetDialog::OnBnClickedRelatch", [&](IQBKWidgetSource& source) {
        source.PutRelatch(checked);
        // Written only after PutRelatch has returned, so a call that raises leaves the old mark.
        m_Controls.bRelatch = checked;
        Refresh(source);
    });
}

void cVentrelTrackerQBKWidgetLogic::OnTargetSelected(int32_t index)
{
    Command("cVentrelTrackerQBKWidgetDialog::OnCbnSelchangeTargetList", [&](IQBKWidgetSource& source) {
        // An index of -1, meaning no selection, or one past the list selects nothing, but the list
        // below is still rebuilt.
        if (index >= 0 && static_cast<std::size_t>(index) < m_Controls.targets.size()) {
            // A reference into the list that UpdateTargetList clears, so it must not be used after
            // that call.
            const std::string& text = m_Controls.targets[static_cast<std::size_t>(index)];
            const std::vector<sQBKWidgetTarget> targets = source.Targets();
            for (std::size_t i = 0; i < targets.size(); ++i) {
                // Looks the reflector up by name, since the box position is not the source's
                // index. The source gets the position in its own list, and the first of several
                // equal names is taken.
                if (targets[i].kind == eQBKTargetKind::Reflector && targets[i].sName == text) {
                    source.SelectReflector(static_cast<int32_t>(i));
                    break;
                }
            }
        }
        // Reads the selection back from the source, so the box shows what is really selected and
        // not merely what was clicked.
        UpdateTargetList(source);
    });
}

void cVentrelTrackerQBKWidgetLogic::OnProfileSelected(int32_t index)
{
    Command("cVentrelTrackerQBKWidgetDialog::OnCbnSelchangeMeasProfiles", [&](IQBKWidgetSource& source) {
        m_Controls.nProfile = index;
        if (index >= 0 && static_cast<std::size_t>(index) < m_Controls.profiles.size()) {
            const std::string& text = m_Controls.profiles[static_cast<std::size_t>(index)];
            const std::vector<sQBKWidgetProfile> profiles = source.Profiles();
            for (std::size_t i = 0; i < profiles.size(); ++i) {
                if (profiles[i].sName != text) continue;
                source.SelectProfile(static_cast<int32_t>(i));
                // Must follow SelectProfile, because it reads the kind and value of the profile
                // selected in the source.
                UpdateProfileParameter(source);
            }
        }
        Refresh(source);
    });
}

void cVentrelTrackerQBKWidgetLogic::OnAccuracySelected(int32_t index)
{
    Command("cVentrelTrackerQBKWidgetDialog::OnCbnSelchangeAccuracy", [&](IQBKWidgetSource& source) {
        m_Controls.nAccuracy = index;
        // Item 0 is value 2, item 2 is value 0, and everything else, -1 included, is value 1.
        const int32_t value = index == 0 ? 2 : index == 2 ? 0 : 1;
        const std::vector<sQBKWidgetProfile> profiles = source.Profiles();
        const auto stationary =
            std::find_if(profiles.begin(), profiles.end(),
                         [](const sQBKWidgetProfile& p) { return p.kind == eQBKProfileKind::Stationary; });
        // The accuracy goes to the first stationary profile by its position, whether or not that
        // profile is selected. Without a stationary profile nothing is sent.
        if (stationary != profiles.end())
            source.PutAccuracy(static_cast<int32_t>(stationary - profiles.begin()), value);
        Refresh(source);
    });
}

void cVentrelTrackerQBKWidgetLogic::OnParameterEdited(const std::string& text)
{
    // Kept as typed before it is read, so an unfinished entry such as "-" stays in the field.
    m_Controls.sParameter = text;
    const std::optional<double> value = ParameterValue(text);
    // Returns before Command, so text without a number neither reaches the source nor raises an
    // error.
    if (!value) return;
    Command("cVentrelTrackerQBKWidgetDialog::OnEnChangeProfileParameter", [&](IQBKWidgetSource& source) {
        const std::optional<sQBKWidgetProfile> profile = source.SelectedProfile();
        // The profile may not be a continuous one by now, and only those kinds take a parameter.
        if (profile && IsContinuous(profile->kind)) source.PutSelectedParameter(*value);
        Refresh(source);
    });
}

// Does what the visible button would do, at most one action per key press. Start, Stop and Measure
// belong to the main page, so on the settings page the key does nothing; true is returned in
// either case.
bool cVentrelTrackerQBKWidgetLogic::OnF2()
{
    if (IsShown(QBKW_Start))
        OnStart();
    else if (IsShown(QBKW_Stop))
        OnStop();
    else if (IsShown(QBKW_Measure))
        OnMeasure();
    return true;
}

// A control is shown when it belongs to the current page and the visibility map does not hide it.
// QBKW_Main, for one, has no entry in the map and so shows whenever the settings page is up.
bool cVentrelTrackerQBKWidgetLogic::IsShown(eQBKWidgetControl control) const
{
    const std::vector<int32_t>& page = QBKPageControls(m_Controls.nPage);
    if (std::find(page.begin(), page.end(), control) == page.end()) return false;
    const auto found = m_Controls.visibility.find(control);
    return found == m_Controls.visibility.end() || found->second;
}
