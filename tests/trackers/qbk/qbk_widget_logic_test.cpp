// The QBK tracker widget's bar without drawing: what its pages show for the
// tracker's state, what its commands write, and how it reaches its mover.
#include "trackers/qbk/qbk_widget_logic.h"

#include <gtest/gtest.h>

#include <set>

#include "foundation/translation/trans_engine.h"
#include "tests/trackers/qbk/qbk_recorded_widget_source.h"

namespace {

using trackerstest::cRecordedQBKSource;

// Takes the place of the real message box: each text is kept, and the mover lock is sampled during
// the call itself. That is the only moment at which a box shown under the lock can be told from
// one shown after its release.
class QBKBoxRecorder : public ui::IMessageBox {
public:
    int Show(const std::string& text, const std::string&, uint32_t) override
    {
        shown.push_back(text);
        if (trackerstest::QBKMoverLockHeld()) ++shownUnderLock;
        return 1;
    }
    std::vector<std::string> shown;
    int shownUnderLock = 0;
};

class QBKWidgetLogic : public ::testing::Test {
protected:
    // The tracker is registered as the mover before a test body runs. The destructor body
    // unregisters it before the members are destroyed, so the holder is not left with a pointer to
    // a dead tracker. One test clears the mover itself, so Clear runs twice there and has to
    // accept that.
    QBKWidgetLogic() { QBKWidgetMover().Set(&tracker); }
    ~QBKWidgetLogic() override { QBKWidgetMover().Clear(&tracker); }

    void Reflectors(std::initializer_list<sQBKWidgetTarget> targets) { tracker.targets = targets; }
    // The shown controls of a page (none while the other page is current).
    std::set<int32_t> ShownOf(int32_t page)
    {
        // Each id of the page is asked for separately, so the result holds what the logic reports
        // as shown and not the page's full list.
        const std::vector<int32_t>& ids = QBKPageControls(page);
        std::set<int32_t> shown;
        for (int32_t id : ids)
            if (logic.IsShown(static_cast<eQBKWidgetControl>(id))) shown.insert(id);
        return shown;
    }

    // The order matters: logic takes the address of box, so box is declared before it and is
    // destroyed after it.
    cRecordedQBKSource tracker;
    QBKBoxRecorder box;
    cVentrelTrackerQBKWidgetLogic logic{&box};
};

// One row of the visibility table. The sets main and settings are what each page shows while it is
// the current one; targetsEnabled is checked on the main page.
struct sQBKVisibilityCase {
    const char* name;
    int32_t status;
    int32_t profile;  // index of the fake's profiles
    eQBKTargetKind target;
    std::set<int32_t> main, settings;
    bool targetsEnabled;
};

// All rows run through the same logic object, so a control shown for one row must disappear again
// when the next row does not allow it.
TEST_F(QBKWidgetLogic, EachPageShowsWhatTheStatusProfileAndTargetAllow)
{
    // Profile 0 is stationary, 1 and 2 are continuous. With status 0 a continuous profile offers
    // Start and a stationary one offers Measure and StableProbing, while a scanner target offers
    // none of them. Status 1 leaves only Main on the settings page, and Stop appears only for the
    // continuous reflector row. Status 5 takes away the measuring commands but keeps the settings.
    const sQBKVisibilityCase cases[] = {
        {"measuring continuously with a reflector",
         1,
         1,
         eQBKTargetKind::Reflector,
         {QBKW_Information, QBKW_TargetLabel, QBKW_Targets, QBKW_Stop},
         {QBKW_Main},
         false},
        {"measuring stationary",
         1,
         0,
         eQBKTargetKind::Reflector,
         {QBKW_Information, QBKW_TargetLabel, QBKW_Targets},
         {QBKW_Main},
         false},
        {"ready, stationary, reflector",
         0,
         0,
         eQBKTargetKind::Reflector,
         {QBKW_Information, QBKW_Settings, QBKW_TargetLabel, QBKW_Targets, QBKW_StableProbing, QBKW_Measure,
          QBKW_ShowOvc},
         {QBKW_Main, QBKW_ProfileLabel, QBKW_Profiles, QBKW_AccuracyLabel, QBKW_Accuracy, QBKW_Initialize,
          QBKW_Relatch, QBKW_FindReflector},
         true},
        {"ready, continuous, probe target",
         0,
         2,
         eQBKTargetKind::Other,
         {QBKW_Information, QBKW_Settings, QBKW_TargetLabel, QBKW_Targets, QBKW_Start, QBKW_ShowOvc},
         {QBKW_Main, QBKW_ProfileLabel, QBKW_Profiles, QBKW_ProfileParameterLabel, QBKW_ProfileParameter,
          QBKW_UnitLabel, QBKW_Initialize, QBKW_Relatch, QBKW_FindReflector},
         true},
        {"scanner target, ready",
         0,
         0,
         eQBKTargetKind::Scanner,
         {QBKW_Information, QBKW_Settings, QBKW_TargetLabel, QBKW_Targets, QBKW_ShowOvc},
         {QBKW_Main, QBKW_Initialize, QBKW_Relatch, QBKW_FindReflector},
         true},
        {"scanner target, measuring",
         1,
         1,
         eQBKTargetKind::Scanner,
         {QBKW_Information, QBKW_TargetLabel, QBKW_Targets},
         {QBKW_Main},
         false},
        {"not ready",
         5,
         0,
         eQBKTargetKind::Reflector,
         {QBKW_Information, QBKW_Settings, QBKW_TargetLabel, QBKW_Targets, QBKW_ShowOvc},
         {QBKW_Main, QBKW_ProfileLabel, QBKW_Profiles, QBKW_AccuracyLabel, QBKW_Accuracy, QBKW_Initialize,
          QBKW_Relatch, QBKW_FindReflector},
         true},
    };
    for (const sQBKVisibilityCase& c : cases) {
        tracker.status = c.status;
        tracker.selectedProfile = c.profile;
        // The one target is the selected one and is not preselected, so its kind alone decides
        // what the target contributes to the row.
        tracker.targets = {{"CCR", c.target, true, false}};
        // Neither FillUp nor OnUpdate is called after the fake was changed, so switching the page
        // has to be enough to bring in the new state.
        logic.OnMain();
        EXPECT_EQ(ShownOf(kQBKMainPage), c.main) << c.name;
        EXPECT_EQ(ShownOf(kQBKSettingsPage), std::set<int32_t>{}) << c.name;
        EXPECT_EQ(logic.Controls().bTargetsEnabled, c.targetsEnabled) << c.name;
        logic.OnSettings();
        EXPECT_EQ(ShownOf(kQBKSettingsPage), c.settings) << c.name;
        EXPECT_EQ(ShownOf(kQBKMainPage), std::set<int32_t>{}) << c.name;
    }
}

// F2 acts through visibility: it runs whichever of the three commands the current page shows, and
// it reports the key as handled even when there is none to run.
TEST_F(QBKWidgetLogic, F2RunsTheFirstShownOfStartStopAndMeasure)
{
    struct sCase {
        int32_t status;
        int32_t profile;
        int32_t page;
        std::vector<std::string> commands;
    };
    // The last two rows run nothing for different reasons. Status 1 with the stationary profile
    // shows none of the three controls, and on the settings page Start is hidden although status 0
    // with profile 1 would allow it on the main page.
    const sCase cases[] = {
        {0, 1, kQBKMainPage, {"StartMeasurement"}},
        {1, 1, kQBKMainPage, {"StopMeasurement"}},
        {0, 0, kQBKMainPage, {"MeasureStationary"}},
        {1, 0, kQBKMainPage, {}},
        {0, 1, kQBKSettingsPage, {}},
    };
    for (const sCase& c : cases) {
        tracker.status = c.status;
        tracker.selectedProfile = c.profile;
        // Cleared before the page is switched, so a command written by OnMain or OnSettings would
        // also make the comparison fail.
        tracker.commands.clear();
        c.page == kQBKMainPage ? logic.OnMain() : logic.OnSettings();
        EXPECT_TRUE(logic.OnF2());
        EXPECT_EQ(tracker.commands, c.commands) << c.status << "/" << c.profile << "/" << c.page;
    }
}

// Four targets give three items. Both reflectors appear by name, the preselected one with an arrow
// added, and the selected target of another kind appears under the probe's text. The unselected
// scanner adds no item.
TEST_F(QBKWidgetLogic, TheTargetListNamesReflectorsMarksThePreselectedAndShowsTheProbeForOthers)
{
    Reflectors({{"CCR 1.5in", eQBKTargetKind::Reflector, false, false},
                {"CCR 0.5in", eQBKTargetKind::Reflector, false, true},
                {"", eQBKTargetKind::Other, true, false},
                {"", eQBKTargetKind::Scanner, false, false}});
    logic.FillUp();
    EXPECT_EQ(logic.Controls().targets, (std::vector<std::string>{"CCR 1.5in", "CCR 0.5in <-", "SMR 1.5in"}));
    // The index counts list items from zero, so 2 is the third item, the probe.
    EXPECT_EQ(logic.Controls().nTarget, 2);
    EXPECT_EQ(logic.Controls().sTargetDefault, GlobalTransEngine().GetString(30117));

    // The marked item names no reflector: nothing is selected; a plain name selects its reflector.
    logic.OnTargetSelected(1);
    EXPECT_EQ(tracker.commands, std::vector<std::string>{});
    logic.OnTargetSelected(0);
    EXPECT_EQ(tracker.commands, std::vector<std::string>{"SelectReflector(0)"});

    // Update 2 alone has to empty the list once the tracker has no targets, and the default text
    // changes with it from string 30117 to string 10883.
    tracker.targets.clear();
    EXPECT_EQ(logic.OnUpdate(2), 0);
    EXPECT_TRUE(logic.Controls().targets.empty());
    EXPECT_EQ(logic.Controls().sTargetDefault, GlobalTransEngine().GetString(10883));
}

// Item and value run in opposite directions and add up to 2: item 0 writes accuracy 2, and
// accuracy 2 read back selects item 0.
TEST_F(QBKWidgetLogic, AccuracyItemsAndValuesMapBothWays)
{
    const std::pair<int32_t, int32_t> itemToValue[] = {{0, 2}, {1, 1}, {2, 0}};
    // A continuous profile put in front moves the stationary one from index 0 to index 1. Code
    // that took the first profile for the stationary one would then write PutAccuracy(0,...) and
    // fail here.
    tracker.profiles.insert(tracker.profiles.begin(), {"Continuous Time", eQBKProfileKind::ContinuousTime});
    for (const auto& [item, value] : itemToValue) {
        tracker.commands.clear();
        logic.OnAccuracySelected(item);
        // The first stationary profile is the second one.
        EXPECT_EQ(tracker.commands, std::vector<std::string>{"PutAccuracy(1," + std::to_string(value) + ")"});
        // The way back: the stationary profile is selected, its accuracy is set in the fake, and
        // FillUp has to turn the value into the item.
        tracker.selectedProfile = 1;
        tracker.accuracy = value;
        logic.FillUp();
        EXPECT_EQ(logic.Controls().nAccuracy, item);
    }
}

TEST_F(QBKWidgetLogic, AFractionalParameterIsShownAndAnEditedOneKeepsItsFraction)
{
    tracker.selectedProfile = 1;
    tracker.parameter = 2.5;
    logic.FillUp();
    EXPECT_EQ(logic.Controls().sParameter, "2.5");
    EXPECT_EQ(logic.Controls().sParameterLabel, GlobalTransEngine().GetString(30124));
    EXPECT_EQ(logic.Controls().nProfile, 1);
    // Showing the parameter must not count as an edit, or each refresh would write the value back
    // to the tracker.
    EXPECT_TRUE(tracker.parameterWrites.empty());

    // A leading blank, a plus sign and trailing letters are dropped, so " +12.5s" writes 12.5,
    // while a minus sign is kept. Text without a number writes nothing, not even zero.
    const std::pair<const char*, std::vector<double>> edits[] = {
        {"0.75", {0.75}}, {" +12.5s", {12.5}}, {"-3.25", {-3.25}}, {"", {}}, {"-", {}}, {"abc", {}}};
    for (const auto& [text, written] : edits) {
        tracker.parameterWrites.clear();
        logic.OnParameterEdited(text);
        EXPECT_EQ(tracker.parameterWrites, written) << '"' << text << '"';
    }
}

// There is no second FillUp after the choice, so OnProfileSelected itself has to bring the
// parameter text and the unit up to date. The whole number 40 is shown without a fraction.
TEST_F(QBKWidgetLogic, ChoosingAProfileSelectsTheTrackersProfileOfThatNameAndReadsItsParameter)
{
    tracker.parameter = 40;
    logic.FillUp();
    logic.OnProfileSelected(2);
    EXPECT_EQ(tracker.commands, std::vector<std::string>{"SelectProfile(2)"});
    EXPECT_EQ(logic.Controls().sParameter, "40");
    EXPECT_EQ(logic.Controls().sUnitLabel, GlobalTransEngine().GetString(10232));
}

TEST_F(QBKWidgetLogic, TheStatusLineFollowsTheMoversState)
{
    struct sCase {
        ResultCode result;
        uint32_t state;
        std::string text;
        int32_t colour;
        bool captionFont;
    };
    // State 2 is ready, 3 is measuring and 1 is not ready. In the last row the failed result
    // outranks state 2, which would otherwise read as ready, and the caption font stays off.
    const sCase cases[] = {
        {0, 2, GlobalTransEngine().GetString(30114), kQBKReadyColour, true},
        {0, 3, GlobalTransEngine().GetString(10261), kQBKMeasuringColour, true},
        {0, 1, "Tracker not initialized", kQBKNotReadyColour, true},
        {0x25145E00, 2, "Tracker not initialized", kQBKNotReadyColour, false},
    };
    for (const sCase& c : cases) {
        // A new object for each row keeps the text, colour and font of one row out of the next;
        // the last row expects the caption font off after three rows that turn it on.
        cVentrelTrackerQBKWidgetLogic fresh(&box);
        tracker.statusResult = c.result;
        tracker.moverState = c.state;
        EXPECT_EQ(fresh.OnUpdate(1), 0);
        EXPECT_EQ(fresh.Controls().sInformation, c.text);
        EXPECT_EQ(fresh.Controls().nInformationColour, c.colour);
        EXPECT_EQ(fresh.Controls().bInformationCaptionFont, c.captionFont);
    }
}

TEST_F(QBKWidgetLogic, UpdatesWithoutAMoverOrOfTheEnvironmentChangeNothing)
{
    logic.FillUp();
    // FillUp has already called the tracker, so the later checks compare with this count and not
    // with zero.
    const int callsBefore = tracker.calls;
    EXPECT_EQ(logic.OnUpdate(3), 0);
    EXPECT_EQ(logic.OnUpdate(0), 0);
    EXPECT_EQ(tracker.calls, callsBefore);

    // Without a mover, OnUpdate returns 1 in place of 0 and OnStart tells the user through a box.
    // One box in all means that the update stayed silent.
    QBKWidgetMover().Clear(&tracker);
    EXPECT_EQ(logic.OnUpdate(1), 1);
    logic.OnStart();
    EXPECT_EQ(tracker.calls, callsBefore);
    ASSERT_EQ(box.shown.size(), 1u);
}

// The fake counts the calls made while the lock is not held. Nearly every handler is run so that
// the count covers reading as well as writing.
TEST_F(QBKWidgetLogic, EveryUseOfTheMoverHoldsTheMoverLockAndAFailureIsShownAfterItIsReleased)
{
    Reflectors({{"CCR 1.5in", eQBKTargetKind::Reflector, true, false}});
    tracker.selectedProfile = 1;
    logic.FillUp();
    logic.OnTimer();
    logic.OnUpdate(1);
    logic.OnUpdate(2);
    logic.OnStart();
    logic.OnStableProbing(true);
    logic.OnRelatch(true);
    logic.OnTargetSelected(0);
    logic.OnProfileSelected(1);
    logic.OnAccuracySelected(0);
    logic.OnParameterEdited("3");
    logic.OnMeasure();
    // Guards the next check: zero calls without the lock would prove nothing if the handlers had
    // hardly reached the tracker.
    EXPECT_GT(tracker.calls, 20);
    EXPECT_EQ(tracker.callsWithoutLock, 0);

    // The fake fails the call named here, and the box must carry the failure text unchanged. A
    // single recorded text also shows that none of the handlers above raised a box.
    tracker.failing = "Initialize";
    tracker.failure = "Tracker busy (0x80004005)";
    logic.OnInitialize();
    ASSERT_EQ(box.shown, std::vector<std::string>{"Tracker busy (0x80004005)"});
    // A message box usually waits for the user, and holding the lock for that long would stall
    // whoever else needs the mover.
    EXPECT_EQ(box.shownUnderLock, 0);
}

TEST_F(QBKWidgetLogic, TheRelatchAndStableProbingBoxesShowTheTrackersSettings)
{
    tracker.relatch = true;
    tracker.stableProbing = true;
    logic.FillUp();
    EXPECT_TRUE(logic.Controls().bRelatch);
    EXPECT_TRUE(logic.Controls().bStableProbing);
    // The names come in the fake's own order, which is what the profile indexes used in these
    // tests refer to.
    EXPECT_EQ(logic.Controls().profiles,
              (std::vector<std::string>{"Stationary", "Continuous Time", "Continuous Distance"}));
    logic.OnRelatch(false);
    logic.OnStableProbing(false);
    // The list holds just these two commands, so FillUp must have read both settings without
    // writing them.
    EXPECT_EQ(tracker.commands, (std::vector<std::string>{"PutRelatch(0)", "EnableStableProbing(0)"}));
}

}  // namespace
