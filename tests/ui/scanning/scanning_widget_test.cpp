// The scanning widget's window over a mover with the scripted scanner: the
// scanner starts it, and its bars show and act on what the mover and the
// scanner hold.
#include "ui/scanning/scanning_widget.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "foundation/settings/kelt_settings.h"
#include "movers/scanning/scanning_widget_source.h"
#include "platform/desktop/qt/ui_thread.h"
#include "platform/folders.h"
#include "scanners/settings/profile_qzx.h"
#include "tests/movers/scanning_mover.h"
#include "tests/ui/support/ui_fixture.h"
#include "ui/scanning/gradient_gauge.h"

namespace {

using namespace std::chrono_literals;

// A scripted scanner whose sensor may refuse an exposure.
class RefusingScanner : public moverstest::ExposingScanner {
public:
    using ExposingScanner::ExposingScanner;
    // The base class takes the call before the answer is given, so a refused exposure is still
    // counted in exposures.
    ResultCode SetExposureTime(uint32_t mode, float value) override
    {
        ExposingScanner::SetExposureTime(mode, value);
        return answer;
    }
    // Zero accepts the exposure; a test sets an error code to make the sensor refuse.
    ResultCode answer = 0;
};

// The arm's sensor and status answers as the widget asks for them.
class WidgetMover : public moverstest::ScanningMover {
public:
    using ScanningMover::ScanningMover;
    // Requested and actual state come from one flag, so they agree and the widget sees no
    // switching in progress.
    ResultCode SensorStatus(uint8_t& requested, uint8_t& on) override
    {
        requested = on = sensorOn ? 1 : 0;
        return 0;
    }
    // Notes the request and gives the prepared answer, but leaves sensorOn alone. A test that
    // wants the sensor reported as off must clear that flag itself.
    ResultCode SensorOnOff(bool on) override
    {
        sensorSwitches.push_back(on);
        return sensorOffAnswer;
    }
    ResultCode GetTargetStatus(std::string& text) override
    {
        text = "Target 12 mm";
        return 0;
    }
    // Whether another thread can take the scanner access now.
    bool AccessIsFree()
    {
        // A recursive lock would admit the thread that already holds it, so the attempt is made on
        // a thread of its own. Waiting for the future gives a definite yes or no.
        return std::async(std::launch::async, [this] { return WithScanner([](const sScannerAccess&) {}); })
            .get();
    }

    // Holds the record as the main loop's data cycle does.
    std::unique_lock<std::recursive_timed_mutex> HoldRecord() { return std::unique_lock(m_csRecord); }

    bool sensorOn = true;
    ResultCode sensorOffAnswer = 0;
    std::vector<bool> sensorSwitches;
};

// Records the boxes and looks at the mover while one is shown.
class WatchingBox : public moverstest::RecordingMessageBox {
public:
    int Show(const std::string& text, const std::string& caption, uint32_t flags) override
    {
        // Runs before the box is recorded, on the thread that shows it, so the callback sees the
        // mover as it is while a user would be reading the message.
        if (onShow) onShow();
        return RecordingMessageBox::Show(text, caption, flags);
    }
    std::function<void()> onShow;
};

// Takes the main loop's place for the widget: it tells the step the loop is in and hands out the
// mover.
class LoopSource : public IScanningWidgetSource {
public:
    // Takes a function and not a pointer, because the fixture builds its source before the mover
    // exists. The mover is looked up anew at each call.
    explicit LoopSource(std::function<CPCMM*()> mover) : m_Mover(std::move(mover)) {}
    int32_t GetStep() const override { return step; }
    std::shared_ptr<CPCMM> TakeMover() override
    {
        CPCMM* mover = m_Mover();
        // The deleter does nothing, since the fixture owns the mover and a second delete would
        // break it. The mover must therefore outlive each pointer given out here.
        return mover != nullptr ? std::shared_ptr<CPCMM>(mover, [](CPCMM*) {}) : nullptr;
    }
    // Atomic because tests change it on their own thread while the widget reads it on the
    // user-interface thread. Tests move between 3, where the mover can be read, and the disconnect
    // step.
    std::atomic<int32_t> step{3};

private:
    std::function<CPCMM*()> m_Mover;
};

// Joins a mover, a scripted scanner, the widget and a real user-interface thread on a fake clock.
// Tests change scanner or settings values, run a refresh and read the controls. Widgets are
// touched through OnUi, as they belong to the other thread.
class ScanningWidget : public moverstest::ScanningFixture {
protected:
    ScanningWidget()
    {
        factory.Register(12, [this](int32_t model, const sScannerServices& services) {
            // EXPECT is used because this function returns a scanner, and the ASSERT macros work
            // only where nothing is returned.
            EXPECT_EQ(services.settings.ReadScanner(model, false), 0u);
            auto made = std::make_unique<RefusingScanner>(services);
            made->m_dZDepthMin = 100;
            made->m_dZDepthMax = 200;
            // Sub type 3 gives the window icon 20187 and lies within the products whose exposure
            // button works, so tests that need another product overwrite it.
            made->m_iScannerSubType = 3;
            // Both raw pointers are taken before the scanner is handed over. They are usable only
            // as long as its new owner keeps it.
            scanner = made.get();
            refusing = made.get();
            return made;
        });
        // The context gives the mover its widget, which is how attaching a scanner can start the
        // window.
        context.pScanningWidget = &widget;
        mover = std::make_unique<WidgetMover>(context);
        arm().SetMoverType(MOVER_ORX_TCP);
        arm().SetKinematics(std::make_unique<moverstest::ScriptedScannerKinematics>());
        MountScanner(4);
        KeltSettings.m_Directories.sScanningProfiles =
            platform::FromNativePath(platform::KeltRoot() / "ScanningProfiles");
    }
    // The thread has to run before a test attaches the scanner, because the widget's window is
    // created on it.
    void SetUp() override { ASSERT_TRUE(ui.Start()); }
    void TearDown() override
    {
        // The scanner is freed before the widget closes, so it no longer feeds a window that is
        // going away. A test may have freed it already, so this call can be the second.
        arm().Scanning_Free();
        widget.Close();
        // On the fake clock Close does not wait: the widget ends once the
        // user-interface thread has run what was posted before this.
        OnUi([] {});
    }

    // The cast is unchecked and holds because the constructor put a WidgetMover here. A test that
    // swaps in another mover must not call this.
    WidgetMover& wmover() { return static_cast<WidgetMover&>(*mover); }
    // Attaches the scanner, which starts the widget, and waits for its window.
    void Start()
    {
        Attach();
        // The window appears on the other thread some time after Attach returns, so the frame can
        // still be null on the first looks.
        ASSERT_TRUE(Eventually([&] { return widget.Frame() != nullptr && widget.Frame()->isVisible(); }));
    }
    // Waits for the work to finish, so lambdas may capture locals by reference. A failed ASSERT
    // leaves only the function it stands in, not the whole test.
    void OnUi(const std::function<void()>& work) { ASSERT_TRUE(ui.Send(work)); }
    bool Eventually(const std::function<bool()>& done) { return uitest::EventuallyOn(ui, done); }
    // The frame's periodic refresh, run now (user-interface thread).
    void Refresh(uint64_t what = ui::kScanUpdatePeriodic)
    {
        // Calls the frame directly, so a test decides when a refresh happens without advancing the
        // clock to a timer.
        OnUi([&] { widget.Frame()->OnUpdate(what, 0); });
    }
    ui::cScanningWidgetDialogHeader* Header() { return widget.Frame()->Header(); }
    template <class T>
    T* Control(ui::eScanningControl id)
    {
        // A control of a different class gives null here, so the requested type has to match the
        // id.
        return dynamic_cast<T*>(Header()->Control(id));
    }
    // Asks for the control's own hidden flag. Qt's isVisible would also be false whenever a parent
    // is hidden, which would confuse the two cases.
    bool Shown(ui::eScanningControl id) { return !Header()->Control(id)->isHidden(); }
    // The reference cast throws if the current settings are not of the QZ kind, so a wrong set-up
    // fails at once.
    cScannerQzx& QzProfile() { return dynamic_cast<cScannerQzx&>(scanningSettings.GetScanner()); }
    // A QZ3 scanner whose outside buttons switch the exposure.
    void ExposureReady(uint32_t mode, uint32_t profileExposure, uint32_t currentExposure)
    {
        // Leaves the scanner in live mode, so a test that needs another mode or button function
        // must set it after this call.
        OnUi([&] {
            QzProfile().OutsideButtonsFunction = 1;
            QzProfile().dwExposureTimeMode = mode;
            QzProfile().dwExposureTimeValue = profileExposure;
            scanner->m_dwCurrentExposureTime = currentExposure;
            scanner->SetScannerMode(SCANNER_MODE_LIVE);
        });
    }

    // The order matters: the widget is built from the thread, source and box above it, and as the
    // later member it is destroyed before them.
    platform::cUiThread ui{clock};
    LoopSource source{[this] { return mover.get(); }};
    WatchingBox box;
    ui::cScanningWidget widget{&ui, clock, source, &box};
    RefusingScanner* refusing = nullptr;
};

TEST_F(ScanningWidget, TheScannerStartsItWhenItsDisplayModeIsNotZero)
{
    Start();
    OnUi([&] {
        EXPECT_EQ(widget.Frame()->windowTitle(), "Kelt Scanning");
        EXPECT_EQ(widget.Frame()->RegistryKey(), "Software\\Halvik\\Kelt\\Service\\ScanningWidgetFrame");
        EXPECT_EQ(widget.Frame()->m_nCurrentState, ui::kScanStateLarge);
        EXPECT_EQ(widget.Frame()->IconId(), 20187u);  // a QZ scanner of generation 3
    });
    // The scanner ends what it started: freeing it stops the widget without a call to Close.
    arm().Scanning_Free();
    EXPECT_FALSE(widget.IsRunning());
}

TEST_F(ScanningWidget, DisplayModeZeroStartsNothing)
{
    ASSERT_EQ(scanningSettings.ReadMoverScanner(MOVER_ORX_TCP, PROBE_TYPE_QZ_SCANNER), 0u);
    // The scanner's start reads the options again: they come from the registry.
    options().dwDisplayMode = 0;
    ASSERT_EQ(options().Write(), 0u);
    // The start still succeeds, so a missing widget is a choice and not an error.
    ASSERT_EQ(arm().Scanning_Init(), 0u);
    EXPECT_FALSE(widget.IsRunning());
}

TEST_F(ScanningWidget, TheMainBarShowsTheStatusAndTheDiagnosticsFromLevel10)
{
    Start();
    OnUi([&] {
        scanner->SetScannerMode(SCANNER_MODE_LIVE);
        // Level 9 lies just below the limit, so the first half expects no diagnostics and the
        // second needs only one step up to 10.
        options().lLoggingLevel = 9;
    });
    Refresh();
    OnUi([&] {
        ui::cScanningWidgetDialog* main = widget.Frame()->Main();
        EXPECT_EQ(main->StatusColour(), ui::kScanGreen);
        // The leading space shows that the target text was appended to the scanner's own status
        // and did not replace it.
        EXPECT_NE(main->StatusText().find(" Target 12 mm"), std::string::npos) << main->StatusText();
        EXPECT_FALSE(main->ShowsDiagnostics());
        options().lLoggingLevel = 10;
        scanner->m_dwCurrentExposureTime = 400;
        scanner->m_SerialNumber = {21, 7, 1, 2, 3};
        scanner->m_CombinationStatistics.NbDroppedScanLines = 4;
        // This single frame, numbered 17, is what "ArmFrames=1/300 - 17" reports below. No scanner
        // frame is pushed, so that line stays at 0.
        scanner->PushMoverFrame(std::make_unique<sMoverFrame>(cScriptedScanner::MoverFrame(17, 5)).get());
    });
    Refresh();
    OnUi([&] {
        ui::cScanningWidgetDialog* main = widget.Frame()->Main();
        ASSERT_TRUE(main->ShowsDiagnostics());
        const std::string& text = main->DiagnosticsText();
        // Searching backwards from position 0 can match only at the start, so this checks a
        // prefix. The first two lines must be exact, and the later ones are only looked for.
        EXPECT_EQ(text.rfind("ExpTime=400 us, S/N=21.7.1.2.3, TriggeringMode=master\r\n"
                             "ScannerFramesDropped=4, Speed=0.000\r\n",
                             0),
                  0u)
            << text;
        EXPECT_NE(text.find("ArmFrames=1/300 - 17 -> 0\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("ScannerFrames=0/200 - 0 -> 0\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Idle:"), std::string::npos) << text;
    });
}

TEST_F(ScanningWidget, TheGaugesFollowTheDepthAndTheSpeedLimit)
{
    Start();
    OnUi([&] {
        // Both inputs carry a fraction to show that gauges cut and do not round: 0.427 becomes 42,
        // and 350.6 becomes 350 and not 351.
        scanner->m_dDepthRatio = 0.427;
        QzProfile().dMaxProbeSpeed = 0;
        arm().Live().Position.dMovementSpeed = 350.6;
    });
    // The data cycle runs before the refresh, so the speed set on the live position is there for
    // the gauge to read.
    arm().GetData(nullptr);
    Refresh();
    OnUi([&] {
        EXPECT_EQ(widget.Frame()->CompactGauge()->Position(), 42);
        EXPECT_EQ(Control<ui::cGradientGauge>(ui::SCW_DepthGauge)->Position(), 42);
        ui::cGradientGauge* speed = widget.Frame()->Footer()->Gauge();
        // A speed limit of 0 means none is set, and the gauge then uses 700 as its end.
        EXPECT_EQ(speed->Maximum(), 700);
        EXPECT_EQ(speed->Position(), 350);
        QzProfile().dMaxProbeSpeed = 250;
    });
    Refresh();
    OnUi([&] {
        EXPECT_EQ(widget.Frame()->Footer()->Gauge()->Maximum(), 250);
        // The speed is still 350, but a gauge that ends at 250 stops at its maximum.
        EXPECT_EQ(widget.Frame()->Footer()->Gauge()->Position(), 250);
    });
}

TEST_F(ScanningWidget, TheBarsKeepTheirContentWhileTheMoverIsDisconnected)
{
    Start();
    OnUi([&] { scanner->m_dDepthRatio = 0.5; });
    Refresh();
    // The new depth would move the gauge to 90. It must stay at 50, which proves that the update
    // left the bar alone.
    OnUi([&] { scanner->m_dDepthRatio = 0.9; });
    source.step = kScanningWidgetStepDisconnect;
    // The update answers -1 when it may not read the mover, and the direct call is made here to
    // see that answer.
    OnUi([&] { EXPECT_EQ(widget.Frame()->OnUpdate(ui::kScanUpdatePeriodic, 0), -1); });
    OnUi([&] { EXPECT_EQ(Control<ui::cGradientGauge>(ui::SCW_DepthGauge)->Position(), 50); });
}

TEST_F(ScanningWidget, ARefreshGivesUpWhileTheMainLoopHoldsTheRecordAndTriesAgainNextTime)
{
    Start();
    OnUi([&] {
        scanner->m_dDepthRatio = 0.3;
        QzProfile().dMaxProbeSpeed = 250;
    });
    Refresh();
    {
        // The record is held on the test's thread. Its mutex is recursive, but the refresh runs on
        // another thread and so really finds it taken.
        const auto held = wmover().HoldRecord();
        OnUi([&] {
            scanner->m_dDepthRatio = 0.8;
            QzProfile().dMaxProbeSpeed = 300;
        });
        // The refresh has to return by itself. If it waited for the record, this call would wait
        // for it in turn, and the record would never be released.
        Refresh();
        OnUi([&] {
            // Both gauges keep their old values, so a refresh that gives up does not update one
            // bar and miss the other.
            EXPECT_EQ(widget.Frame()->CompactGauge()->Position(), 30);
            EXPECT_EQ(widget.Frame()->Footer()->Gauge()->Maximum(), 250);
        });
    }
    // The lock went with the block above, and an ordinary refresh now brings in both values
    // without a special request.
    Refresh();
    OnUi([&] {
        EXPECT_EQ(widget.Frame()->CompactGauge()->Position(), 80);
        EXPECT_EQ(widget.Frame()->Footer()->Gauge()->Maximum(), 300);
    });
}

TEST_F(ScanningWidget, TheWindowIconFollowsTheScannerSubType)
{
    Start();
    const struct {
        int32_t subType;
        uint32_t icon;
    } cases[] = {{0, 20189}, {2, 20187}, {7, 20187}, {0, 20189}, {11, 20189}};
    // Sub type 0 comes twice, the second time after the other icon was shown, so the icon has to
    // change back during the run and not only be chosen at the start.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subType);
        OnUi([&] { scanner->m_iScannerSubType = c.subType; });
        Refresh();
        OnUi([&] { EXPECT_EQ(widget.Frame()->IconId(), c.icon); });
    }
}

TEST_F(ScanningWidget, TheHeaderCountsByMode)
{
    Start();
    OnUi([&] {
        scanner->SetScannerMode(SCANNER_MODE_LIVE);
        // Three different numbers, so the texts below show which counter was used: the overall
        // ones in live mode and the last line's 640 in preview.
        scanner->m_CombinationStatistics.NbPoints = 1234567;
        scanner->m_CombinationStatistics.OverallNbScanLines = 812;
        scanner->m_CombinationStatistics.LastScanLineNbPoints = 640;
    });
    Refresh();
    OnUi([&] {
        EXPECT_EQ(Control<QPushButton>(ui::SCW_Points)->text(), "1,234,567");
        EXPECT_EQ(Control<QPushButton>(ui::SCW_Stripes)->text(), "812");
        EXPECT_TRUE(Shown(ui::SCW_Stripes));
        EXPECT_TRUE(Control<QPushButton>(ui::SCW_StatusLight)->toolTip().endsWith(" Target 12 mm"));
        scanner->SetScannerMode(SCANNER_MODE_PREVIEW);
    });
    Refresh();
    OnUi([&] {
        EXPECT_EQ(Control<QPushButton>(ui::SCW_Points)->text(), "640");
        EXPECT_FALSE(Shown(ui::SCW_Stripes));
        scanner->SetScannerMode(SCANNER_MODE_SENSOR_SWITCHED);
    });
    Refresh();
    OnUi([&] {
        for (const auto id : {ui::SCW_Points, ui::SCW_Stripes, ui::SCW_Exposure, ui::SCW_Profiles})
            EXPECT_FALSE(Shown(id)) << id;
        // The profile list must be disabled as well as hidden in this mode.
        EXPECT_FALSE(Control<QComboBox>(ui::SCW_Profiles)->isEnabled());
    });
}

// A refresh of the profile list asked for while the widget cannot read the mover
// (the main loop disconnects it) is made at the next update that can.
TEST_F(ScanningWidget, AProfileListAskedForWhileBusyIsFilledLater)
{
    Start();
    source.step = kScanningWidgetStepDisconnect;
    OnUi([&] {
        cScanner& profile = scanningSettings.GetScanner();
        for (const char* name : {"BuiltIn.Surface", "Custom.Wheel"}) {
            // WriteProfile stores under the selected name, so changing the name before each call
            // makes two profiles. The last one stays selected, hence "Wheel" below.
            profile.sSelectedProfileName = name;
            ASSERT_EQ(profile.WriteProfile(), 0u);
        }
        scanner->SetScannerMode(SCANNER_MODE_LIVE);
    });
    // The request arrives while the mover may not be read, so it has to be remembered and not
    // dropped.
    Refresh(ui::kScanUpdateSettings);
    source.step = 3;
    // This is a plain periodic refresh that does not ask for the list. The list can fill only
    // because the earlier request was kept.
    Refresh();
    OnUi([&] {
        auto* list = Control<QComboBox>(ui::SCW_Profiles);
        EXPECT_EQ(list->count(), 2);
        EXPECT_EQ(list->currentText(), "Wheel");
    });
}

TEST_F(ScanningWidget, TheProfileListHoldsTheProfilesButCalibrationAndChoosingOneSelectsIt)
{
    Start();
    OnUi([&] {
        cScanner& profile = scanningSettings.GetScanner();
        for (const char* name : {"BuiltIn.Surface", "Custom.Wheel", "BuiltIn.CalibrationSphere"}) {
            profile.sSelectedProfileName = name;
            ASSERT_EQ(profile.WriteProfile(), 0u);
        }
        // The loop ended on the calibration profile. Left selected, it would make the list hold
        // that one entry only.
        profile.sSelectedProfileName = "Custom.Wheel";
        scanner->SetScannerMode(SCANNER_MODE_LIVE);
    });
    // The scanner tells its widget that the settings changed.
    ASSERT_EQ(scanner->SettingsChanged(0), 0u);
    // The scanner's notice reaches the window on the other thread, so the count is waited for and
    // not read at once. Two of the three stored profiles remain.
    ASSERT_TRUE(Eventually([&] { return Control<QComboBox>(ui::SCW_Profiles)->count() == 2; }));
    OnUi([&] {
        auto* list = Control<QComboBox>(ui::SCW_Profiles);
        EXPECT_EQ(list->currentText(), "Wheel");
        EXPECT_TRUE(list->isEnabled());
        EXPECT_TRUE(Shown(ui::SCW_Profiles));
        const int surface = list->findText("Surface");
        // An entry that is not found gives -1, which must not go on to the selection below.
        ASSERT_GE(surface, 0);
        list->setCurrentIndex(surface);
        // Setting the index from code does not raise this Qt signal, which stands for a choice by
        // the user, so the test raises it itself.
        list->activated(surface);
    });
    EXPECT_EQ(scanningSettings.GetScanner().sSelectedProfileName, "BuiltIn.Surface");

    OnUi([&] { scanningSettings.GetScanner().sSelectedProfileName = "BuiltIn.CalibrationSphere"; });
    widget.PostSettingsChanged();
    ASSERT_TRUE(Eventually(
        [&] { return Control<QComboBox>(ui::SCW_Profiles)->currentText() == "CalibrationSphere"; }));
    OnUi([&] {
        EXPECT_EQ(Control<QComboBox>(ui::SCW_Profiles)->count(), 1);
        // A running calibration profile is shown alone and cannot be changed from here.
        EXPECT_FALSE(Control<QComboBox>(ui::SCW_Profiles)->isEnabled());
    });
}

TEST_F(ScanningWidget, TheExposureButtonSwitchesInModes236AndNowhereElse)
{
    Start();
    for (const uint32_t mode : {SCANNER_MODE_LIVE, SCANNER_MODE_PREVIEW, SCANNER_MODE_IDLE}) {
        SCOPED_TRACE(mode);
        // The profile's 40 differs from the scanner's 17, so the value found after switching back
        // tells which one was taken.
        ExposureReady(0, 40, 17);
        OnUi([&] { scanner->SetScannerMode(mode); });
        Refresh();
        OnUi([&] {
            auto* button = Control<QPushButton>(ui::SCW_Exposure);
            EXPECT_TRUE(Shown(ui::SCW_Exposure));
            EXPECT_EQ(button->text().toStdString().front(), 'M');
            // The first click goes from manual to automatic, and the button text changes in the
            // same call without a refresh.
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_EQ(QzProfile().dwExposureTimeMode, 1u);
            EXPECT_EQ(button->text(), "A  1 %");
            QTest::mouseClick(button, Qt::LeftButton);
            // Back to manual at the exposure the scanner found.
            EXPECT_EQ(QzProfile().dwExposureTimeMode, 0u);
            EXPECT_EQ(QzProfile().dwExposureTimeValue, 17u);
            EXPECT_EQ(button->text(), "M  1 %");
        });
    }
    // Three modes with two clicks each make six calls to the sensor.
    EXPECT_EQ(refusing->exposures.size(), 6u);
    for (uint32_t mode = SCANNER_MODE_NONE; mode <= SCANNER_MODE_OVER_TEMPERATURE; ++mode) {
        if (mode == SCANNER_MODE_LIVE || mode == SCANNER_MODE_PREVIEW || mode == SCANNER_MODE_IDLE) continue;
        SCOPED_TRACE(mode);
        ExposureReady(0, 40, 17);
        OnUi([&] { scanner->SetScannerMode(mode); });
        // The handler is called directly, because the button is hidden in some of these modes and
        // a click would not prove that the handler itself refuses.
        OnUi([&] { Header()->OnExpTime(); });
        EXPECT_EQ(QzProfile().dwExposureTimeMode, 0u);
    }
    // Still six: in the other modes the sensor is not even asked.
    EXPECT_EQ(refusing->exposures.size(), 6u);
}

TEST_F(ScanningWidget, TheExposureButtonActsOnlyForQzProducts2To4WhoseButtonsSwitchTheExposure)
{
    Start();
    const struct {
        int32_t product;
        uint32_t outsideButtons;
    } refused[] = {{1, 1}, {5, 1}, {3, 0}, {3, 2}};
    // Each row breaks one condition only: products 1 and 5 lie just outside the range with the
    // right button function, and product 3 is in range with a wrong one.
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::Message() << "product " << c.product << " buttons " << c.outsideButtons);
        ExposureReady(0, 40, 17);
        OnUi([&] {
            // Set after ExposureReady, which puts the button function back to 1.
            scanner->m_iScannerSubType = c.product;
            QzProfile().OutsideButtonsFunction = c.outsideButtons;
            Header()->OnExpTime();
        });
        EXPECT_EQ(QzProfile().dwExposureTimeMode, 0u);
    }
    EXPECT_TRUE(refusing->exposures.empty());
}

TEST_F(ScanningWidget, ARefusedExposureLeavesTheProfileAsItWas)
{
    Start();
    // Starts in automatic, so the press asks for manual at the current 17.
    ExposureReady(1, 40, 17);
    refusing->answer = ORX_ERROR_NO_ANSWER;
    OnUi([&] { Header()->OnExpTime(); });
    ASSERT_EQ(refusing->exposures.size(), 1u);
    // The pair holds the mode and value sent, so the request did reach the sensor before it was
    // refused.
    EXPECT_EQ(refusing->exposures[0], (std::pair<uint32_t, uint32_t>{0, 17}));
    // The profile changes only once the sensor has accepted. Otherwise it would say manual at 17
    // while the sensor still works in automatic.
    EXPECT_EQ(QzProfile().dwExposureTimeMode, 1u);
    EXPECT_EQ(QzProfile().dwExposureTimeValue, 40u);
}

TEST_F(ScanningWidget, SensorOffSwitchesTheSensorAndShowsAFailureWithoutHoldingTheMover)
{
    Start();
    OnUi([&] { scanner->SetScannerMode(SCANNER_MODE_LIVE); });
    Refresh();
    OnUi([&] {
        EXPECT_TRUE(Shown(ui::SCW_SensorOff));
        QTest::mouseClick(Control<QPushButton>(ui::SCW_SensorOff), Qt::LeftButton);
    });
    EXPECT_EQ(wmover().sensorSwitches, std::vector<bool>{false});
    // A successful switch is silent; only a failure brings up a box.
    EXPECT_TRUE(box.shown.empty());

    wmover().sensorOffAnswer = ORX_ERROR_NO_ANSWER;
    bool freeWhileShown = false;
    // Asks from inside the box whether another thread can use the scanner. A box stays until the
    // user answers, so holding the access that long would block the other threads.
    box.onShow = [&] { freeWhileShown = wmover().AccessIsFree(); };
    OnUi([&] { Header()->OnSensorOff(); });
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].flags, 0x10030u);
    EXPECT_TRUE(freeWhileShown);

    wmover().sensorOn = false;
    // The button follows the reported sensor state at the next refresh, not the press itself.
    Refresh();
    OnUi([&] { EXPECT_FALSE(Shown(ui::SCW_SensorOff)); });
}

TEST_F(ScanningWidget, TheControlPanelButtonSaysSoWhenThePanelCannotStart)
{
    // The test program's folder holds no control panel.
    Start();
    OnUi([&] { scanner->SetScannerMode(SCANNER_MODE_LIVE); });
    Refresh();
    OnUi([&] {
        ASSERT_TRUE(Shown(ui::SCW_ControlPanel));
        QTest::mouseClick(Control<QPushButton>(ui::SCW_ControlPanel), Qt::LeftButton);
    });
    // The box was shown within the click, so it is already recorded when OnUi returns.
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "Unable to display control panel");
    EXPECT_EQ(box.shown[0].caption, "KeltService");
    EXPECT_EQ(box.shown[0].flags, 0x10030u);
}

TEST_F(ScanningWidget, TheMainBarTakesAFreshStripeImageOnlyWhileItShowsImages)
{
    Start();
    const auto markFresh = [&] {
        // The lock covers the image and its mark together, so a reader cannot find the mark set
        // without an image behind it.
        std::lock_guard lock(scanner->m_csStripeImage);
        if (scanner->m_StripeImage.GetBits() == nullptr) {
            ASSERT_TRUE(scanner->m_StripeImage.Create(64, 48, 1));
        }
        scanner->m_bStripeImageFresh = true;
    };
    const auto fresh = [&] {
        std::lock_guard lock(scanner->m_csStripeImage);
        return scanner->m_bStripeImageFresh;
    };
    OnUi([&] { EXPECT_FALSE(widget.Frame()->Main()->HasImage()); });
    OnUi(markFresh);
    Refresh();
    OnUi([&] { EXPECT_TRUE(widget.Frame()->Main()->HasImage()); });
    // Taking the image clears the mark, so the same picture is not copied again at the next
    // refresh.
    EXPECT_FALSE(fresh());

    // The normal state's main bar is too low for the image: the mark waits.
    OnUi([&] {
        // The first command leads from large to compact and the second from compact to normal.
        widget.Frame()->OnSysCommand(ui::SC_MAXIMIZE);
        widget.Frame()->OnSysCommand(ui::SC_MAXIMIZE);
        ASSERT_EQ(widget.Frame()->m_nCurrentState, ui::kScanStateNormal);
        ASSERT_FALSE(widget.Frame()->Main()->ShowsImage());
    });
    OnUi(markFresh);
    Refresh();
    // The mark stays set, so the image is still waiting when the bar can show pictures again.
    EXPECT_TRUE(fresh());
}

TEST_F(ScanningWidget, MaximiseCyclesToTheCompactGaugeAndBack)
{
    Start();
    OnUi([&] {
        ui::cScanningWidgetFrame* frame = widget.Frame();
        // The window starts large, and the cycle runs from large to compact to normal and back to
        // large.
        frame->OnSysCommand(ui::SC_MAXIMIZE);
        EXPECT_EQ(frame->m_nCurrentState, ui::kScanStateCompact);
        EXPECT_TRUE(frame->IsToolWindow());
        EXPECT_TRUE(frame->Header()->IsCompact());
        // In the compact state the three bars give way to the single upright gauge.
        EXPECT_TRUE(frame->Header()->isHidden());
        EXPECT_TRUE(frame->Main()->isHidden());
        EXPECT_TRUE(frame->Footer()->isHidden());
        EXPECT_FALSE(frame->CompactGauge()->isHidden());
        EXPECT_TRUE(frame->CompactGauge()->IsVertical());
        frame->OnSysCommand(ui::SC_MAXIMIZE);
        EXPECT_EQ(frame->m_nCurrentState, ui::kScanStateNormal);
        EXPECT_FALSE(frame->IsToolWindow());
        EXPECT_FALSE(frame->Header()->isHidden());
        EXPECT_TRUE(frame->CompactGauge()->isHidden());
        EXPECT_FALSE(frame->Main()->ShowsImage());
        frame->OnSysCommand(ui::SC_MAXIMIZE);
        EXPECT_EQ(frame->m_nCurrentState, ui::kScanStateLarge);
    });
}

TEST_F(ScanningWidget, TheCloseBoxMinimisesAndTheWidgetKeepsRunning)
{
    Start();
    OnUi([&] {
        widget.Frame()->OnSysCommand(ui::SC_MAXIMIZE);  // compact
        // The close request must not destroy the frame, which is why the next step checks for null
        // before it reads the state.
        widget.Frame()->close();
    });
    OnUi([&] {
        ui::cScanningWidgetFrame* frame = widget.Frame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->m_nCurrentState, ui::kFrameStateMinimised);
        // The state before minimising is kept, because restoring has to return to compact and not
        // to a default size.
        EXPECT_EQ(frame->m_nPreviousState, ui::kScanStateCompact);
        // The tool window style is dropped while minimised and comes back with the compact state
        // on restore.
        EXPECT_FALSE(frame->IsToolWindow());
    });
    EXPECT_TRUE(widget.IsRunning());
    OnUi([&] { widget.Frame()->OnSysCommand(ui::SC_RESTORE); });
    OnUi([&] {
        EXPECT_EQ(widget.Frame()->m_nCurrentState, ui::kScanStateCompact);
        EXPECT_TRUE(widget.Frame()->IsToolWindow());
    });
}

}  // namespace
