/*
 * Drives the arm interface against a scripted arm: a test queues reports, memory contents or
 * failures on the arm, calls the interface, and checks the return value, the public members it
 * fills and what reached the arm. Calls to the arm need an open connection first. Failures show as
 * a false or zero result, with the reason left in the last-error member.
 */
#include <gtest/gtest.h>

#include "sim/tavero/scripted_tavero_arm.h"
#include "vendorlibs/velcx/velcx.h"

namespace {

class VelcxTest : public ::testing::Test {
protected:
    // Declared before the interface, because members are built in this order and the interface
    // takes the arm in its initialiser. The shared pointer lets the test keep scripting the arm
    // afterwards.
    std::shared_ptr<cScriptedTaveroArm> arm = std::make_shared<cScriptedTaveroArm>();
    CVelcx velcx{arm};
};

TEST_F(VelcxTest, CallsBeforeOpeningFail)
{
    EXPECT_FALSE(velcx.GetSystemReport(CVelcx::NEW_DATA, 0));
    EXPECT_EQ(velcx.m_dwLastError, kVelcxNotOpen);
    EXPECT_FALSE(velcx.SpeakerSound(400, 10));
    // A refused call must not reach the arm at all, so no tone is recorded.
    EXPECT_TRUE(arm->Tones().empty());
}

TEST_F(VelcxTest, WithoutAnArmOpeningFails)
{
    // An interface built without an arm uses the one installed globally. The test clears it again
    // at the end so that later tests do not find it.
    SetTaveroArmDevice(nullptr);
    CVelcx none;
    EXPECT_FALSE(none.OpenEasy(CVelcx::COMM_USB, 0));
    EXPECT_EQ(none.m_dwLastError, kVelcxNoArm);
    SetTaveroArmDevice(arm);
    CVelcx installed;
    EXPECT_TRUE(installed.OpenEasy(CVelcx::COMM_USB, 0));
    SetTaveroArmDevice(nullptr);
}

TEST_F(VelcxTest, OpensAgainAfterAFailedAttemptAndWhileOpen)
{
    // Only the first attempt fails. The next success must also clear the error, or the old 0x99
    // would look like a new failure.
    arm->FailCall("OpenEasy", 1, 0x99);
    EXPECT_FALSE(velcx.OpenEasy(CVelcx::COMM_USB, 0));
    EXPECT_EQ(velcx.m_dwLastError, 0x99u);
    EXPECT_TRUE(velcx.OpenEasy(CVelcx::COMM_USB, 0));
    EXPECT_EQ(velcx.m_dwLastError, 0u);
    // Opening while already open is allowed and switches to the new connection type.
    EXPECT_TRUE(velcx.OpenEasy(CVelcx::COMM_WIFI, 0));
    EXPECT_EQ(velcx.m_nCommType, CVelcx::COMM_WIFI);
    EXPECT_TRUE(velcx.CloseConnection());
    EXPECT_FALSE(velcx.AllClear(0));
}

TEST_F(VelcxTest, ReportsFillThePublicRecords)
{
    ASSERT_TRUE(velcx.OpenEasy(CVelcx::COMM_USB, 0));
    sTaveroArmReport report;
    report.Axes[3].lCount = 1234;
    report.Axes[3].Latch2.lCount = 77;
    report.btFlags = kVelcxFirstLatch;
    report.nProbeNumber = 12;
    report.Buttons = {1, 0, 1};
    report.nBattery = 3100;
    arm->QueueReport(report);
    ASSERT_TRUE(velcx.GetSystemReport(CVelcx::NEW_DATA, 0));
    EXPECT_EQ(velcx.m_Axes[3].lCount, 1234);
    EXPECT_EQ(velcx.m_Axes[3].Latch2.lCount, 77);
    EXPECT_EQ(velcx.m_btFlags, kVelcxFirstLatch);
    EXPECT_EQ(velcx.m_nProbeNumber, 12);
    EXPECT_EQ(velcx.m_dwButtons[2], 1u);
    EXPECT_EQ(velcx.m_nBattery, 3100);
    // The report repeats without its latch.
    ASSERT_TRUE(velcx.GetSystemReport(CVelcx::NEW_DATA, 0));
    EXPECT_EQ(velcx.m_Axes[3].lCount, 1234);
    // With nothing more queued, the last report is delivered again. Counts stay, but the latch
    // flag must go, or one latch would be taken for two.
    EXPECT_EQ(velcx.m_btFlags, 0);
}

TEST_F(VelcxTest, ScriptedFailuresOfAnyCall)
{
    ASSERT_TRUE(velcx.OpenEasy(CVelcx::COMM_USB, 0));
    // The first two calls fail and the third succeeds. The arm counts failed calls too, hence
    // three in total.
    arm->FailCall("SoundAndEnableToggleRecord", 2, 0x42);
    EXPECT_EQ(velcx.SoundAndEnableToggleRecord(0, 0, 560), 0);
    EXPECT_EQ(velcx.SoundAndEnableToggleRecord(0, 0, 560), 0);
    EXPECT_EQ(velcx.m_dwLastError, 0x42u);
    EXPECT_EQ(velcx.SoundAndEnableToggleRecord(0, 0, 560), 1);
    EXPECT_EQ(arm->CallCount("SoundAndEnableToggleRecord"), 3);
}

TEST_F(VelcxTest, IdentityResetAndOneWire)
{
    sTaveroArmIdentity identity;
    identity.btGeneration = '3';
    identity.dwRunCode = 41;
    identity.strSerialNumber = "5150-0007";
    arm->SetIdentity(identity);
    ASSERT_TRUE(velcx.OpenEasy(CVelcx::COMM_USB, 0));
    EXPECT_EQ(velcx.m_btGeneration, '3');
    // The run code is checked only after a status report, while the generation is already known
    // once the connection is open.
    ASSERT_TRUE(velcx.GetStatusReport(0));
    EXPECT_EQ(velcx.m_dwRunCode, 41u);
    std::string serial;
    EXPECT_TRUE(velcx.GetSerialNumber(serial));
    EXPECT_EQ(serial, "5150-0007");

    arm->SetResetDone(false);
    EXPECT_FALSE(velcx.HasResetBeenDone());
    sTaveroArmReport reset;
    // The reset counts as done once a report with this state on its axes has been read; queueing
    // it alone is not what the test relies on.
    for (sVelcxAxis& axis : reset.Axes) axis.dwResetState = 1;
    arm->QueueReport(reset);
    velcx.GetSystemReport(CVelcx::OLD_DATA, 0);
    EXPECT_TRUE(velcx.HasResetBeenDone());

    EXPECT_FALSE(velcx.GetOneWireProbeID());
    std::vector<uint8_t> memory(512);
    // Pages are 32 bytes long, so byte 33 is byte 1 of page 1. The 512 bytes hold pages 0 to 15,
    // which is why page 16 is refused below.
    memory[33] = 7;
    arm->SetOneWireProbe(std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}, memory);
    EXPECT_TRUE(velcx.GetOneWireProbeID());
    EXPECT_EQ(velcx.m_btOneWireId[7], 8);
    EXPECT_TRUE(velcx.ReadOneWireProbeData(1));
    EXPECT_EQ(velcx.m_btOneWirePage[1], 7);
    EXPECT_FALSE(velcx.ReadOneWireProbeData(16));
}

TEST_F(VelcxTest, ArmspecsAreaNeverWritesPastTheCallersBuffer)
{
    ASSERT_TRUE(velcx.OpenEasy(CVelcx::COMM_USB, 0));
    EXPECT_FALSE(velcx.ArmspecsAvailable());
    std::vector<std::byte> bytes(100, std::byte{0x5A});
    std::vector<uint32_t> progress;
    ASSERT_TRUE(velcx.SaveArmspecsToArm(1, bytes.data(), 100,
                                        [&](uint32_t, uint32_t total) { progress.push_back(total); }));
    EXPECT_EQ(progress, (std::vector<uint32_t>{100}));
    EXPECT_TRUE(velcx.ArmspecsAvailable());
    uint32_t length = 0;
    bool compressed = false;
    // A null buffer asks only for the length, so a caller can allocate before reading.
    ASSERT_TRUE(velcx.GetArmspecsFromArm(1, nullptr, length, {}, compressed));
    EXPECT_EQ(length, 100u);
    EXPECT_TRUE(compressed);
    std::array<std::byte, 40> small{};
    // The length is both input and output: it goes in as the buffer's capacity and comes back as
    // the bytes delivered, here 40 of the 100 stored.
    length = small.size();
    ASSERT_TRUE(velcx.GetArmspecsFromArm(1, small.data(), length, {}, compressed));
    EXPECT_EQ(length, 40u);
    // Nothing was saved under 2, so even asking for its length fails.
    EXPECT_FALSE(velcx.GetArmspecsFromArm(2, nullptr, length, {}, compressed));
}

TEST_F(VelcxTest, SpeakerAndOutputsReachTheArm)
{
    ASSERT_TRUE(velcx.OpenEasy(CVelcx::COMM_USB, 0));
    EXPECT_TRUE(velcx.SpeakerSound(420, 800));
    EXPECT_TRUE(velcx.SetOutput(128, 4));
    EXPECT_EQ(arm->Tones(), (std::vector<sTaveroTone>{{420, 800}}));
    EXPECT_EQ(arm->Outputs(), (std::vector<std::pair<uint32_t, uint32_t>>{{128, 4}}));
    // A counter index of 8 is refused, while index 2 is accepted and its settings can be read back
    // from the public member.
    EXPECT_FALSE(velcx.ConfigureCounter(8, 0, 1, 2000, 1, 2, 2));
    EXPECT_TRUE(velcx.ConfigureCounter(2, 0, 1, 2000, 1, 2, 2));
    EXPECT_EQ(velcx.m_Counters[2], (std::array<int, 3>{2000, 1, 2}));
}

}  // namespace
