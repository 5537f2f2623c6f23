// The arm's self-monitoring operations against the simulated arm and a recording
// stand-in for self-monitoring.
#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <optional>

#include "arm/mover/monitoring/orx_smart.h"
#include "foundation/system_time.h"
#include "monitoring/engine/smart_block.h"
#include "sim/arm/sim_smart_records.h"
#include "tests/arm/support/arm_fixtures.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/support/dates.h"

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;

// Keeps each accepted sample in the order it arrived, so tests can compare whole sequences. Its
// answers come from the public fields below, which a test sets before it calls the code under
// test.
class RecordingSMART : public IArmSMARTServices {
public:
    bool IsInitialized() const override { return initialized; }
    int32_t GetMonitoringLoggingLevel() const override { return 40; }
    ResultCode PushIndicator(uint32_t id, double value, uint32_t kind, uint16_t p1, uint16_t p2) override
    {
        // A zero of kind 1 is accepted but not recorded. A test that expects no samples therefore
        // cannot tell a zero of that kind from no push at all.
        if (kind == 1 && value == 0) return 0;
        sSMARTIndicatorSample sample;
        sample.IndicatorID = id;
        sample.Value = value;
        sample.Kind = static_cast<int32_t>(kind);
        sample.Parameter1 = p1;
        sample.Parameter2 = p2;
        samples.push_back(sample);
        return 0;
    }
    // Takes a complete sample as it is, without the zero filter of the other overload, so times
    // and extra data reach the tests unchanged.
    ResultCode PushIndicator(const sSMARTIndicatorSample& sample) override
    {
        samples.push_back(sample);
        return 0;
    }
    ResultCode PushArmStatus(uint32_t, uint32_t) override { return 0; }
    uint32_t GetSampleStackCount() override { return waiting; }
    ResultCode GetMinThresholdValue(uint32_t, int32_t, int32_t, double& value) override
    {
        // With no threshold set, the caller gets an error and its value stays untouched.
        if (!threshold) return ORX_ERROR_NOT_FOUND;
        value = *threshold;
        return 0;
    }
    ResultCode ExportToArmMemoryBlock(std::vector<uint8_t>& block, bool) override
    {
        block = exported;
        return 0;
    }
    int32_t GetDestinationBlock() const override { return destination; }
    void SetDestinationBlock(int32_t block) override { destination = block; }
    // Returns the count including this write, so the first call yields 1. Tests read the field to
    // see how many block writes were counted.
    uint32_t CountBlockWrite() override { return ++writes; }

    // Id and value of each sample, in order.
    std::vector<std::pair<uint32_t, double>> Values() const
    {
        std::vector<std::pair<uint32_t, double>> values;
        for (const auto& sample : samples) values.emplace_back(sample.IndicatorID, sample.Value);
        return values;
    }

    bool initialized = true;
    uint32_t waiting = 0;
    std::optional<double> threshold;
    std::vector<uint8_t> exported = EncodeSMARTBlock({}, {});
    // -1 is neither of the two values that SMART_UpdateBlock sets: 0 after a write to block 4, 1
    // after a write to block 5.
    int32_t destination = -1;
    uint32_t writes = 0;
    std::vector<sSMARTIndicatorSample> samples;
};

// Event memory bytes: the 32-byte header, the records, then the end marker.
std::vector<uint8_t> EventMemory(std::initializer_list<std::vector<uint8_t>> records, bool endMarker = true)
{
    // The header is all zeros here, so the decode tests depend only on the records that start at
    // byte 32.
    std::vector<uint8_t> bytes(32, 0);
    for (const auto& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
    // Left out on request, so that a record can end exactly at the last byte of the memory.
    if (endMarker) bytes.push_back(0xFF);
    return bytes;
}

using testsupport::Date;

class OrxSmartTest : public testing::Test {
protected:
    OrxSmartTest()
    {
        // EXPECT and not ASSERT, because a fatal assertion returns from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(link.Open());
        EXPECT_TRUE(link.Board().Initialize()) << std::hex << link.Board().GetLastErrorCode();
        // Tests that look at Boards() without configuring first see the table as this call leaves
        // it.
        smart.ResetBoards();
    }
    COrxMotherboard& Board() { return link.Board(); }
    // Reads the board's parameters once, as the configuration does first.
    void ReadBoardParameters() { ASSERT_EQ(smart.SMART_ConfigureBoards(), 0u); }

    // The order of these members matters. Each object takes references or pointers to earlier
    // ones, so they must be built from the clock down to the mover part and destroyed in reverse.
    platform::FakeClock clock;  // the arm's time and the boards' clocks
    simarm::cSimArm sim{simarm::DefaultSimArmConfig(), clock};
    armtest::cScriptedLink link{&sim};
    CKeltSettings settings;
    RecordingSMART monitoring;
    cOrxSMART smart{link.Board(), monitoring, settings, clock, 40};
};

TEST_F(OrxSmartTest, TheTableHoldsTheMonitoringBoardsOfTheConfiguration)
{
    EXPECT_TRUE(smart.Boards()[0].bPresent);  // the simulated arm's board at 0x1A
    for (std::size_t slot = 1; slot < kSMARTBoardSlots; ++slot) EXPECT_FALSE(smart.Boards()[slot].bPresent);
    EXPECT_EQ(smart.FirstUnconfiguredBoard(), 0u);
    // Slot 0 answers at 0x1A; with a step of 0x10 per slot, slot 3 is at 0x1A + 3 * 0x10 = 0x4A.
    EXPECT_EQ(SMARTBoardAddress(3), 0x4A);
}

TEST_F(OrxSmartTest, ConfiguringABoardSendsItsThresholdItsSettingsAndTheClock)
{
    monitoring.threshold = 10;  // a shock threshold of 10 is an acceleration threshold of 100
    settings.m_SMART.dwMonitoringTimeAfterTilt = 6;
    settings.m_SMART.dwRTCCAlarmLowPowerMode = 4;
    settings.m_SMART.dwRTCCAlarmActivePowerMode = 5;
    settings.m_SMART.dwShockMinTime = 0x32;  // the board's own value: not sent again
    settings.m_SMART.lThresholdLowBattery = 0x0123;
    // Set before configuring, because the board's clock is loaded from this time.
    clock.SetNow(platform::SystemTimeToUnixMillis(Date(2024, 3, 5, 7, 8, 9)));
    ASSERT_EQ(smart.SMART_ConfigureBoards(), 0u);
    const sSMARTBoardEntry& entry = smart.Boards()[0];
    EXPECT_TRUE(entry.bInitialParametersRead);
    EXPECT_TRUE(entry.bConfigured);
    // Two-byte parameters travel high byte first: 100 becomes 0x00, 0x64.
    EXPECT_EQ(sim.P1Parameter(0x1A, 17), std::vector<uint8_t>({0x00, 100}));
    EXPECT_EQ(sim.P1Parameter(0x1A, 16), std::vector<uint8_t>({6}));
    // Both alarm settings share one byte: active power mode 5 in the high four bits and low power
    // mode 4 in the low four give 0x54.
    EXPECT_EQ(sim.P1Parameter(0x1A, 18), std::vector<uint8_t>({0x54}));
    EXPECT_EQ(sim.P1Parameter(0x1A, 21), std::vector<uint8_t>({0x01, 0x23}));
    EXPECT_EQ(entry.wShockMinTime, 0x32);
    // The board's raw reading 0x0320 is 800, so the level is 800 * 4.203 / 1000 = 3.3624.
    EXPECT_EQ(entry.fCurrentBatteryLevel, static_cast<float>(0x0320 * 4.203 / 1000));
    // The clock takes month, day, year, hour, minute and second as binary-coded decimal, so the
    // year 2024 is sent as 0x24 and not as 0x18.
    EXPECT_EQ(sim.Rtcc(0x1A), (std::array<uint8_t, 6>{0x03, 0x05, 0x24, 0x07, 0x08, 0x09}));
    EXPECT_FALSE(smart.FirstUnconfiguredBoard().has_value());
}

TEST_F(OrxSmartTest, ABoardWithWaitingEventsIsConfiguredOnlyOnceTheyAreRead)
{
    // One clock record is enough to make the board report waiting events.
    sim.SetSMARTEvents(0, simarm::SMARTClockRecord(Date(2024, 3, 5, 7, 0, 0), false));
    testsupport::GlobalLogCapture log;
    // Postponing is not a failure: the call returns 0, and only the log and bConfigured show that
    // the settings were not sent.
    ASSERT_EQ(smart.SMART_ConfigureBoards(), 0u);
    EXPECT_THAT(log.Text(),
                HasSubstr("Error|Board0 - There are 1 available blocks -> parameters update postponed"));
    EXPECT_FALSE(smart.Boards()[0].bConfigured);
    // Reading events needs the initial parameters, which the postponed configuration has already
    // fetched. It empties the board, so the second configuration goes through.
    ASSERT_EQ(smart.SMART_GetEvents(), 0u);
    ASSERT_EQ(smart.SMART_ConfigureBoards(), 0u);
    EXPECT_TRUE(smart.Boards()[0].bConfigured);
}

TEST_F(OrxSmartTest, EventsAreReadFromTheBoardsMemoryAndDecoded)
{
    ReadBoardParameters();
    // The records lie back to back in one buffer, as in the board's memory. The clock record must
    // come first, since the climate record carries no time of its own.
    std::vector<uint8_t> records = simarm::SMARTClockRecord(Date(2024, 3, 5, 7, 0, 0), false);
    for (const auto& more : {simarm::SMARTClimateRecord(21.5, 40, false),
                             simarm::SMARTShockRecord(Date(2024, 3, 5, 7, 30, 0), {100, 0, 0}, 12, true)})
        records.insert(records.end(), more.begin(), more.end());
    sim.SetSMARTEvents(0, records);
    ASSERT_EQ(smart.SMART_GetEvents(), 0u);
    // The clock record yields no sample. The climate record gives temperature and humidity, and
    // the shock record gives its strength and a count of 1.
    EXPECT_THAT(monitoring.Values(), ElementsAre(Pair(90300u, 21.5), Pair(90400u, 40.0),
                                                 Pair(90200u, testing::_), Pair(90100u, 1.0)));
    // The board handed its events over.
    EXPECT_EQ(sim.P1Parameter(0x1A, 22), std::vector<uint8_t>({0, 0}));
    // Emptied so that the second read shows whether any event is delivered twice.
    monitoring.samples.clear();
    ASSERT_EQ(smart.SMART_GetEvents(), 0u);
    EXPECT_TRUE(monitoring.samples.empty());
}

TEST_F(OrxSmartTest, EventsWaitWhileSelfMonitoringIsBusyOrTheBoardUnread)
{
    testsupport::GlobalLogCapture log;
    // Initial parameters not read yet; the code is the one of the last slot tried (no board).
    EXPECT_EQ(smart.SMART_GetEvents(), ORX_ERROR_NOT_FOUND);
    EXPECT_THAT(log.Text(), HasSubstr("Error|Initial parameters have not been read!"));
    EXPECT_THAT(log.Text(), HasSubstr("Not SMART module found!"));
    // With the parameters read, the number of waiting samples is what still holds the events back.
    ReadBoardParameters();
    monitoring.waiting = 101;
    EXPECT_EQ(smart.SMART_GetEvents(), ORX_ERROR_TOO_MANY_ELEMENTS);
    EXPECT_THAT(log.Text(), HasSubstr("Warn|SMARTThread is too loaded -> postpone"));
}

// The decoder, on event memories given to it directly.
class OrxSmartDecodeTest : public OrxSmartTest {
protected:
    // The decoder takes the spacing of climate records from the alarm byte read from the board, so
    // the parameters must be read before any record is decoded.
    OrxSmartDecodeTest() { ReadBoardParameters(); }  // byRTCCAlarm 0x55: an hour between records
};

TEST_F(OrxSmartDecodeTest, AnEndMarkerRightAfterTheHeaderHoldsNoEvent)
{
    testsupport::GlobalLogCapture log;
    // The memory is 33 bytes long: the header and the marker 0xFF.
    EXPECT_EQ(smart.SMART_DecodeEvents(0, EventMemory({})), 0u);
    EXPECT_TRUE(monitoring.samples.empty());
    EXPECT_THAT(log.Text(), HasSubstr("Trace|Board0 - 0 SMART events decoded"));
}

TEST_F(OrxSmartDecodeTest, AShockRecordEndingAtTheLastByteIsDecodedOneByteShortIsDataMissing)
{
    // Only one axis is set, so the expected strength depends on 4767 alone: 4767 * 2.15 / 4.76718
    // is about 2149.92.
    const auto shock = simarm::SMARTShockRecord(Date(2024, 3, 5, 7, 30, 0), {4767, 0, 0}, 12, true);
    // Without an end marker the decoder must stop at the end of the data, and must still accept a
    // record whose last byte is the memory's last byte.
    ASSERT_EQ(smart.SMART_DecodeEvents(0, EventMemory({shock}, false)), 0u);
    ASSERT_EQ(monitoring.samples.size(), 2u);
    const sSMARTIndicatorSample& sample = monitoring.samples[0];
    EXPECT_EQ(sample.IndicatorID, 90200u);
    EXPECT_EQ(sample.Parameter1, 0);
    EXPECT_EQ(sample.Parameter2, 1);  // low power
    EXPECT_EQ(sample.StartedOn, Date(2024, 3, 5, 7, 30, 0));
    // A shock is a moment, so its sample starts and ends at the same time.
    EXPECT_EQ(sample.EndedOn, sample.StartedOn);
    EXPECT_NEAR(sample.Value, 4767 * 2.15 / 4.76718, 1e-9);
    EXPECT_EQ(sample.ExtraData1, 12);
    EXPECT_EQ(sample.ExtraData2, 0);
    EXPECT_THAT(monitoring.Values()[1], Pair(90100u, 1.0));
    EXPECT_EQ(monitoring.samples[1].Kind, 1);

    monitoring.samples.clear();
    std::vector<uint8_t> memory = EventMemory({simarm::SMARTClimateRecord(20, 50, false), shock}, false);
    // Takes the final byte off the shock record, while the climate record before it stays whole.
    memory.pop_back();
    testsupport::GlobalLogCapture log;
    EXPECT_EQ(smart.SMART_DecodeEvents(0, memory), ORX_ERROR_INVALID_SIZE);
    EXPECT_THAT(log.Text(), HasSubstr("COrx::SMART_DecodeEvents("));
    EXPECT_THAT(log.Text(), HasSubstr("Data missing"));
    EXPECT_TRUE(monitoring.samples.empty());  // the climate record had no clock
}

TEST_F(OrxSmartDecodeTest, ClimateRecordsAreDatedFromTheClockRecordOnePeriodApart)
{
    ASSERT_EQ(
        smart.SMART_DecodeEvents(0, EventMemory({simarm::SMARTClockRecord(Date(2024, 3, 5, 7, 0, 0), false),
                                                 simarm::SMARTClimateRecord(21.5, 40, false),
                                                 simarm::SMARTClimateRecord(22, 41, true),
                                                 simarm::SMARTClimateRecord(22.5, 101, false)})),
        0u);
    // Each entry holds the indicator, its value, the hour it is dated and the low power flag.
    std::vector<std::tuple<uint32_t, double, uint16_t, uint16_t>> got;
    for (const auto& s : monitoring.samples)
        got.emplace_back(s.IndicatorID, s.Value, s.StartedOn.wHour, s.Parameter2);
    // The n-th record after the clock record is n hours later; above 100 % only the temperature counts.
    EXPECT_THAT(got, ElementsAre(std::tuple(90300u, 21.5, 7, 0), std::tuple(90400u, 40.0, 7, 0),
                                 std::tuple(90300u, 22.0, 8, 1), std::tuple(90400u, 41.0, 8, 1),
                                 std::tuple(90300u, 22.5, 9, 0)));
    // Checked with isnan because a NaN compares unequal to everything, itself included.
    EXPECT_TRUE(std::isnan(monitoring.samples[0].ExtraData1));
}

TEST_F(OrxSmartDecodeTest, EventsWithoutAValidClockAreDroppedAndTheOthersKept)
{
    std::vector<uint8_t> badShock = simarm::SMARTShockRecord(Date(2024, 3, 5, 7, 30, 0), {1, 2, 3}, 4, false);
    // Byte 1 holds the month in binary-coded decimal, so 0x13 reads as 13 and makes the whole time
    // invalid.
    badShock[1] = 0x13;  // month 13
    testsupport::GlobalLogCapture log;
    ASSERT_EQ(
        smart.SMART_DecodeEvents(
            0, EventMemory({simarm::SMARTClimateRecord(20, 50, false), badShock,
                            simarm::SMARTShockRecord(Date(2024, 3, 5, 7, 31, 0), {1, 2, 3}, 4, false)})),
        0u);
    EXPECT_THAT(log.Text(), HasSubstr("Error|Board0 - RTCC is not valid, event not stored"));
    // The pair comes from the last shock alone: the climate record has no clock before it, and the
    // other shock has a bad month. Neither stops the decoding.
    EXPECT_THAT(monitoring.Values(), ElementsAre(Pair(90200u, testing::_), Pair(90100u, 1.0)));
    // An unrecognised record beginning with 0x03 fails the whole call, unlike a record that merely
    // lacks a valid time.
    EXPECT_EQ(smart.SMART_DecodeEvents(0, EventMemory({{0x03, 0, 0, 0, 0, 0, 0}})), ORX_ERROR_UNKNOWN);
}

}  // namespace

namespace {

// A block of the current values numbered `cycle`.
std::vector<uint8_t> ValuesBlock(uint32_t cycle)
{
    // The record is the same for every cycle. The cycle number in the header is what makes two
    // blocks differ, so a test can tell which update landed where.
    const sSMARTBlockRecord record{0xFFFFFFFF, 10700, 21.5f, 1, 2};
    return EncodeSMARTBlock({2, cycle, 1}, std::span(&record, 1));
}

TEST_F(OrxSmartTest, BlockUpdatesAlternateStartingWithBlockFive)
{
    // The destination goes from -1 to 1 with the write to block 5, then to 0 with the write to
    // block 4. The flag passed to SMART_UpdateBlock differs between the calls and does not disturb
    // the alternation.
    monitoring.exported = ValuesBlock(1);
    ASSERT_EQ(smart.SMART_UpdateBlock(false), 0u);
    EXPECT_EQ(sim.ValidBlock(5), monitoring.exported);
    EXPECT_EQ(monitoring.destination, 1);
    monitoring.exported = ValuesBlock(2);
    ASSERT_EQ(smart.SMART_UpdateBlock(true), 0u);
    EXPECT_EQ(sim.ValidBlock(4), monitoring.exported);
    EXPECT_EQ(monitoring.destination, 0);
    EXPECT_EQ(monitoring.writes, 2u);
}

TEST_F(OrxSmartTest, AFailedWriteKeepsTheLastGoodBlockOutOfReach)
{
    monitoring.destination = 0;  // block 4 holds the last good values
    monitoring.exported = ValuesBlock(7);
    ASSERT_EQ(smart.SMART_UpdateBlock(false), 0u);
    const auto good = sim.ValidBlock(5);
    ASSERT_EQ(good, monitoring.exported);
    // Restates the position after a good write to block 5, so the next target is block 4. Clearing
    // the counter lets it show the failing attempt alone.
    monitoring.destination = 1;
    monitoring.writes = 0;

    monitoring.exported = ValuesBlock(8);
    // Makes the arm answer the memory write with an error code. The fault is lifted before the
    // retry below.
    sim.AddFault(simarm::sSimFault{simarm::eSimFault::ReturnCode, 't', 4, 0, 0, 10});
    testsupport::GlobalLogCapture log;
    // The failed write still returns 0. It shows in the log, and in the destination and write
    // count, which must not move; otherwise the retry would target the good block.
    ASSERT_EQ(smart.SMART_UpdateBlock(false), 0u);
    EXPECT_THAT(log.Text(), HasSubstr("Error|m_pMotherboard->WriteMemoryBlock -> (0x"));
    EXPECT_EQ(monitoring.destination, 1);
    EXPECT_EQ(monitoring.writes, 0u);
    sim.ClearFaults();
    // The next write goes to block 4 again, never over the good block 5.
    ASSERT_EQ(smart.SMART_UpdateBlock(false), 0u);
    EXPECT_EQ(sim.ValidBlock(4), monitoring.exported);
    EXPECT_EQ(sim.ValidBlock(5), good);
    EXPECT_EQ(monitoring.destination, 0);
}

TEST_F(OrxSmartTest, ABlockLargerThanTheArmsAreaIsNotWritten)
{
    // One byte over the limit: the largest payload is 8160 bytes, which leaves 32 of the 8192 for
    // other data.
    monitoring.exported.assign(kSMARTBlockMaxPayload + 1, 0);
    const auto before = sim.ValidBlock(5);
    testsupport::GlobalLogCapture log;
    ASSERT_EQ(smart.SMART_UpdateBlock(false), 0u);
    EXPECT_THAT(log.Text(), HasSubstr("Error|A SMART block of 8161 bytes does not fit the arm's 8192 bytes"));
    EXPECT_EQ(sim.ValidBlock(5), before);
    // The refused block leaves the alternation where it was, so the next write would still start
    // with block 5.
    EXPECT_EQ(monitoring.destination, -1);
}

TEST_F(OrxSmartTest, TheArmIndicatorsAreTheArmsVariablesTenToTwelve)
{
    ASSERT_EQ(smart.SMART_GetArmIndicators(), 0u);
    EXPECT_THAT(monitoring.Values(), ElementsAre(Pair(10100u, 1.0), Pair(10200u, 2.0), Pair(10300u, 3.0)));
    // Here the missing initialization is reported as an error; the status and usage calls, which
    // return nothing, just push no samples.
    monitoring.initialized = false;
    EXPECT_EQ(smart.SMART_GetArmIndicators(), ORX_ERROR_NOT_INITIALIZED);
}

TEST_F(OrxSmartTest, StatusButtonAndUsageIndicators)
{
    // The status indicators come from the board's latest status, so one must be fetched before
    // they are pushed.
    ASSERT_TRUE(Board().GetStatus());
    smart.SMART_PushStatusIndicators(76);
    const auto values = monitoring.Values();
    // Guards the indexing below and leaves room for further samples after the fifth.
    ASSERT_GE(values.size(), 5u);
    EXPECT_THAT(values[0], Pair(60500u, 76.0));
    EXPECT_EQ(monitoring.samples[0].Parameter1, 0);
    EXPECT_THAT(values[1], Pair(10700u, 15.0));  // 30 half degrees
    EXPECT_THAT(values[2], Pair(20100u, 20.0));
    EXPECT_THAT(values[3], Pair(20200u, 20.5));
    EXPECT_THAT(values[4], Pair(22300u, 2400.0));  // the ZT encoders' bus voltage
    EXPECT_EQ(monitoring.samples[4].Parameter1, 0);

    monitoring.samples.clear();
    const uint8_t previous[4] = {0, 1, 0, 0};
    const uint8_t current[4] = {1, 1, 0, 1};
    // Only a change from 0 to 1 counts as a press, so button 1, held in both states, gives
    // nothing. The indicator is 80500 plus 100 per button: button 3 gives 80800.
    smart.SMART_PushButtonIndicators(previous, current);
    EXPECT_THAT(monitoring.Values(), ElementsAre(Pair(80500u, 1.0), Pair(80800u, 1.0)));

    monitoring.samples.clear();
    // 59999 and 60000 lie on either side of a limit: below it indicators 10600 and 40300 are
    // pushed as well, from it on they are left out. A missing last value drops 80300.
    smart.SMART_PushUsageIndicators(sSMARTUsage{10, 59999, 30, 4.0});
    EXPECT_THAT(monitoring.Values(), ElementsAre(Pair(10500u, 10.0), Pair(10600u, 10.0), Pair(40200u, 10.0),
                                                 Pair(40300u, 10.0), Pair(10900u, 30.0), Pair(80300u, 4.0)));
    monitoring.samples.clear();
    smart.SMART_PushUsageIndicators(sSMARTUsage{10, 60000, 40, std::nullopt});
    EXPECT_THAT(monitoring.Values(), ElementsAre(Pair(10500u, 10.0), Pair(40200u, 10.0), Pair(10900u, 40.0)));

    monitoring.samples.clear();
    monitoring.initialized = false;
    smart.SMART_PushStatusIndicators(76);
    smart.SMART_PushUsageIndicators(sSMARTUsage{10, 0, 40, std::nullopt});
    EXPECT_TRUE(monitoring.samples.empty());
}

TEST_F(OrxSmartTest, CommunicationIndicatorsReportTheGrowthOfTheRequestStatistics)
{
    // Sets the baseline: requests sent while the fixture opened the arm would otherwise count as
    // growth.
    smart.SMART_PushCommunicationIndicators();  // what the link counted so far
    monitoring.samples.clear();
    // A direct command to a board that is not there fails twice.
    uint8_t value[2] = {};
    Board().GetP1Parameter(0x2A, 17, value, {});
    Board().GetP1Parameter(0x2A, 17, value, {});
    smart.SMART_PushCommunicationIndicators();
    std::vector<std::tuple<uint32_t, double, uint16_t>> got;
    for (const auto& s : monitoring.samples) got.emplace_back(s.IndicatorID, s.Value, s.Parameter1);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(got.empty());
    for (const auto& [id, growth, slot] : got) {
        EXPECT_EQ(id, 110100u);
        // Two failed commands since the baseline give 2, the difference and not the running total.
        EXPECT_EQ(growth, 2.0);
    }
    // Nothing grew since.
    monitoring.samples.clear();
    smart.SMART_PushCommunicationIndicators();
    EXPECT_TRUE(monitoring.samples.empty());
}

}  // namespace
