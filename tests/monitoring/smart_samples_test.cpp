/*
 * Follows a sample from PushIndicator through the queue into the current value in memory and the
 * SM_IndicatorSample rows. The tests use Push when a sample should be evaluated at once, and
 * PushIndicator when they look at refusals or at the queue itself. Expected times are offsets from
 * m_Start on the fake clock, so each Advance call decides whether a sample falls inside the
 * sampling period. The byte layout of a sample sent by a client is checked as well.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "monitoring/engine/smart_sample.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/monitoring/smart_fixture.h"

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr uint32_t kCounter = 10500;
constexpr uint32_t kTemperature = 10700;

class SmartSamplesTest : public testsupport::SmartTest {
protected:
    // Both indicators get the same type and a period of 60 seconds; the kind given with each push
    // decides whether a value replaces or adds. Connect comes last, as pushing needs the arm,
    // environment and session.
    SmartSamplesTest()
    {
        Open();
        Define(kCounter, 60);
        Define(kTemperature, 60);
        Connect();
    }
    // Value, StartedOn, EndedOn, CreatedOn, UpdatedOn of the indicator's rows in order.
    std::vector<std::vector<std::string>> SampleRows(uint32_t id)
    {
        return Rows(
            "SELECT Value, StartedOn, EndedOn, CreatedOn, UpdatedOn FROM SM_IndicatorSample WHERE "
            "IndicatorID=" +
            std::to_string(id) + " ORDER BY SampleID");
    }
    std::string Unix(uint32_t offsetSeconds) { return std::to_string(m_Start + offsetSeconds); }

    // Initialised before the constructor body and any Advance, so Unix(61) means 61 seconds after
    // the start of the test.
    uint32_t m_Start = UnixNow();
};

TEST_F(SmartSamplesTest, ReplacingSamplesFollowTheSamplingPeriod)
{
    ASSERT_EQ(Push(kTemperature, 20.5), 0u);
    // The first sample of a pair is a row of its own times, created and updated now.
    EXPECT_THAT(SampleRows(kTemperature),
                ElementsAre(ElementsAre("20.5", Unix(0), Unix(0), Unix(0), Unix(0))));

    Advance(10s);
    ASSERT_EQ(Push(kTemperature, 21.5), 0u);
    // Within the period only the current value changes.
    EXPECT_THAT(SampleRows(kTemperature),
                ElementsAre(ElementsAre("20.5", Unix(0), Unix(0), Unix(0), Unix(0))));
    // The row still holds 20.5, so the value in memory is ahead of it and Synced is false.
    sSMARTIndicatorSample current;
    ASSERT_TRUE(m_Smart->GetCurrentValue(kTemperature, kNoParameter, kNoParameter, current));
    EXPECT_EQ(current.Value, 21.5);
    EXPECT_FALSE(current.Synced);

    // 10 + 51 = 61 seconds, just past the period of 60. The old row first takes 21.5, the last
    // value held in memory, and only then does 22.5 open a new row.
    Advance(51s);
    ASSERT_EQ(Push(kTemperature, 22.5), 0u);
    // 61 s after the row's update: the row ends where the new sample starts, and a new one begins.
    EXPECT_THAT(SampleRows(kTemperature),
                ElementsAre(ElementsAre("21.5", Unix(0), Unix(61), Unix(0), Unix(61)),
                            ElementsAre("22.5", Unix(61), Unix(61), Unix(61), Unix(61))));
}

TEST_F(SmartSamplesTest, WithAPeriodOfZeroEveryChangeIsARowAndEveryCounterSampleAnUpdate)
{
    Define(40200, 0);
    ASSERT_EQ(Push(40200, 1, kSampleKindAdd), 0u);
    Advance(1s);
    ASSERT_EQ(Push(40200, 2, kSampleKindAdd), 0u);
    Advance(1s);
    // An increment of nothing (through the whole-sample form) only moves the row's end.
    sSMARTIndicatorSample same;
    // The form with separate arguments drops a zero increment before it is queued, so this sample
    // has to be pushed whole. The counter stays at 1 + 2 = 3 and no third row appears.
    same.IndicatorID = 40200;
    same.Kind = kSampleKindAdd;
    same.StartedOn = same.EndedOn = m_Clock.UtcTime();
    ASSERT_EQ(m_Smart->PushIndicator(same), 0u);
    m_Smart->ComputeSampleStack(true);
    EXPECT_THAT(SampleRows(40200), ElementsAre(ElementsAre("1.0", Unix(0), Unix(1), Unix(0), Unix(1)),
                                               ElementsAre("3.0", Unix(1), Unix(2), Unix(1), Unix(2))));
}

TEST_F(SmartSamplesTest, SmallCounterIncrementsAddUpUntilTheyChangeTheValue)
{
    Define(40300, 0);
    ASSERT_EQ(Push(40300, 1, kSampleKindAdd), 0u);
    // The two increments make 0.001, which is too small to count as a change, but they are kept:
    // with the third the sum is 0.0015 and the value moves from 1 to 1.0015. If each were judged
    // alone and dropped, the counter would stay at 1.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Push(40300, 0.0005, kSampleKindAdd), 0u);
    sSMARTIndicatorSample current;
    ASSERT_TRUE(m_Smart->GetCurrentValue(40300, kNoParameter, kNoParameter, current));
    EXPECT_EQ(current.Value, 1.0);  // 0.001 so far: not yet a change
    ASSERT_EQ(Push(40300, 0.0005, kSampleKindAdd), 0u);
    ASSERT_TRUE(m_Smart->GetCurrentValue(40300, kNoParameter, kNoParameter, current));
    // Repeated additions of 0.0005 are not exact in binary, hence the tolerance.
    EXPECT_NEAR(current.Value, 1.0015, 1e-12);
    EXPECT_EQ(Text("SELECT Value FROM SM_IndicatorSample WHERE IndicatorID=40300 ORDER BY SampleID DESC"),
              "1.0015");
}

TEST_F(SmartSamplesTest, AZeroIncrementIsNotQueued)
{
    // Success is returned although nothing is stored: an addition of zero would not alter the
    // counter.
    ASSERT_EQ(m_Smart->PushIndicator(kCounter, 0, kSampleKindAdd, kNoParameter, kNoParameter), 0u);
    EXPECT_EQ(m_Smart->GetSampleStackCount(), 0u);
}

TEST_F(SmartSamplesTest, TheStackHoldsSampleStackSizeSamplesAndZeroMeansNoLimit)
{
    // The limit is read at each push, so changing the setting works on an engine that is already
    // open.
    m_Settings.m_SMART.dwSampleStackSize = 3;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_Smart->PushIndicator(kCounter, 1, 1, kNoParameter, kNoParameter), 0u);
    EXPECT_EQ(m_Smart->PushIndicator(kCounter, 1, 1, kNoParameter, kNoParameter),
              ORX_ERROR_TOO_MANY_ELEMENTS);
    m_Settings.m_SMART.dwSampleStackSize = 0;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m_Smart->PushIndicator(kCounter, 1, 1, kNoParameter, kNoParameter), 0u);
    // 3 samples before the refusal and 5 after it; the refused one was not queued.
    EXPECT_EQ(m_Smart->GetSampleStackCount(), 8u);
}

TEST_F(SmartSamplesTest, PushesAreRefusedByDefinitionAndParameters)
{
    // 90200 requires Parameter1, and 90300 is switched off. Each refusal has its own code: not
    // found for an unknown ID, internal for a disabled one, bad argument for a missing parameter.
    Define(90200, 0, 1, true);
    Define(90300, 0, 1, false, false);
    testsupport::GlobalLogCapture log;
    EXPECT_EQ(m_Smart->PushIndicator(12345, 1, 0, kNoParameter, kNoParameter), ORX_ERROR_NOT_FOUND);
    EXPECT_EQ(m_Smart->PushIndicator(90300, 1, 0, kNoParameter, kNoParameter), ORX_ERROR_INTERNAL);
    // A second parameter does not make up for the missing first one.
    EXPECT_EQ(m_Smart->PushIndicator(90200, 1, 0, kNoParameter, 0), ORX_ERROR_BAD_ARGUMENT);
    EXPECT_THAT(log.Text(), HasSubstr("Error|Indicator 90200 - Parameter1 is required!"));
    EXPECT_EQ(m_Smart->PushIndicator(90200, 1, 0, 2, kNoParameter), 0u);
}

// What a client pushes (request 5020) is stored only when it can be: a refusal is
// ORX_ERROR_BAD_ARGUMENT, which reaches the client as result 5.
TEST_F(SmartSamplesTest, ClientSamplesWithValuesOrDatesThatCannotBeStoredAreRefused)
{
    // A sample that is accepted as it stands, so each refusal below comes from the one field that
    // its case spoils.
    sSMARTIndicatorSample good;
    good.IndicatorID = kTemperature;
    good.StartedOn = good.EndedOn = m_Clock.UtcTime();
    good.Value = 1;
    struct Case {
        const char* what;
        void (*spoil)(sSMARTIndicatorSample&);
    };
    // Infinity is refused in the extra data too, although NaN is allowed there. February 30 has a
    // day and month that are valid alone, so the date must be checked against the calendar:
    // February 2024 has 29 days.
    const Case cases[] = {
        {"NaN value", [](sSMARTIndicatorSample& s) { s.Value = std::numeric_limits<double>::quiet_NaN(); }},
        {"infinite value",
         [](sSMARTIndicatorSample& s) { s.Value = std::numeric_limits<double>::infinity(); }},
        {"infinite extra data",
         [](sSMARTIndicatorSample& s) { s.ExtraData2 = -std::numeric_limits<double>::infinity(); }},
        {"month 13", [](sSMARTIndicatorSample& s) { s.StartedOn.wMonth = 13; }},
        {"February 30", [](sSMARTIndicatorSample& s) { s.EndedOn = {2024, 2, 0, 30, 0, 0, 0, 0}; }},
        {"no date", [](sSMARTIndicatorSample& s) { s.StartedOn = kZeroSystemTime; }},
    };
    for (const Case& c : cases) {
        sSMARTIndicatorSample sample = good;
        c.spoil(sample);
        EXPECT_EQ(m_Smart->PushIndicator(sample), ORX_ERROR_BAD_ARGUMENT) << c.what;
    }
    // A refusal must leave nothing behind in the queue.
    EXPECT_EQ(m_Smart->GetSampleStackCount(), 0u);
    EXPECT_EQ(m_Smart->PushIndicator(good), 0u);  // NaN extra data means none
}

TEST_F(SmartSamplesTest, TheWireRecordOfASampleKeepsEveryField)
{
    sSMARTIndicatorSample sample;
    sample.IndicatorID = 0x01020304;
    sample.Parameter1 = 2;
    sample.Parameter2 = 0xFFFF;
    sample.StartedOn = {2024, 3, 2, 5, 7, 8, 9, 250};
    sample.EndedOn = {2024, 3, 2, 5, 7, 9, 0, 0};
    sample.Value = 1.5;
    sample.Kind = 1;
    // Numbers are stored low byte first. The ID takes bytes 0 to 3, the parameters start at 4 and
    // 6, and StartedOn at 8 with its milliseconds 14 bytes further on. Value ends at byte 47 and
    // the first extra data at 55, so those bytes hold sign and upper exponent bits. A moved field
    // would break clients that use this layout.
    const auto bytes = EncodeIndicatorSample(sample);
    EXPECT_EQ(bytes[0], 0x04);
    EXPECT_EQ(bytes[4], 2);
    EXPECT_EQ(bytes[6], 0xFF);
    EXPECT_EQ(bytes[8], 0xE8);  // 2024
    EXPECT_EQ(bytes[8 + 14], 250);
    EXPECT_EQ(bytes[47], 0x3F);  // 1.5 = 0x3FF8000000000000
    EXPECT_EQ(bytes[55], 0x7F);  // NaN extra data
    EXPECT_EQ(bytes[112], 1);
    const sSMARTIndicatorSample back = DecodeIndicatorSample(bytes);
    EXPECT_EQ(back.IndicatorID, sample.IndicatorID);
    EXPECT_EQ(back.StartedOn, sample.StartedOn);
    EXPECT_EQ(back.EndedOn, sample.EndedOn);
    EXPECT_EQ(back.Value, 1.5);
    // NaN is not equal to itself, so a comparison with == could not check this field.
    EXPECT_TRUE(std::isnan(back.ExtraData1));
    EXPECT_EQ(back.Kind, 1);
}

TEST_F(SmartSamplesTest, NothingIsQueuedBeforeTheArmTheEnvironmentAndTheSession)
{
    // This engine has had no Init, which is refused with the same code as a missing session.
    auto other = std::make_unique<cSMARTThread>(
        sSMARTThreadContext{m_Clock, m_Settings, m_Environment, "1.2.3.4", true, false});
    EXPECT_EQ(other->PushIndicator(kCounter, 1, 1, kNoParameter, kNoParameter), ORX_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(other->PushArmStatus(1, 0), ORX_ERROR_NOT_INITIALIZED);
    // The arm and environment stay selected, so the refusal below comes from the stopped session
    // alone.
    EXPECT_EQ(m_Smart->StopSession(), 0u);
    testsupport::GlobalLogCapture log;
    EXPECT_EQ(m_Smart->PushIndicator(kCounter, 1, 1, kNoParameter, kNoParameter), ORX_ERROR_NOT_INITIALIZED);
    EXPECT_THAT(log.Text(), HasSubstr("Error|cSMARTThread::PushIndicator - Session not started"));
}

TEST_F(SmartSamplesTest, FlushWritesTheCurrentValuesThatChangedInMemory)
{
    ASSERT_EQ(Push(kTemperature, 20), 0u);
    Advance(5s);
    // Pushed without evaluation, so the sample is still in the queue when the flush starts.
    ASSERT_EQ(m_Smart->PushIndicator(kTemperature, 25, 0, kNoParameter, kNoParameter), 0u);
    // Without a loop thread the flush evaluates the queue itself.
    ASSERT_EQ(m_Smart->FlushIndicatorSamplesToDB(), 0u);
    EXPECT_EQ(m_Smart->GetSampleStackCount(), 0u);
    // The flush writes the value and the end time into the existing row but leaves UpdatedOn at 0,
    // whereas the end of a sampling period sets both times.
    EXPECT_THAT(SampleRows(kTemperature),
                ElementsAre(ElementsAre("25.0", Unix(0), Unix(5), Unix(0), Unix(0))));
}

}  // namespace
