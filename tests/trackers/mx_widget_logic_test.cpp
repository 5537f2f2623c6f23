// The tracker widget's bar as logic: the lists, the visibility table of its
// buttons, and what each control sends, on a recorded link.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/foundation/global_log_capture.h"
#include "tests/trackers/mx_mover_fixture.h"
#include "tests/trackers/mx_recorded_widget_source.h"
#include "trackers/mx_tracker_widget_logic.h"
#include "trackers/mx_tracker_widget_source.h"

namespace trackerstest {
namespace {

// Builds a tip as raw bytes: the id in the first four, then the name as two-byte characters from
// byte 4. "Tip 6mm" fills bytes 4 to 17. The 84 bytes leave room for 40 characters and the copy
// loop does not check this, so names must stay shorter.
sMXTipAdapterItem Tip(int32_t id, const char16_t* name)
{
    sMXTipAdapterItem item;
    item.lTotal = 2;
    item.values.resize(84);
    std::memcpy(item.values.data(), &id, 4);
    for (std::size_t i = 0; name[i] != 0; ++i) std::memcpy(item.values.data() + 4 + 2 * i, &name[i], 2);
    return item;
}

// Turns an item's data value into its place in the list, since the bar's selection handlers take
// an index. Returns the first match, or -1, which is also the lists' value for no selection.
int32_t IndexOf(const sMXComboState& combo, int32_t data)
{
    for (std::size_t i = 0; i < combo.items.size(); ++i)
        if (combo.items[i].lData == data) return static_cast<int32_t>(i);
    return -1;
}

// The bar is built on the source and the message box, so both are declared before it and outlive
// it.
class MXWidgetLogicTest : public ::testing::Test {
protected:
    cRecordedWidgetSource source;
    cRecordingMessageBox box;
    cVentrelTrackerWidgetLogic bar{source, &box};
};

TEST_F(MXWidgetLogicTest, ListsAreFilledAndTheCurrentItemsSelected)
{
    source.tips = {Tip(1, u"Tip 6mm"), Tip(2, u"Tip 3mm")};
    source.currentTip = 2;
    // The order matters: a current id is looked up in its list, so the list must be there first.
    // Update 0 fills the reflectors before 1 selects one, and 2 fills the tips.
    for (uint64_t update : {0, 1, 2, 3, 4}) bar.OnUpdate(update);
    const sMXWidgetControls& c = bar.Controls();
    ASSERT_EQ(c.reflectors.items.size(), 2u);
    EXPECT_EQ(c.reflectors.items[1].sName, "CCR 0.5in");
    EXPECT_EQ(c.reflectors.nSelected, 1);
    ASSERT_EQ(c.tips.items.size(), 2u);
    EXPECT_EQ(c.tips.items[0].sName, "Tip 6mm");
    // The selection is an index, not an id: tip id 2 is the second item, hence 1.
    EXPECT_EQ(c.tips.nSelected, 1);
    EXPECT_EQ(c.sCommandResult, "OnGetReflectorAnswer OK");
    // An id not in the list selects nothing.
    source.currentReflector = 99;
    bar.OnUpdate(1);
    EXPECT_EQ(bar.Controls().reflectors.nSelected, -1);
}

// The first four fields set up the bar; the last two are the buttons it must then show.
struct sVisibilityCase {
    int32_t kind;
    int32_t profile;  // selected mode, -1 none
    bool reflectorSelected;
    bool pending;
    bool stationary, continuous;  // shown
};

// Stationary needs a reflector probe in mode 1 with a reflector selected, or a mast in mode 5;
// continuous needs a mast in mode 6. A pending command hides both.
TEST_F(MXWidgetLogicTest, TheMeasureButtonsFollowTheProbeKindTheModeAndThePendingCommand)
{
    // Some rows differ in one input only, to show that it decides: the first two in the selected
    // reflector, the seventh and tenth in the pending command.
    const sVisibilityCase cases[] = {
        {MX_PROBE_REFLECTOR, 1, true, false, true, false},
        {MX_PROBE_REFLECTOR, 1, false, false, false, false},
        {MX_PROBE_REFLECTOR, 2, true, false, false, false},
        {MX_PROBE_REFLECTOR, -1, true, false, false, false},
        {MX_PROBE_WAND, 3, false, false, false, false},
        {MX_PROBE_MAST, 5, false, false, true, false},
        {MX_PROBE_MAST, 6, false, false, false, true},
        {MX_PROBE_MAST_5, 6, false, false, false, true},
        {MX_PROBE_MAST, 7, false, false, false, false},
        {MX_PROBE_MAST, 6, false, true, false, false},
        {3, -1, false, false, false, false},
    };
    for (const sVisibilityCase& c : cases) {
        // A new source and bar for each row, so that no selection or mode list carries over from
        // the row before.
        cRecordedWidgetSource fake;
        fake.kind = c.kind;
        // Id 4 is in the source's reflector list and 99 is not, so 99 leaves the bar without a
        // selected reflector.
        fake.currentReflector = c.reflectorSelected ? 4 : 99;
        cVentrelTrackerWidgetLogic logic(fake, nullptr);
        logic.OnUpdate(0);
        logic.OnUpdate(1);
        // Fills the mode list for the probe kind; without it IndexOf would have nothing to search
        // in the next step.
        logic.RefreshControls();
        // OnModeSelected takes a list index, not the profile number: for a mast, profile 6 is
        // index 1. A row with -1 leaves the mode unselected.
        if (c.profile >= 0) logic.OnModeSelected(IndexOf(logic.Controls().modes, c.profile));
        // Set only after the mode has been chosen, so the row tests a command that becomes pending
        // on a bar already set up. Update 5 makes the bar read it.
        fake.pending = c.pending;
        logic.OnUpdate(5);
        const sMXWidgetControls& s = logic.Controls();
        const std::string what = "kind " + std::to_string(c.kind) + " profile " + std::to_string(c.profile);
        EXPECT_EQ(s.bShowMeasureStationary, c.stationary) << what;
        EXPECT_EQ(s.bShowStartContinuous, c.continuous) << what;
        // The stop button is shown exactly when the start button is, so it shares the same
        // expectation.
        EXPECT_EQ(s.bShowStopMeasurement, c.continuous) << what;
        EXPECT_EQ(s.bShowBirthBath, !c.pending) << what;
        EXPECT_EQ(s.bShowInitialize, !c.pending) << what;
        EXPECT_TRUE(s.bShowClicks) << what;
        EXPECT_EQ(s.reflectors.bEnabled, !c.pending && c.kind == MX_PROBE_REFLECTOR) << what;
        EXPECT_EQ(s.tips.bEnabled, !c.pending && c.kind == MX_PROBE_WAND) << what;
        EXPECT_EQ(s.modes.bEnabled, !c.pending) << what;
        EXPECT_EQ(s.sStatus, "Step=2 (Ready)") << what;
    }
}

// Rebuilding the list on each update would drop the user's selection. Two further updates with the
// same kind must keep index 1 and send no profile again, so the source has seen just one 6.
TEST_F(MXWidgetLogicTest, TheModeListIsRebuiltOnlyWhenTheProbeKindChanges)
{
    source.kind = MX_PROBE_MAST;
    bar.OnUpdate(5);
    ASSERT_EQ(bar.Controls().modes.items.size(), 3u);
    EXPECT_EQ(bar.Controls().modes.items[2].sName, "K-Mast continuous time scanning");
    bar.OnModeSelected(1);
    bar.OnUpdate(5);
    bar.OnUpdate(5);
    EXPECT_EQ(bar.Controls().modes.nSelected, 1);
    EXPECT_EQ(source.profiles, std::vector<int32_t>{6});

    // Kind 3 has no modes.
    source.kind = 3;
    bar.OnUpdate(5);
    EXPECT_TRUE(bar.Controls().modes.items.empty());
    EXPECT_FALSE(bar.Controls().bShowMeasureStationary);
    EXPECT_FALSE(bar.Controls().bShowStartContinuous);

    // A new bar on the same kind builds its own list.
    cVentrelTrackerWidgetLogic second(source, nullptr);
    source.kind = MX_PROBE_MAST;
    // The first bar updates before the second on purpose: if the last probe kind were remembered
    // for all bars together, the second would see no change and keep an empty list.
    bar.OnUpdate(5);
    second.OnUpdate(5);
    EXPECT_EQ(second.Controls().modes.items.size(), 3u);
}

TEST_F(MXWidgetLogicTest, TheCommandsEachControlSends)
{
    // Updates 0 and 2 fill the two lists, since a selection sends the chosen item's id: index 0
    // becomes 3 for the reflector and 1 for the tip.
    bar.OnUpdate(0);
    source.tips = {Tip(1, u"Tip 6mm")};
    bar.OnUpdate(2);
    bar.OnButton(MXW_BirthBath);
    bar.OnButton(MXW_Initialize);
    bar.OnButton(MXW_MeasureStationary);
    bar.OnButton(MXW_StartContinuous);
    bar.OnButton(MXW_StopMeasurement);
    bar.OnReflectorSelected(0);
    bar.OnTipSelected(0);
    bar.OnTipSelected(-1);
    // Eight calls give seven entries, as a tip index of -1 sends nothing. Stationary and
    // continuous send the same number, 49, and differ only in the last field.
    const std::vector<sSent> expected{{54, std::nullopt, false},
                                      {7, std::nullopt, false},
                                      {49, std::nullopt, false},
                                      {49, std::nullopt, true},
                                      {52, std::nullopt, true},
                                      {40, 3, true},
                                      {137, 1, true}};
    EXPECT_EQ(source.sent, expected);

    // Clicks are not sent as commands: each is pushed as a kind 0 record with a 1 in the byte of
    // its button, so the middle click gives 0, 1, 0.
    bar.OnButton(MXW_LeftClick);
    bar.OnButton(MXW_MiddleClick);
    bar.OnButton(MXW_RightClick);
    ASSERT_EQ(source.pushed.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(source.pushed[i].lKind, 0);
        for (std::size_t b = 0; b < 3; ++b)
            EXPECT_EQ(source.pushed[i].data[b], std::byte{b == i ? uint8_t{1} : uint8_t{0}}) << i << " " << b;
    }
}

TEST_F(MXWidgetLogicTest, FailedModeAndRealTimeChangesAreShown)
{
    // Builds the mode list, so that index 1 below names an existing mode.
    bar.RefreshControls();
    source.profileResult = 0x25145E2C;
    bar.OnModeSelected(1);
    source.rtResult = 0x25145E00;
    bar.OnDisplayRTPos(true);
    const std::vector<std::string> shown = box.Texts();
    ASSERT_EQ(shown.size(), 2u);
    // A refused mode is shown with its code and text, a refused real-time change only with the
    // condition that did not hold.
    EXPECT_EQ(shown[0], "pVentrelTracker->SetMeasurementProfile -> 0x25145e2c (Unsupported value)");
    EXPECT_EQ(shown[1], "pVentrelTracker->SetDisplayRTPos(bDisplayRTPos) == ORX_ERROR_SUCCESS");
}

TEST(MXWidgetClickTest, ALeftClickWithAFullQueueLogsTheQueueFullError)
{
    testsupport::GlobalLogCapture log;
    CKeltSettings settings;
    cMXAPI link(sMXAPIOptions{.settings = settings});
    // Fills the queue to its capacity so that the click is one record too many. The count must
    // stay the same afterwards: the click is refused and no room is made for it. With no message
    // box, the log is where the failure shows.
    for (std::size_t i = 0; i < cMXMeasurementQueue::kCapacity; ++i)
        ASSERT_EQ(link.PushMeasurement(Record(2)), 0u);
    cMXAPIWidgetSource source(link);
    cVentrelTrackerWidgetLogic bar(source, nullptr);
    bar.OnButton(MXW_LeftClick);
    EXPECT_EQ(link.GetMeasurementCount(), cMXMeasurementQueue::kCapacity);
    const std::vector<std::string> lines = log.Lines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "Error|PushMeasurement -> 0x25145e12 (Too many elements)"),
        lines.end());
}

}  // namespace
}  // namespace trackerstest
