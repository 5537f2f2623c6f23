// The readings of ZT encoders into the sample block, with their error reports,
// against the simulated arm.
#include <gmock/gmock.h>

#include <cstring>

#include "tests/arm/mover/orx_fixture.h"
#include "tests/foundation/global_log_capture.h"

namespace orxtest {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// One row per case: the status and error code fed to one encoder, then what StoreRawArmPos must
// return and report. A row with indicator 0 ends the test before the log is looked at, so its
// logged text plays no part.
struct sZtCase {
    const char* name;
    uint8_t subType;
    uint8_t status;
    uint16_t errorCode;
    ResultCode result;
    uint32_t indicator;  // 0: none
    std::string logged;  // "" when nothing is logged
};

// A 7-axis arm whose encoders are ZT encoders of one generation.
class OrxZtEncoderTest : public OrxFixture, public ::testing::WithParamInterface<sZtCase> {
protected:
    // The base fixture needs the setup while it is being constructed; GetParam() already works
    // here because gtest sets the parameter before it creates the fixture.
    OrxZtEncoderTest() : OrxFixture(ZtArm(GetParam().subType)) {}
    static sArmSetup ZtArm(uint8_t subType)
    {
        sArmSetup setup;
        setup.config = simarm::DefaultSimArmConfig();
        setup.lineEncoders = false;
        for (simarm::sSimBoard& board : setup.config.boards)
            if (board.type == simarm::SIM_BOARD_ENCODER) board.subType = subType;
        return setup;
    }
    // Reads one axis' count from the block: 4 bytes come first, then 12 per axis with the count in
    // the leading four, so axis 2 is read at offset 4 + 24 = 28. Copying the bytes avoids a
    // misaligned int32_t access.
    int32_t Count(const std::array<std::byte, kArmSampleBlockSize>& block, std::size_t axis)
    {
        int32_t count = 0;
        std::memcpy(&count, block.data() + 4 + 12 * axis, sizeof count);
        return count;
    }
};

TEST_P(OrxZtEncoderTest, ReadingStatus)
{
    const sZtCase& c = GetParam();
    settings.m_Arm.bStops_Enabled = false;  // the display shows the encoders only
    ASSERT_EQ(Prepare(), 0u);
    Mover().Probe().nProbeType = PROBE_TYPE_CONTACT;
    flags.bDisplayEncoderErrors = true;
    // Axis C (bus address 3) reports the status; its error registers count 5 and 2.
    arm.SetEncoderReadingStatus(2, c.status, c.errorCode);
    // Registers are addressed by bus address 3, while the reading status above takes the
    // zero-based axis 2; both mean axis C.
    arm.SetRegisterValue(3, 9, 5);
    arm.SetRegisterValue(3, 8, 2);
    // Drops what Prepare() reported, so that index 0 below is the first report of these readings.
    monitoring.indicators.clear();
    testsupport::GlobalLogCapture log;
    sMachineState state{};
    ASSERT_TRUE(ReadSample(state));

    std::array<std::byte, kArmSampleBlockSize> block{};
    uint32_t readings = 0;
    EXPECT_EQ(Mover().StoreRawArmPos(readings, block), c.result);
    EXPECT_EQ(readings, 1u);
    // Axes before the failing one keep their counts; from it on the reading stays 0.
    EXPECT_NE(Count(block, 1), 0);
    // Both sides are booleans: axis C and the axis after it hold a count exactly when the result
    // is 0.
    EXPECT_EQ(Count(block, 2) != 0, c.result == 0);
    EXPECT_EQ(Count(block, 3) != 0, c.result == 0);
    // ReadSample stored its own reading earlier; the direct call must reproduce it byte for byte,
    // also when the reading fails.
    EXPECT_EQ(std::memcmp(state.Position.btArmSample, block.data(), block.size()), 0);

    std::vector<sIndicator> statusIndicators;
    for (const sIndicator& indicator : monitoring.indicators)
        if (indicator.id == 21000 || indicator.id == 22200) statusIndicators.push_back(indicator);
    if (c.indicator == 0) {
        EXPECT_TRUE(statusIndicators.empty());
        EXPECT_TRUE(osd.texts.empty());
        return;
    }
    ASSERT_FALSE(statusIndicators.empty());
    EXPECT_EQ(statusIndicators[0].id, c.indicator);
    EXPECT_EQ(statusIndicators[0].parameter1, 2);
    EXPECT_EQ(statusIndicators[0].parameter2, c.status);
    EXPECT_THAT(log.Text(), HasSubstr(c.logged));
    ASSERT_FALSE(osd.texts.empty());
    EXPECT_EQ(osd.texts.back().first, T(30091));
    if (c.subType == 2) {
        std::vector<std::pair<uint32_t, double>> counted;
        for (const sIndicator& indicator : monitoring.indicators)
            if (indicator.id == 22100 || indicator.id == 22000)
                counted.emplace_back(indicator.id, indicator.value);
        // Occurrences since the last values kept: all of them the first time.
        ASSERT_GE(counted.size(), 2u);
        // The arm is read twice, by ReadSample and by the direct call, so more entries may follow;
        // only the first two are fixed. Register 9's 5 arrives under 22100, then register 8's 2
        // under 22000.
        EXPECT_EQ(counted[0], (std::pair<uint32_t, double>{22100, 5}));
        EXPECT_EQ(counted[1], (std::pair<uint32_t, double>{22000, 2}));
    }
}

// Error code 307 with status 0 fails the reading for subtype 2 but passes for subtype 1, where
// only a nonzero status is expected to fail.
INSTANTIATE_TEST_SUITE_P(
    Table, OrxZtEncoderTest,
    ::testing::Values(
        sZtCase{"Zt40Status4", 2, 4, 0, kOrxEncoderReadingError, 22200,
                "ZT40 encoder board 'C' returned a status 4 (50%) and errorcode 0 (No error) at position"},
        sZtCase{"Zt40Status2", 2, 2, 0, kOrxEncoderReadingError, 22200, "returned a status 2 (75%)"},
        sZtCase{"Zt40Status7", 2, 7, 0, kOrxEncoderReadingError, 22200, "returned a status 7 (0%)"},
        sZtCase{"Zt40ErrorCode", 2, 0, 307, kOrxEncoderReadingError, 22200,
                "returned a status 0 (100%) and errorcode 307 (No peak decoding possible)"},
        sZtCase{"Zt40Good", 2, 0, 0, 0, 0, ""},
        sZtCase{"ZtStatus3", 1, 3, 0, kOrxEncoderReadingError, 21000,
                "ZT encoder board 'C' returned status 3 at position"},
        sZtCase{"ZtErrorCodeOnly", 1, 0, 307, 0, 0, ""}, sZtCase{"ZtGood", 1, 0, 0, 0, 0, ""}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(OrxFixture, NoEncoderBoardNoReading)
{
    // Not connected: the board table is empty.
    std::array<std::byte, kArmSampleBlockSize> block{};
    // Starts nonzero so that the final 0 proves the call resets the counter even when it fails.
    uint32_t readings = 7;
    EXPECT_EQ(Mover().StoreRawArmPos(readings, block), kOrxNoEncoderBoard);
    EXPECT_EQ(readings, 0u);
}

}  // namespace
}  // namespace orxtest
