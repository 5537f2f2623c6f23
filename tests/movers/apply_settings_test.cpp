/*
 * Drives the mover's ApplySettingsChanges and GetProbeData through a fake scanner and fake
 * kinematics, without hardware. Each test puts the scanner or current probe into a state, makes
 * one kind of call, then checks the result code, the last message box text and the scanner mode
 * left behind. The probe type set in SetUp selects the scanner path, so tests of another path
 * overwrite it first.
 */
#include <gmock/gmock.h>

#include "platform/packed_field.h"
#include "tests/movers/mover_fixture.h"

namespace moverstest {
namespace {

using ::testing::HasSubstr;

class ApplySettingsTest : public MoverFixture {
protected:
    void SetUp() override
    {
        // The raw pointer is taken before the move because the mover then owns the fake; it must
        // not be used once the mover drops that scanner.
        auto owned = std::make_unique<FakeScanner>();
        scanner = owned.get();
        mover->SetScanner(std::move(owned));
        mover->CurrentProbe().nProbeType = PROBE_TYPE_BRX_SCANNER;
    }
    std::string ShownText() const { return messageBox.shown.empty() ? "" : messageBox.shown.back().text; }
    FakeScanner* scanner = nullptr;
};

TEST_F(ApplySettingsTest, AReadyScannerTakesTheNewSettings)
{
    EXPECT_EQ(mover->ApplySettingsChanges(), 0u);
    EXPECT_EQ(scanner->settingsChangedCalls, 1);
    EXPECT_EQ(scanner->mode, 0u) << "mode 8 is cleared on the way out";
}

TEST_F(ApplySettingsTest, ModesThatRefuseNewSettings)
{
    struct Case {
        uint32_t mode;
        const char* text;
    };
    // Modes 4 and 5 share one refusal text, modes 1 and 13 the other. ShownText reads only the
    // newest box, so boxes from earlier rounds don't disturb the comparison.
    for (const Case& c : {Case{4, "T30096 T30097"}, Case{5, "T30096 T30097"}, Case{1, "T30096 T30095"},
                          Case{13, "T30096 T30095"}}) {
        scanner->mode = c.mode;
        EXPECT_EQ(mover->ApplySettingsChanges(), ORX_ERROR_UNKNOWN) << c.mode;
        EXPECT_EQ(ShownText(), c.text) << c.mode;
        EXPECT_EQ(scanner->mode, c.mode) << "a running capture is left alone";
    }
    EXPECT_EQ(scanner->settingsChangedCalls, 0);
}

TEST_F(ApplySettingsTest, AScannerStuckInSettingsTimesOutAndIsReset)
{
    scanner->mode = 8;
    scanner->status = 2;
    const uint32_t start = clock.TickCount();
    EXPECT_EQ(mover->ApplySettingsChanges(), ORX_ERROR_UNKNOWN);
    EXPECT_EQ(ShownText(), "T30096 T30104");
    // The start tick is subtracted because only elapsed time counts: 40 times 50 gives 2000 ticks
    // before the wait is given up.
    EXPECT_EQ(clock.TickCount() - start, 40u * 50u);
    EXPECT_EQ(scanner->mode, 0u);
}

TEST_F(ApplySettingsTest, ZeroCaptureFrequencyFails)
{
    mover->CurrentProbe().nProbeType = PROBE_TYPE_QZ_SCANNER;
    probe_bytes::Write<uint8_t>(mover->CurrentProbe().ProbeData.bytes, 100 + 8, 0x14);  // mode 4
    scanner->frequency = 0;
    EXPECT_EQ(mover->ApplySettingsChanges(), ORX_ERROR_UNKNOWN);
    EXPECT_THAT(ShownText(), HasSubstr("Capture frequency can't be null"));
    EXPECT_EQ(scanner->mode, 0u);
}

TEST_F(ApplySettingsTest, RemoteMouseIsSwitchedOff)
{
    // Switched on first, so that the final check can fail if the call leaves the remote mouse
    // alone.
    mover->EnableRemoteMouse(true, 1);
    mover->CurrentProbe().nProbeType = PROBE_TYPE_CONTACT;
    EXPECT_EQ(mover->ApplySettingsChanges(), 0u);
    EXPECT_FALSE(mover->RemoteMouse().IsOn());
}

TEST_F(ApplySettingsTest, GetProbeDataFillsTheProbePartsOfTheLiveRecord)
{
    mover->SetKinematics(std::make_unique<FakeKinematics>());
    sCurrentProbe& probe = mover->CurrentProbe();
    probe.qwProbeId = 42;
    probe.nProbeType = PROBE_TYPE_QZ_SCANNER;
    probe.strProbeName = "Line";
    probe.fDiameter = 2;
    probe.fQualificationValue = 0.25f;
    // The 32-byte description field starts at byte 112, inside the block that begins at 100. The
    // digit after QZ in it becomes nScannerModel 3 below.
    platform::WriteAnsiField("QZ3 line", std::span<std::byte>(probe.ProbeData.bytes).subspan(100 + 12, 32));
    scanner->description[0] = std::byte{1};
    probe_bytes::Write<int32_t>(scanner->description, 300, -1);
    ASSERT_TRUE(mover->GetProbeData());
    const sProbeInfo& info = mover->Live().ProbeInfo;
    EXPECT_EQ(KELT_FIELD_COPY(info, qwProbeId), 42u);
    EXPECT_EQ(KELT_FIELD_COPY(info, dDiameter), 2.0);
    EXPECT_EQ(KELT_FIELD_COPY(info, dModelValue7), 7.5);
    EXPECT_EQ(info.nScannerModel, 3) << "from the probe description";
    EXPECT_EQ(platform::ReadUtf16Field(std::as_bytes(std::span(info.wszProbeTypeName))), "QZ3");
    EXPECT_EQ(platform::ReadUtf16Field(std::as_bytes(std::span(info.wszProbeName))), "Line");
    EXPECT_TRUE(mover->CurrentProbe().bScannerPresent);
    EXPECT_EQ(mover->Live().PrivProbeInfo.btScannerDescription[0], 1);
}

}  // namespace
}  // namespace moverstest
