// The tracker mover against the simulated tracker server on loopback:
// preparation, status texts, the profile table of the probe change, the scanner
// path of the scanning profile and the close-down.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "movers/scanner_mover_operations.h"
#include "platform/text.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/trackers/mx_mover_fixture.h"

namespace trackerstest {
namespace {

using trackerlinktest::WaitUntil;
using MXMoverLiveTest = MXMoverTest;

std::string StatusText(const sMachineState& state)
{
    return platform::ReadUtf16Field(std::as_bytes(std::span(state.ArmInfo.wszStatusText)));
}

bool Contains(const std::vector<std::string>& lines, const std::string& part)
{
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

TEST_F(MXMoverLiveTest, AWarmingTrackerIsConnectedAndShowsItsStepUntilReady)
{
    simtracker::sSimTrackerConfig config;
    config.laserState = 2;  // warming up
    StartServer(config);
    WriteSpecs();
    NewMover();
    ASSERT_EQ(mover->PreparePCMM(settings), 0u);
    EXPECT_TRUE(mover->IsConnected());
    ASSERT_TRUE(WaitForStep(MX_STEP_WAITING));
    mover->GetData(nullptr);
    bool show = false;
    std::string text;
    uint32_t icon = 0;
    ASSERT_EQ(mover->GetStatusText(show, text, icon), 0u);
    // No probe is known before Ready: the probe's text comes first.
    EXPECT_TRUE(show);
    const auto live = Live();
    EXPECT_EQ(live->ArmInfo.dwDataStatus, 2u);
    EXPECT_EQ(live->ArmInfo.nMoverType, MOVER_TRACKER_MX);
    EXPECT_EQ(live->ArmInfo.dwEncoderBoardCount, 3u);
    EXPECT_EQ(live->ArmInfo.bAllAxesReset, 1);

    // The laser warms up: Ready, a reflector, no text shown.
    config.laserState = 3;
    tracker.SetConfig(config);
    ASSERT_TRUE(WaitForStep(MX_STEP_READY));
    ASSERT_TRUE(CycleUntil([&] { return mover->CurrentProbe().qwProbeId == 3; }));
    ASSERT_EQ(mover->GetStatusText(show, text, icon), 0u);
    EXPECT_FALSE(show) << text;
}

// The server leaves: the link ends in step Error while the probe stays known. The
// data ends with the link, so that the main loop connects the tracker again; the
// status text still shows the step.
TEST_F(MXMoverLiveTest, ADroppedLinkEndsTheDataWhileTheStepTextIsShown)
{
    StartServer();
    WriteSpecs();
    PrepareUntilReady();
    ASSERT_TRUE(CycleUntil([&] { return mover->CurrentProbe().qwProbeId == 3; }));
    server.DropConnections();
    ASSERT_TRUE(WaitForStep(MX_STEP_ERROR));
    ASSERT_TRUE(WaitUntil([&] { return !mover->cMXAPI::IsConnected(); }));
    EXPECT_FALSE(mover->GetData(nullptr));
    std::string error;
    mover->GetLastErrorText(error);
    const std::string status = StatusText(*Live());
    EXPECT_FALSE(status.empty());
    EXPECT_TRUE(error.starts_with(status)) << error << " / " << status;
    bool show = false;
    std::string text;
    uint32_t icon = 0;
    ASSERT_EQ(mover->GetStatusText(show, text, icon), 0u);
    EXPECT_TRUE(show);
    EXPECT_EQ(text, "Step=1 (Error)");
}

// The data cycle holds the record lock across the tracker's answers (up to 2 s
// when a scan starts or stops): the status text of the requests and the
// notification area does not wait for it.
TEST_F(MXMoverLiveTest, TheStatusTextDoesNotWaitForTheDataCycle)
{
    StartServer();
    WriteSpecs();
    PrepareUntilReady();
    ASSERT_TRUE(CycleUntil([&] { return mover->CurrentProbe().qwProbeId == 3; }));
    std::promise<void> held;
    std::promise<void> release;
    std::thread cycle([&] {
        std::lock_guard lock(mover->RecordLock());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    auto status = std::async(std::launch::async, [&] {
        bool show = true;
        std::string text;
        uint32_t icon = 0;
        const ResultCode code = mover->GetStatusText(show, text, icon);
        return code == 0 && !show;
    });
    const bool answered = status.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    release.set_value();
    cycle.join();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(status.get());
}

TEST_F(MXMoverLiveTest, AMissingSpecsFileFailsThePreparationWithTheLibrarysMessageAndClosesTheLink)
{
    testsupport::GlobalLogCapture log;
    StartServer();
    NewMover();
    EXPECT_NE(mover->PreparePCMM(settings), 0u);
    EXPECT_FALSE(mover->IsConnected());
    const std::string status = StatusText(*Live());
    EXPECT_EQ(status.rfind("m_pKinetra->InitUsingSpecsBlobFile -> 0x", 0), 0u) << status;
    EXPECT_EQ(Live()->ArmInfo.dwDataStatus, 0u);
    // The link of the failed attempt is closed: a retry holds one connection only.
    EXPECT_FALSE(mover->IsRunning());
    ASSERT_TRUE(WaitUntil([&] { return server.OpenConnections() == 0; }));
    EXPECT_NE(mover->PreparePCMM(settings), 0u);
    ASSERT_TRUE(WaitUntil([&] { return server.OpenConnections() == 0; }));
    EXPECT_EQ(server.Connections(), 2u);
    EXPECT_EQ(sockets.SocketsOpen(), 0);
    // The same failure is logged once.
    int lines = 0;
    for (const std::string& line : log.Lines())
        lines += line.find("InitUsingSpecsBlobFile") != std::string::npos && line.find("Error") == 0;
    EXPECT_EQ(lines, 1);
}

TEST_F(MXMoverLiveTest, AnUnreachableServerFailsThePreparation)
{
    WriteSpecs();
    settings.m_LaserTracker.sIPAddress = "127.0.0.1";
    settings.m_LaserTracker.wIPPort = 1;  // nothing listens there
    NewMover();
    EXPECT_NE(mover->PreparePCMM(settings), 0u);
    EXPECT_NE(StatusText(*Live()).find("(0x25145424, "), std::string::npos) << StatusText(*Live());
}

TEST_F(MXMoverLiveTest, TheDisconnectedBannerOnlyAfterTheLinkWasConnected)
{
    StartServer();
    WriteSpecs();
    {
        testsupport::GlobalLogCapture log;
        NewMover();
        EXPECT_TRUE(mover->CloseDownArm());
        EXPECT_FALSE(Contains(log.Lines(), " DISCONNECTED "));
    }
    testsupport::GlobalLogCapture log;
    PrepareUntilReady();
    mover->GetData(nullptr);
    EXPECT_TRUE(mover->CloseDownArm());
    EXPECT_FALSE(mover->IsConnected());
    const std::string stars(76, '*');
    const std::string middle = std::string(31, '*') + " DISCONNECTED " + std::string(31, '*');
    const std::vector<std::string> lines = log.Lines();
    const auto at = std::find(lines.begin(), lines.end(), "Info|" + middle);
    ASSERT_NE(at, lines.end());
    ASSERT_NE(at, lines.begin());
    ASSERT_NE(at + 1, lines.end());
    EXPECT_EQ(at[-1], "Info|" + stars);
    EXPECT_EQ(at[1], "Info|" + stars);
    ASSERT_TRUE(WaitUntil([&] { return server.OpenConnections() == 0; }));
}

TEST_F(MXMoverLiveTest, MeasurementsOfTheServerBecomeValidTakenPoints)
{
    StartServer();
    WriteSpecs();
    PrepareUntilReady();
    ASSERT_TRUE(CycleUntil([&] { return mover->CurrentProbe().qwProbeId == 3; }));
    ASSERT_EQ(server.SendMeasurement(2), 1u);
    ASSERT_TRUE(CycleUntil([&] { return Live()->Position.dwPositionFlags == 0x210001; }));
    // An empty queue: the position stays, the new-data flag goes.
    newData = true;
    mover->GetData(nullptr);
    EXPECT_FALSE(newData.load());
    EXPECT_EQ(Live()->Position.dwPositionFlags, 0x210001u);
}

TEST_F(MXMoverLiveTest, ProfileTwoWithAHalfInchReflectorGivesItsDiameter)
{
    simtracker::sSimTrackerConfig config;
    config.currentReflector = 4;  // "CCR 0.5in", type 6
    StartServer(config);
    WriteSpecs();
    PrepareUntilReady();
    ASSERT_EQ(mover->SetMeasurementProfile(2, false), 0u);
    ASSERT_TRUE(CycleUntil([&] { return mover->CurrentProbe().strProbeName == "CCR 0.5in"; }));
    const sCurrentProbe probe = mover->CurrentProbe();
    EXPECT_EQ(probe.qwProbeId, 4u);
    EXPECT_EQ(probe.nProbeType, PROBE_TYPE_CONTACT);
    EXPECT_FLOAT_EQ(probe.fDiameter, 12.7f);
    EXPECT_TRUE(probe.bScannerPresent);
}

simtracker::sSimTrackerConfig MastConfig(int32_t tip)
{
    simtracker::sSimTrackerConfig config;
    config.measurementStatusInfo = 0x80;
    config.probeInfo[3] = MX_PROBE_MAST;
    config.currentTipAdapter = {tip, 0};
    return config;
}

TEST_F(MXMoverLiveTest, TheMastWithoutTipAndWithATip)
{
    StartServer(MastConfig(0));
    WriteSpecs();
    PrepareUntilReady();
    ASSERT_TRUE(CycleUntil([&] { return mover->CurrentProbe().qwProbeId == 1; }));
    EXPECT_EQ(mover->CurrentProbe().strProbeName, "K-Mast with no tip");
    EXPECT_EQ(mover->CurrentProbe().fDiameter, 0.0f);

    tracker.SetConfig(MastConfig(2));
    ASSERT_EQ(mover->SetMeasurementProfile(6, false), 0u);
    ASSERT_TRUE(CycleUntil([&] { return mover->CurrentProbe().qwProbeId == 2; }));
    EXPECT_EQ(mover->CurrentProbe().strProbeName, "Tip 3mm");
}

TEST_F(MXMoverLiveTest, TheWandTakesItsTipsDiameterAndQualification)
{
    simtracker::sSimTrackerConfig config = MastConfig(1);
    config.probeInfo[3] = MX_PROBE_WAND;
    config.tipAdapters = {{1, "Tip 6mm", 6.0, 0.004}, {2, "Tip 3mm", 3.0, 0.006}};
    StartServer(config);
    WriteSpecs();
    PrepareUntilReady();
    ASSERT_TRUE(CycleUntil([&] { return mover->CurrentProbe().qwProbeId == 1; }));
    const sCurrentProbe probe = mover->CurrentProbe();
    EXPECT_EQ(probe.strProbeName, "Tip 6mm");
    EXPECT_FLOAT_EQ(probe.fDiameter, 6.0f);
    EXPECT_FLOAT_EQ(probe.fQualificationValue, 0.004f);
    EXPECT_EQ(probe.dwStatusFlags & 0x0D, 0x0Du);
}

TEST_F(MXMoverLiveTest, TheScanningProfileMakesTheScannerAndRunsTheScannerLoop)
{
    StartServer(MastConfig(0));
    WriteSpecs();
    PrepareUntilReady();
    ASSERT_TRUE(CycleUntil([&] { return mover->CurrentProbe().qwProbeId == 1; }));
    ASSERT_EQ(mover->SetMeasurementProfile(7, false), 0u);
    ASSERT_TRUE(CycleUntil([&] { return mover->CurrentProbe().nProbeType == PROBE_TYPE_BRX_SCANNER; }));
    EXPECT_EQ(mover->CurrentProbe().qwProbeId, 2u);
    EXPECT_EQ(mover->CurrentProbe().strProbeName, "BRX 33");
    EXPECT_TRUE(mover->HasScanner());
    // The settings requests reach it, as the factory's operations hand it out.
    cScannerMoverOperations operations(*mover);
    EXPECT_TRUE(operations.GetSettingsScanner());
    const uint32_t flagsBefore = Live()->Position.dwPositionFlags;
    ASSERT_EQ(mover->PushMeasurement(Record(2)), 0u);
    ASSERT_TRUE(CycleUntil([&] { return mover->nScannerLoops > 0; }));
    EXPECT_EQ(Live()->Position.dwPositionFlags, flagsBefore) << "no LoopMeasurement on the scanner path";

    // Back to a stationary profile: the scanner goes.
    ASSERT_EQ(mover->SetMeasurementProfile(5, false), 0u);
    ASSERT_TRUE(CycleUntil([&] { return mover->CurrentProbe().qwProbeId == 1; }));
    EXPECT_FALSE(mover->HasScanner());
    EXPECT_FALSE(operations.GetSettingsScanner());
}

TEST_F(MXMoverLiveTest, AFailedProbeChangeIsShownOnceWithoutTheRecordLockHeld)
{
    StartServer(MastConfig(0));
    WriteSpecs();
    NewMover(false);  // no scanner can be made
    PrepareUntilReady();
    ASSERT_TRUE(CycleUntil([&] { return mover->CurrentProbe().qwProbeId == 1; }));
    bool lockFree = false;
    // Kept outside the box, so that a reader held up by the record lock ends once
    // the data cycle releases it.
    std::future<bool> reader;
    messageBox.onShow = [&] {
        // Another thread reads the record: it must not wait for this box.
        reader = std::async(std::launch::async, [&] {
            auto state = std::make_unique<sMachineState>();
            return mover->GetLiveData(state.get());
        });
        lockFree = reader.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    };
    ASSERT_EQ(mover->SetMeasurementProfile(7, false), 0u);
    ASSERT_TRUE(CycleUntil([&] { return !messageBox.Texts().empty(); }));
    EXPECT_TRUE(lockFree);
    EXPECT_EQ(messageBox.Texts().front(), "Scanning_Init -> 0x25145e02 (Not implemented)");
    for (int i = 0; i < 5; ++i) mover->GetData(nullptr);
    EXPECT_EQ(messageBox.Texts().size(), 1u);
    EXPECT_EQ(mover->CurrentProbe().qwProbeId, 0u) << "a failed change leaves no probe";
}

}  // namespace
}  // namespace trackerstest
