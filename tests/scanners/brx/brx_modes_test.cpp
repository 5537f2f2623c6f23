/*
 * Checks what the driver reads from the sensor's description and what it writes to the sensor when
 * a mode, filter or sensitivity is chosen. The tests change the simulated description or the
 * profile after Init and then call SetCurrentMode or a getter, so they rely on the driver taking
 * these values at the time of the call. The outcome is read from three places: the driver's
 * members, the settings recorded by the sensor, and the profile.
 */
#include <cstring>

#include "tests/scanners/brx/brx_fixture.h"

namespace {

// Decodes one list entry: a 32-bit value in the first four bytes, then a UTF-16 name that ends at
// the first zero unit or at the end of the entry.
std::pair<int32_t, std::u16string> Entry(const sScannerValueEntryBytes& entry)
{
    int32_t value = 0;
    std::memcpy(&value, entry.data(), sizeof(value));
    std::u16string name;
    // Checking offset + 1 keeps a two-byte read inside the entry even if its size were odd.
    for (std::size_t offset = 4; offset + 1 < entry.size(); offset += 2) {
        char16_t unit = 0;
        std::memcpy(&unit, entry.data() + offset, sizeof(unit));
        if (unit == 0) break;
        name += unit;
    }
    return {value, name};
}

TEST_F(BrxTest, TheModeListHoldsTheCalibratedModes)
{
    InitDriver();
    m_Sensor.description.modes.resize(3);
    // Leaving out the middle mode shows that a value is the mode's index and not its place in the
    // list: index 2 comes second and is still named "Mode 3", one more than its index.
    m_Sensor.description.modes[1].bCalibrated = false;
    std::vector<sScannerValueEntryBytes> entries;
    ASSERT_EQ(m_Driver.GetAvailableModes(entries), 0u);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(Entry(entries[0]), std::make_pair(0, std::u16string(u"Mode 1")));
    EXPECT_EQ(Entry(entries[1]), std::make_pair(2, std::u16string(u"Mode 3")));
}

TEST_F(BrxTest, ListsNeedARunningDriver)
{
    std::vector<sScannerValueEntryBytes> entries;
    EXPECT_EQ(m_Driver.GetAvailableModes(entries), ORX_ERROR_NOT_CONNECTED);
    EXPECT_TRUE(Logged("CBRX::GetAvailableModes can't be called if thread is not running"));
}

TEST_F(BrxTest, TheHighDefinitionFactorScalesPitchAngleAndPointsPerLine)
{
    InitDriver();
    // Only mode 2 gets the factor, and only after Init. The table also covers parameters that the
    // factor must leave alone.
    m_Sensor.description.modes[2].iHighDefinition = 2;
    const struct {
        int32_t parameter;
        double expected;
    } cases[] = {{0, 100}, {1, 0.2}, {2, 32}, {3, 200}, {4, 60}};
    for (const auto& c : cases) {
        double value = 0;
        ASSERT_EQ(m_Driver.GetModeParameter(2, c.parameter, &value), 0u);
        EXPECT_DOUBLE_EQ(value, c.expected) << c.parameter;
    }
}

TEST_F(BrxTest, AnUnsupportedFreeLatchFallsBackToLatchType3)
{
    InitDriver();
    // Type 9 is kept only if the capabilities allow it and the frequency is supported. 0x52 and
    // 0x50 differ in the bit 0x02, and without it even the accepted 200 falls back to type 3. A
    // fallback sends frequency 0, not the refused one.
    const struct {
        int32_t frequency;
        int32_t capabilities;
        int32_t type, sentFrequency;
        const char* warning;
    } cases[] = {
        {300, 0x52, 3, 0, "The given free latch frequency is not supported -> Switching to BRXK_LATCHTYPE_3"},
        {50, 0x52, 3, 0, "The given free latch frequency is not supported -> Switching to BRXK_LATCHTYPE_3"},
        {200, 0x52, 9, 200, nullptr},
        {200, 0x50, 3, 0, "Free latch type is not available -> Switching to BRXK_LATCHTYPE_3"},
    };
    for (const auto& c : cases) {
        // Overwrites the capabilities in the driver itself, so one Init serves all cases.
        m_Driver.m_lCapabilities = c.capabilities;
        Profile().LatchParameters[0] = {9, c.frequency};
        ASSERT_EQ(m_Driver.SetCurrentMode(0), 0u);
        EXPECT_EQ(m_Sensor.Setting("LatchType"), c.type) << c.frequency;
        EXPECT_EQ(m_Sensor.Setting("LatchFrequency"), c.sentFrequency) << c.frequency;
        if (c.warning != nullptr) {
            EXPECT_TRUE(Logged(c.warning)) << c.frequency;
        }
    }
}

TEST_F(BrxTest, KeystoneOfMode1)
{
    InitDriver();
    m_Sensor.description.iKeyStoneMode = 1;
    const double k[4] = {50, -50, 300, 100};
    std::memcpy(m_Sensor.description.dMaxKeyStone, k, sizeof(k));
    std::memcpy(m_Sensor.description.dKeyStone, k, sizeof(k));
    ASSERT_EQ(m_Driver.SetCurrentMode(0), 0u);
    // The corners are x/z pairs, row by row: both x limits at z 100, then both at z 300. The input
    // holds the limits in another order (50, -50, 300, 100), so a plain copy would fail.
    const double corners[8] = {-50, 100, 50, 100, -50, 300, 50, 300};
    for (int i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(m_Driver.m_MaxKeyStone.Corners[i], corners[i]) << i;
        EXPECT_DOUBLE_EQ(m_Driver.m_CurrentKeyStone.Corners[i], corners[i]) << i;
    }
    EXPECT_EQ(m_Driver.m_dZDepthMin, 100);
    EXPECT_EQ(m_Driver.m_dZDepthMax, 300);
    // The third x/z pair starts at element 4 of Corners.
    EXPECT_EQ(m_Driver.m_CurrentKeyStone.CornerIndices[2], 4);
    EXPECT_TRUE(m_Driver.m_CurrentKeyStone.Valid);
}

TEST_F(BrxTest, KeystoneOfMode0)
{
    InitDriver();
    m_Sensor.description.iKeyStoneMode = 0;
    m_Sensor.description.dZBaseOffset = 100;
    m_Sensor.description.dZOffset = 0;
    m_Sensor.description.dZNear = 50;
    m_Sensor.description.dZFar = 150;
    const double k[4] = {-0.25, 0.25, 300, 100};
    std::memcpy(m_Sensor.description.dKeyStone, k, sizeof(k));
    ASSERT_EQ(m_Driver.SetCurrentMode(0), 0u);
    // Here the corners run around the outline, (0.25, 100), (-0.25, 100), (-0.25, 300), (0.25,
    // 300), whereas mode 1 lists them row by row. Code that uses Corners cannot assume one order
    // for both modes.
    const double corners[8] = {0.25, 100, -0.25, 100, -0.25, 300, 0.25, 300};
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(m_Driver.m_CurrentKeyStone.Corners[i], corners[i]) << i;
}

TEST_F(BrxTest, AKeystoneOfMode0WithAZeroSlopeIsRefused)
{
    InitDriver();
    m_Sensor.description.iKeyStoneMode = 0;
    // The loop value scales the first slope: 0 makes it zero and the mode is refused, 1 leaves
    // -0.25 and the mode is accepted.
    for (const double zero : {0, 1}) {
        const double k[4] = {-0.25 * zero, 0.25, 300, 100};
        std::memcpy(m_Sensor.description.dKeyStone, k, sizeof(k));
        EXPECT_EQ(m_Driver.SetCurrentMode(0) != 0, zero == 0);
    }
    // All four values at zero mean that there is no keystone, which is no error: the mode is set,
    // but the keystone is marked invalid and its corner indices are -1.
    const double none[4] = {};
    std::memcpy(m_Sensor.description.dKeyStone, none, sizeof(none));
    ASSERT_EQ(m_Driver.SetCurrentMode(0), 0u);
    EXPECT_FALSE(m_Driver.m_CurrentKeyStone.Valid);
    EXPECT_EQ(m_Driver.m_CurrentKeyStone.CornerIndices[0], -1);
}

TEST_F(BrxTest, TheTriggerFrequencyIsHalvedInModes3And4AndNoneInStepModes)
{
    InitDriver();
    // The acquisition mode decides first: 1 and 2 give 0 even in mode 3, which would otherwise
    // halve 200 to 100.
    const struct {
        int32_t acquisition, mode;
        double frequency;
    } cases[] = {{0, 0, 200}, {0, 3, 100}, {0, 4, 100}, {0, 5, 200}, {1, 3, 0}, {2, 0, 0}};
    for (const auto& c : cases) {
        Profile().iAcquisitionMode = c.acquisition;
        ASSERT_EQ(m_Driver.SetCurrentMode(c.mode), 0u);
        EXPECT_EQ(m_Driver.GetTriggerFrequency(), c.frequency) << c.acquisition << " " << c.mode;
        EXPECT_EQ(m_Driver.GetScannerFrameFrequency(), c.frequency);
    }
}

TEST_F(BrxTest, LatchesPerStripeOutside1To10RefuseTheMode)
{
    InitDriver();
    // Both limits are tried from each side: 1 and 10 are accepted, 0 and 11 refused.
    for (const int32_t latches : {0, 1, 10, 11}) {
        SetLatchesPerStripe(latches, 1);
        EXPECT_EQ(m_Driver.SetCurrentMode(0) == 0, latches >= 1 && latches <= 10) << latches;
    }
}

TEST_F(BrxTest, AModeWithoutLatchParametersIsRefused)
{
    InitDriver();
    // Index 6 is refused although 5 works in the trigger frequency test. A refused index must
    // leave the scanner mode as it was.
    EXPECT_EQ(m_Driver.SetCurrentMode(6), ORX_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(m_Driver.SetCurrentMode(-1), ORX_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(m_Driver.GetScannerMode(), SCANNER_MODE_NONE);
}

TEST_F(BrxTest, SetOperationsAreRefusedWhileCapturing)
{
    InitDriver();
    // The capture state is set by hand, so no acquisition is needed. A refusal must not change it
    // either.
    m_Driver.SetScannerMode(SCANNER_MODE_CAPTURE);
    EXPECT_EQ(m_Driver.SetCurrentMode(0), ORX_ERROR_DEVICE_NOT_AVAILABLE);
    EXPECT_EQ(m_Driver.SetCurrentSensitivity(1), ORX_ERROR_DEVICE_NOT_AVAILABLE);
    EXPECT_EQ(m_Driver.GetScannerMode(), SCANNER_MODE_CAPTURE);
}

TEST_F(BrxTest, TheLineFilterChangesOnlyTheLineFilter)
{
    InitDriver();
    // A value other than the one being set makes a write to the wrong filter visible. Filter index
    // 1 is the line filter and reaches the sensor as Filter1; index 2 cannot be read.
    Profile().iPointFiltering = 5;
    ASSERT_EQ(m_Driver.SetCurrentFilterValue(1, 2), 0u);
    EXPECT_EQ(Profile().iLineFiltering, 2);
    EXPECT_EQ(Profile().iPointFiltering, 5);
    EXPECT_EQ(m_Sensor.Setting("Filter1"), 2);
    int32_t value = 0;
    ASSERT_EQ(m_Driver.GetCurrentFilterValue(1, value), 0u);
    EXPECT_EQ(value, 2);
    EXPECT_NE(m_Driver.GetCurrentFilterValue(2, value), 0u);
}

TEST_F(BrxTest, TheSensitivityIsStoredOnlyWhenTheKitTookIt)
{
    InitDriver();
    // The injected failure applies to one call only, so the same request succeeds the second time.
    // The profile keeps 0 in between, so it does not claim a sensitivity that the sensor never
    // took.
    m_Sensor.InjectCode("SetActiveMode", brxkit::kCodeSensor);
    EXPECT_NE(m_Driver.SetCurrentSensitivity(1), 0u);
    EXPECT_EQ(Profile().iScanSensitivity, 0);
    ASSERT_EQ(m_Driver.SetCurrentSensitivity(1), 0u);
    EXPECT_EQ(Profile().iScanSensitivity, 1);
    EXPECT_EQ(m_Sensor.Setting("ActiveSensitivity"), 1);
}

TEST_F(BrxTest, TheKeystoneModesAreListed)
{
    InitDriver();
    std::vector<sScannerValueEntryBytes> entries;
    ASSERT_EQ(m_Driver.GetAvailableKeyStoneModes(entries), 0u);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(Entry(entries[1]).first, 1);
}

}  // namespace
