// The QBK mover and its tracker widget: the preparation starts the widget on the
// mover's widget source, the close-down ends it, the tracker state's changes
// reach it, and the source reaches the tracker through the mover.
#include <gtest/gtest.h>

#include "tests/trackers/qbk/qbk_mover_fixture.h"
#include "trackers/qbk/qbk_widget.h"

namespace qbktest {
namespace {

// Checks what passes between the mover and a widget handed to it at construction. A recording
// widget stands in for the real one: it keeps the source it was started with, counts starts and
// closes, and collects the update codes. The fixture passes it into the mover, runs the
// preparation, and keeps a plain pointer for looking inside. Tests then work in two directions:
// they act on the mover or the scripted library and read the widget's record, or they call the
// source as a widget would and check the mover, the library's state or its call log. The library
// is scripted before the preparation.
class cRecordingQBKWidget : public IQBKWidget {
public:
    ResultCode Init(IQBKWidgetSource& started) override
    {
        // The address is kept without ownership, so the source must outlive each use the tests
        // make of it.
        source = &started;
        // Counted before the result is returned, so a start that is told to fail counts as well.
        ++inits;
        return initResult;
    }
    ResultCode Close() override
    {
        ++closes;
        return 0;
    }
    // Codes are kept in order of arrival with duplicates, so comparing the whole vector also
    // catches an extra update.
    void PostUpdate(uint32_t code) override { updates.push_back(code); }

    // Stays null until Init runs, which is why a test asserts it before relying on it.
    IQBKWidgetSource* source = nullptr;
    // Must be set before the widget is handed over, because the preparation calls Init and there
    // is no later chance to choose the answer.
    ResultCode initResult = 0;
    int inits = 0;
    int closes = 0;
    std::vector<uint32_t> updates;
};

class QBKMoverWidget : public QBKMoverTest {
protected:
    // Builds a fresh mover for the test and returns the preparation's result unjudged, so that
    // both a working and a failing start can be tested.
    ResultCode PrepareWithWidget(ResultCode initResult)
    {
        auto made = std::make_unique<cRecordingQBKWidget>();
        made->initResult = initResult;
        // The plain pointer has to be taken before std::move below, which leaves made empty.
        widget = made.get();
        mover = std::make_unique<cTestQBKMover>(*context,
                                                sQBKTrackerMoverOptions{KELT_QBK_LIBRARY, std::move(made)});
        return mover->PreparePCMM(settings);
    }
    // For tests that need a working start. The failure check is an EXPECT because gtest's ASSERT
    // macros return without a value and cannot be used in a function that returns a reference.
    cTestQBKMover& PreparedWithWidget()
    {
        EXPECT_EQ(PrepareWithWidget(0), 0u) << mover->LastError();
        return *mover;
    }

    // Borrowed: ownership went into the mover's options. Tests read it after CloseDownArm too, so
    // the mover must keep the widget object alive beyond the close-down.
    cRecordingQBKWidget* widget = nullptr;
};

TEST_F(QBKMoverWidget, ThePreparationStartsTheWidgetAndTheCloseDownEndsIt)
{
    PreparedWithWidget();
    ASSERT_EQ(widget->inits, 1);
    ASSERT_NE(widget->source, nullptr);
    EXPECT_EQ(widget->closes, 0);

    // The preparation's reads of the tracker's state were told to the widget.
    EXPECT_FALSE(widget->updates.empty());
    // Drops the codes from the preparation, leaving the next comparison with just what
    // SetPreconditions causes.
    widget->updates.clear();
    // Even an empty set of preconditions is reported, and with exactly one code.
    mover->State().SetPreconditions({});
    EXPECT_EQ(widget->updates, std::vector<uint32_t>{kWidgetUpdateMeasurementStatus});

    mover->CloseDownArm();
    EXPECT_EQ(widget->closes, 1);
}

TEST_F(QBKMoverWidget, AProbeChangeIsToldToTheWidget)
{
    QBKScriptedTarget reflector{};
    reflector.kind = QBK_TARGET_REFLECTOR;
    reflector.guid = kReflectorKey;
    library.addTarget(&reflector);
    // Selected before the preparation, so the first ManageProbeChange below already has a target
    // to apply.
    library.selectTarget(kReflectorKey);
    PreparedWithWidget();
    widget->updates.clear();
    uint8_t changed = 0;
    ASSERT_TRUE(mover->ManageProbeChange(changed));
    ASSERT_EQ(changed, 1);
    EXPECT_EQ(widget->updates, std::vector<uint32_t>{kWidgetUpdateProbeChange});
    // The second call finds the same reflector already applied: changed goes from 1 to 0 and the
    // widget hears nothing.
    widget->updates.clear();
    ASSERT_TRUE(mover->ManageProbeChange(changed));
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(widget->updates.empty());
}

TEST_F(QBKMoverWidget, AWidgetThatCannotStartFailsThePreparation)
{
    // Any nonzero result passes here; the particular code is not pinned, while the error text is.
    EXPECT_NE(PrepareWithWidget(0x25145E00), 0u);
    EXPECT_EQ(mover->LastError(), "Cannot create widget thread");
    mover->CloseDownArm();
    // Close arrives although Init failed, so a widget must be able to take Close after a failed
    // start.
    EXPECT_EQ(widget->closes, 1);
}

TEST_F(QBKMoverWidget, TheWidgetSourceReadsTheTrackerAndHandsAStationaryMeasurementToTheMover)
{
    QBKScriptedMeasurement stationary{};
    stationary.kind = QBK_MEASUREMENT_STATIONARY_POSITION;
    stationary.xyz[0] = 1;
    library.setStationary(&stationary, 0);
    library.setMeasurementStatus(1);
    PreparedWithWidget();
    IQBKWidgetSource& source = *widget->source;
    EXPECT_EQ(source.MeasurementStatus(), 1);

    // Separate outputs for the two calls, so the source's text and state are compared with the
    // mover's own answer and not with fixed values.
    std::string text, moverText;
    uint32_t state = 0, moverState = 0;
    EXPECT_EQ(source.GetMeasurementStatus(text, state), mover->GetMeasurementStatus(moverText, moverState));
    EXPECT_EQ(text, moverText);
    EXPECT_EQ(state, moverState);

    // The count is taken first and compared relatively, so entries already queued do not matter;
    // one stationary measurement must add exactly one.
    const uint32_t queued = mover->Queue().CountMeasurements(false);
    EXPECT_TRUE(source.MeasureStationary());
    EXPECT_EQ(mover->Queue().CountMeasurements(false), queued + 1);
    // With no scripted measurement left, the source reports the failure as false instead of
    // throwing.
    library.setStationary(nullptr, 0);
    EXPECT_FALSE(source.MeasureStationary());

    source.Initialize();
    EXPECT_EQ(CallsStartingWith({"Tracker.Initialize"}), std::vector<std::string>{"Tracker.Initialize"});
}

// The widget reads the tracker's targets (the selected and pre-selected ones by
// identity, a reflector by its name), selects a reflector, reaches the tracker's
// Relatch, overview camera and reflector search, switches stable probing through the mover and
// starts and stops measurements on the tracker.
TEST_F(QBKMoverWidget, TheWidgetSourceListsTheTargetsAndSwitchesStableProbingAndMeasuring)
{
    library.addTrigger(QBK_TRIGGER_STABLE_PROBING);
    QBKScriptedTarget scanner{};
    scanner.kind = QBK_TARGET_SCANNER;
    scanner.guid = u"{scanner}";
    scanner.name = u"WVN";
    library.addTarget(&scanner);
    QBKScriptedTarget reflector{};
    reflector.kind = QBK_TARGET_REFLECTOR;
    reflector.guid = kReflectorKey;
    reflector.name = u"Reflector 1.5";
    library.addTarget(&reflector);
    // A copy that differs from the first reflector in key and name alone, so selection and
    // pre-selection can be told apart by identity.
    QBKScriptedTarget other = reflector;
    other.guid = u"{other}";
    other.name = u"Reflector 0.5";
    library.addTarget(&other);
    library.selectTarget(kReflectorKey);
    library.preselectTarget(u"{other}");
    PreparedWithWidget();
    IQBKWidgetSource& source = *widget->source;

    std::vector<sQBKWidgetTarget> targets = source.Targets();
    // Asserted because the checks below index up to 2. The list keeps the order in which the
    // targets were added.
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0].kind, eQBKTargetKind::Scanner);
    EXPECT_EQ(targets[0].sName, "");
    EXPECT_FALSE(targets[0].bSelected);
    EXPECT_EQ(targets[1].kind, eQBKTargetKind::Reflector);
    EXPECT_EQ(targets[1].sName, "Reflector 1.5");
    EXPECT_TRUE(targets[1].bSelected);
    EXPECT_FALSE(targets[1].bPreselected);
    EXPECT_EQ(targets[2].sName, "Reflector 0.5");
    EXPECT_FALSE(targets[2].bSelected);
    EXPECT_TRUE(targets[2].bPreselected);
    // Choosing the other reflector makes the tracker follow it; the scanner is no reflector.
    source.SelectReflector(2);
    // The index counts all targets, not just reflectors: 2 is the second reflector behind the
    // scanner at 0. The list has to be fetched again because the earlier vector is a copy.
    targets = source.Targets();
    EXPECT_FALSE(targets[1].bSelected);
    EXPECT_TRUE(targets[2].bSelected);
    EXPECT_ANY_THROW(source.SelectReflector(0));
    library.selectTarget(kReflectorKey);
    EXPECT_EQ(source.SelectedTargetKind(), eQBKTargetKind::Reflector);
    library.selectTarget(u"{scanner}");
    EXPECT_EQ(source.SelectedTargetKind(), eQBKTargetKind::Scanner);
    library.selectTarget(u"");
    EXPECT_EQ(source.SelectedTargetKind(), std::nullopt);

    EXPECT_FALSE(source.IsStableProbingEnabled());
    source.EnableStableProbing(true);
    EXPECT_TRUE(source.IsStableProbingEnabled());
    // Starts as false, so reading true proves that the mover wrote it and that the source switched
    // the mover's own state.
    bool on = false;
    ASSERT_EQ(mover->IsStableProbingEnabled(on), 0u);
    EXPECT_TRUE(on);
    source.EnableStableProbing(false);
    EXPECT_FALSE(source.IsStableProbingEnabled());

    source.StartMeasurement();
    source.StopMeasurement();
    EXPECT_EQ(CallsStartingWith({"Measurement.Start", "Measurement.Stop"}),
              (std::vector<std::string>{"Measurement.Start", "Measurement.Stop"}));

    // Relatch, the overview camera's dialog and the reflector search on the tracker.
    EXPECT_FALSE(source.GetRelatch());
    // The log expected below holds the two writes, =1 and =0, and no entry for the three reads
    // made through GetRelatch.
    source.PutRelatch(true);
    EXPECT_TRUE(source.GetRelatch());
    source.PutRelatch(false);
    EXPECT_FALSE(source.GetRelatch());
    source.ShowOverviewCamera();
    source.FindReflector();
    EXPECT_EQ(CallsStartingWith({"Relatch.On", "CameraDialog.", "ReflectorSearch."}),
              (std::vector<std::string>{"Relatch.On=1", "Relatch.On=0", "CameraDialog.Show",
                                        "ReflectorSearch.Search"}));
}

// The widget reads the tracker's profiles by name and kind, selects one, and
// reads and writes a stationary profile's accuracy and the selected continuous
// profile's parameter, fraction included.
TEST_F(QBKMoverWidget, TheWidgetSourceReadsAndChangesTheTrackersProfiles)
{
    // The numbers come back below: 1 is the stationary accuracy, 2.5 and 10 are the continuous
    // parameters, and the last argument marks Continuous Time as selected.
    library.addNamedProfile(QBK_PROFILE_STATIONARY, u"Stationary", 1, 0, 0);
    library.addNamedProfile(QBK_PROFILE_CONTINUOUS_TIME, u"Continuous Time", 0, 2.5, 1);
    library.addNamedProfile(QBK_PROFILE_CONTINUOUS_DISTANCE, u"Continuous Distance", 0, 10, 0);
    PreparedWithWidget();
    IQBKWidgetSource& source = *widget->source;

    const std::vector<sQBKWidgetProfile> profiles = source.Profiles();
    ASSERT_EQ(profiles.size(), 3u);
    const std::pair<const char*, eQBKProfileKind> expected[] = {
        {"Stationary", eQBKProfileKind::Stationary},
        {"Continuous Time", eQBKProfileKind::ContinuousTime},
        {"Continuous Distance", eQBKProfileKind::ContinuousDistance}};
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        EXPECT_EQ(profiles[i].sName, expected[i].first) << i;
        EXPECT_EQ(profiles[i].kind, expected[i].second) << i;
    }
    ASSERT_TRUE(source.SelectedProfile().has_value());
    EXPECT_EQ(source.SelectedProfile()->sName, "Continuous Time");
    EXPECT_EQ(source.SelectedParameter(), 2.5);
    // 2.5 and 3.75 are exact in binary floating point, so plain equality is enough to show that
    // the fraction survives.
    source.PutSelectedParameter(3.75);
    EXPECT_EQ(source.SelectedParameter(), 3.75);

    source.SelectProfile(2);
    EXPECT_EQ(source.SelectedProfile()->kind, eQBKProfileKind::ContinuousDistance);
    // The distance profile still has its own 10: the 3.75 written before went to the profile
    // selected at that time.
    EXPECT_EQ(source.SelectedParameter(), 10);
    source.SelectProfile(0);
    EXPECT_EQ(source.SelectedProfile()->kind, eQBKProfileKind::Stationary);
    EXPECT_EQ(source.SelectedAccuracy(), 1);
    // The first argument is a profile index, not the selection. Profile 0 is also the selected one
    // here, which lets SelectedAccuracy show the new value.
    source.PutAccuracy(0, 2);
    EXPECT_EQ(source.SelectedAccuracy(), 2);
    EXPECT_ANY_THROW(source.PutAccuracy(1, 0));  // a continuous profile has no accuracy
}

}  // namespace
}  // namespace qbktest
