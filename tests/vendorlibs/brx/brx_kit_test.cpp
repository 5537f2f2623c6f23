/*
 * Drives the kit's calls against a simulated sensor and checks result codes and returned data. The
 * kit is given a pointer to the sensor; tests set answers, parameters and latches on the sensor
 * and then watch what the kit makes of them. Measuring follows a fixed path: initialise, choose
 * the mode, start the acquisition, let the sensor announce latches, hand in one pose per latch,
 * then count or fetch stripes. Calls answer 0 on success, and so does IsInitialized when the kit
 * is ready.
 */
#include "vendorlibs/brx/brx_kit.h"

#include <gtest/gtest.h>

#include "sim/brx/simulated_brx_sensor.h"

using namespace brxkit;

namespace {

// Gives each test an initialised kit on its own sensor. The sensor is declared before the kit
// because the kit is built with its address, and it is destroyed after the kit.
class BrXKitTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_Kit.Initialize("192.168.150.100", 53584, 1, 1), 0); }

    cSimulatedBrXSensor m_Sensor;
    CbrXKit m_Kit{&m_Sensor};
};

TEST(BrXKit, WithoutSensorEveryCallAnswersNoCommunication)
{
    CbrXKit kit(nullptr);
    EXPECT_EQ(kit.Initialize("127.0.0.1", 1, 1, 1), kCodeCommunication);
    EXPECT_NE(kit.IsInitialized(), 0);
}

TEST(BrXKit, InitializeAnswersNotReadyAsOftenAsChosenAndKeepsTheAddress)
{
    cSimulatedBrXSensor sensor;
    sensor.nNotReadyAnswers = 2;
    CbrXKit kit(&sensor);
    // With two not-ready answers set, the first two calls fail and the third succeeds, so a caller
    // has to repeat Initialize until it answers 0.
    EXPECT_EQ(kit.Initialize("192.168.150.100", 53584, 1, 1), kCodeNotReady);
    EXPECT_EQ(kit.Initialize("192.168.150.100", 53584, 1, 1), kCodeNotReady);
    EXPECT_NE(kit.IsInitialized(), 0);
    EXPECT_EQ(kit.Initialize("192.168.150.100", 53584, 1, 1), 0);
    EXPECT_EQ(kit.IsInitialized(), 0);
    EXPECT_EQ(sensor.sAddress, "192.168.150.100");
    EXPECT_EQ(sensor.wPort, 53584);
}

TEST_F(BrXKitTest, InjectedCodesAnswerTheNamedCallOnly)
{
    // The code is used up by two calls of GetType. GetSysFunction in between neither receives it
    // nor counts, and the third GetType reads the real type.
    m_Sensor.InjectCode("GetType", kCodeSensor, 2);
    int32_t type = 0;
    EXPECT_EQ(m_Kit.GetType(&type), kCodeSensor);
    EXPECT_EQ(m_Kit.GetType(&type), kCodeSensor);
    int32_t bits = 0;
    EXPECT_EQ(m_Kit.GetSysFunction(&bits), 0);
    EXPECT_EQ(m_Kit.GetType(&type), 0);
    EXPECT_EQ(type, 12);
}

TEST_F(BrXKitTest, ErrorStringOfASensorCodeCarriesTheSensorsTexts)
{
    m_Sensor.description.iSensorErrorCode = 0x1A;
    int32_t sensorCode = 0;
    std::string text1, text2;
    ASSERT_EQ(m_Kit.GetErrorString(kCodeSensor, &sensorCode, text1, text2), 0);
    EXPECT_EQ(sensorCode, 0x1A);
    EXPECT_EQ(text1, "Sensor error");
    EXPECT_NE(m_Kit.GetErrorString(999, &sensorCode, text1, text2), 0);
}

TEST_F(BrXKitTest, ContinuousStripesFollowTheLatchesPerStripeAndTheStep)
{
    // The parameters are changed before SetActiveMode chooses mode 0 and before the acquisition
    // starts.
    m_Sensor.description.modes[0].CalculatedParameters.values[8] = 4;
    m_Sensor.description.modes[0].CalculatedParameters.values[9] = 2;
    ASSERT_EQ(m_Kit.SetActiveMode(0, 0), 0);
    ASSERT_EQ(m_Kit.SetFilter(1, 1), 0);
    ASSERT_EQ(m_Kit.StartAcquisition(), 0);
    m_Sensor.AddLatches(12);
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    int32_t stripes = -1;
    for (int32_t latch = 1; latch <= 12; ++latch) {
        ASSERT_EQ(m_Kit.AddLatchPoint(latch, identity), 0);
        ASSERT_EQ(m_Kit.GetNumStripes(&stripes), 0);
        // Stripe j takes the 4 latches from 1 + (j - 1) x 4.
        EXPECT_EQ(stripes, latch / 4) << latch;
    }
}

TEST_F(BrXKitTest, LatchesComeInOrderOnlyOnceAndOnlyWhenSeen)
{
    ASSERT_EQ(m_Kit.StartAcquisition(), 0);
    m_Sensor.AddLatches(2);
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // Latch 2 is refused while latch 1 is outstanding, and the refusal does not use it up: it is
    // accepted once 1 has come. Latch 3 is refused because the sensor announced two.
    EXPECT_EQ(m_Kit.AddLatchPoint(2, identity), kCodeBadArgument);
    EXPECT_EQ(m_Kit.AddLatchPoint(1, identity), 0);
    EXPECT_EQ(m_Kit.AddLatchPoint(1, identity), kCodeBadArgument);
    EXPECT_EQ(m_Kit.AddLatchPoint(2, identity), 0);
    EXPECT_EQ(m_Kit.AddLatchPoint(3, identity), kCodeBadArgument);
}

TEST_F(BrXKitTest, AStripeIsNotWrittenIntoASmallerBuffer)
{
    ASSERT_EQ(m_Kit.SetActiveMode(0, 0), 0);
    ASSERT_EQ(m_Kit.SetAcquisitionMode(1), 0);
    ASSERT_EQ(m_Kit.StartAcquisition(), 0);
    m_Sensor.AddLatches(1);
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    ASSERT_EQ(m_Kit.AddLatchPoint(1, identity), 0);
    // One latch gives a stripe of 64 points in this mode. A buffer of 63 is refused as a whole,
    // and the stripe can still be fetched afterwards.
    std::vector<BRXSCANPT> points(63);
    EXPECT_EQ(m_Kit.GetStripeData(1, points.data(), 63), kCodeBadArgument);
    points.resize(64);
    EXPECT_EQ(m_Kit.GetStripeData(1, points.data(), 64), 0);
}

TEST_F(BrXKitTest, CalculatedStripeDataTakesTheRotationTransposed)
{
    // A quarter turn about z (x goes to y) and a shift, as the kit receives it.
    const double pose[12] = {0, -1, 0, 1, 0, 0, 0, 0, 1, 10, 20, 30};
    // The kit wants the rotation column by column, followed by the shift. Point (1, 0, 0) then
    // turns to (0, 1, 0) and lands on (10, 21, 30); with the rows passed unchanged it would land
    // on y = 19.
    const double kit[12] = {pose[0], pose[3], pose[6], pose[1], pose[4], pose[7],
                            pose[2], pose[5], pose[8], 10,      20,      30};
    BRXSCANPT points[2] = {};
    points[0] = {1, {}, 1, 0, 0};
    // The leading 0 marks this point as not valid, so it is left out and the count is 1.
    points[1] = {0, {}, 5, 5, 5};
    int32_t count = 0;
    double out[6] = {};
    ASSERT_EQ(m_Kit.CalculatedStripeData(0, points, 2, 2, kit, &count, out), 0);
    ASSERT_EQ(count, 1);
    EXPECT_DOUBLE_EQ(out[0], 10);
    EXPECT_DOUBLE_EQ(out[1], 21);
    EXPECT_DOUBLE_EQ(out[2], 30);
}

TEST_F(BrXKitTest, LocalDataHoldsAtMost1024Bytes)
{
    std::vector<uint8_t> data(1025, 7);
    EXPECT_EQ(m_Kit.SetLocalData(data.data(), 1025), kCodeBadArgument);
    ASSERT_EQ(m_Kit.SetLocalData(data.data(), 10), 0);
    // GetLocalData is given no length, so the buffer must have the full kLocalDataSize, however
    // few bytes were set.
    std::array<uint8_t, kLocalDataSize> read{};
    ASSERT_EQ(m_Kit.GetLocalData(read.data()), 0);
    EXPECT_EQ(read[9], 7);
    EXPECT_EQ(read[10], 0);
}

}  // namespace
