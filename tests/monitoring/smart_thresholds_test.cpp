#include <gmock/gmock.h>

#include <chrono>

#include "tests/foundation/global_log_capture.h"
#include "tests/monitoring/smart_fixture.h"

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testsupport::For;
using testsupport::Rule;
using testsupport::sThresholdSpec;
using testsupport::VariationRule;

sThresholdSpec NotEvaluated(sThresholdSpec spec)
{
    spec.Action = 1;
    return spec;
}

constexpr uint32_t kValue = 10700;            // a replacing indicator
constexpr uint32_t kCountedVariable = 40400;  // a counter

class SmartThresholdsTest : public testsupport::SmartTest {
protected:
    SmartThresholdsTest()
    {
        Open();
        Define(kValue, 0);
        Define(kCountedVariable, 0, 1);
        Connect();
    }
    // NbOccurrences of each alert row of the threshold, oldest first.
    std::vector<std::string> Occurrences(int32_t thresholdID)
    {
        std::vector<std::string> counts;
        for (const auto& row :
             Rows("SELECT NbOccurrences FROM SM_Alert WHERE ThresholdID=" + std::to_string(thresholdID)))
            counts.push_back(row[0]);
        return counts;
    }
    static sThresholdSpec Range(std::optional<double> rearm1, std::optional<double> rearm2)
    {
        return For(Rule(1, 2, 10, rearm1, 4, 90, rearm2), kValue);
    }
};

struct sScenario {
    const char* name;
    sThresholdSpec threshold;
    std::vector<double> values;
    // NbOccurrences of the threshold's alert rows after the values.
    std::vector<std::string> occurrences;
};

void PrintTo(const sScenario& scenario, std::ostream* os)
{
    *os << scenario.name;
}

class SmartScenarioTest : public SmartThresholdsTest, public testing::WithParamInterface<sScenario> {};

TEST_P(SmartScenarioTest, AlertsOfTheValues)
{
    const sScenario& scenario = GetParam();
    sThresholdSpec spec = scenario.threshold;
    spec.IndicatorID = kValue;
    const int32_t id = AddThreshold(spec);
    for (double value : scenario.values) {
        ASSERT_EQ(Push(kValue, value), 0u);
        Advance(1s);
    }
    EXPECT_EQ(Occurrences(id), scenario.occurrences);
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, SmartScenarioTest,
    testing::Values(
        // Both limits rearm: the first 9 raises the alert, the last 9 finds it active
        // and counts a second occurrence; 8 and 11 wait for the rearm above 12.
        sScenario{"RangeWithRearm", Rule(1, 2, 10, 12, 4, 90, 88), {9, 8, 11, 13, 9}, {"2"}},
        // A disarmed limit stays so until a value passes its rearm value (12 is not past it).
        sScenario{"ARearmNeedsAValuePastTheRearmValue", Rule(1, 2, 10, 12, 4, 90, 88), {9, 11, 12, 9}, {"1"}},
        // The same for a ">" limit: 88 is not below its rearm value 88.
        sScenario{
            "AGreaterLimitNeedsAValueBelowItsRearmValue", Rule(1, 2, 10, 12, 4, 90, 88), {95, 88, 95}, {"1"}},
        sScenario{"RangeWithoutRearm", Rule(1, 2, 10, {}, 4, 90), {9, 8, 11, 13, 9}, {"3"}},
        // 5 disarms the upper limit too: 95 raises nothing until 80 rearmed it.
        sScenario{
            "AnAlertDisarmsEveryLimitWithARearmValue", Rule(1, 2, 10, 12, 4, 90, 88), {5, 95, 80, 95}, {"2"}},
        // A band raises inside it; after that a value must leave beyond a rearm value first.
        sScenario{"Band", Rule(3, 4, 20, 15, 2, 30, 35), {20, 30, 25, 25, 16, 25, 36, 25}, {"2"}},
        sScenario{"ARuleThatIsNotEvaluated", NotEvaluated(Rule(1, 2, 10)), {1, 2, 3}, {}}),
    [](const testing::TestParamInfo<sScenario>& param) { return param.param.name; });

TEST_F(SmartThresholdsTest, AVariationSincePreviousValueRaisesAtOnce)
{
    const int32_t id = AddThreshold(For(VariationRule(5), kCountedVariable));
    ASSERT_EQ(Push(kCountedVariable, 4.5, kSampleKindAdd), 0u);
    EXPECT_THAT(Occurrences(id), ElementsAre());
    ASSERT_EQ(Push(kCountedVariable, 5, kSampleKindAdd), 0u);
    EXPECT_THAT(Occurrences(id), ElementsAre("1"));
    // The alert stored the sample: one row per sample, the second one the alert's.
    EXPECT_EQ(Text("SELECT SampleID FROM SM_Alert"), Text("SELECT MAX(SampleID) FROM SM_IndicatorSample"));
    EXPECT_EQ(Text("SELECT Value FROM SM_IndicatorSample ORDER BY SampleID DESC"), "9.5");
}

TEST_F(SmartThresholdsTest, VariationLookUpsOfTheDatabaseAreSpacedTenSecondsApart)
{
    AddThreshold(For(VariationRule(5, 4, 1), kCountedVariable));
    testsupport::GlobalLogCapture log;
    // The first sample looks for a candidate and finds none (the row is its own,
    // written after the evaluation).
    ASSERT_EQ(Push(kCountedVariable, 1, kSampleKindAdd), 0u);
    EXPECT_THAT(log.Text(), HasSubstr("No candidate found in DB"));
    Advance(5s);
    ASSERT_EQ(Push(kCountedVariable, 1, kSampleKindAdd), 0u);
    EXPECT_THAT(log.Text(), HasSubstr("Last db request too recent -> abort comparison"));
    Advance(6s);
    ASSERT_EQ(Push(kCountedVariable, 10, kSampleKindAdd), 0u);
    EXPECT_THAT(log.Text(), HasSubstr("Candidate sample 1 found in DB"));
    EXPECT_EQ(Count("SM_Alert"), 1);
}

TEST_F(SmartThresholdsTest, AnAlertRecordsItsEventWithTheThresholdsGravity)
{
    const int32_t id = AddThreshold(Range(std::nullopt, std::nullopt));
    ASSERT_EQ(Push(kValue, 1), 0u);
    EXPECT_THAT(Rows("SELECT IndicatorID, ThresholdID, Active, NbOccurrences, SessionID FROM SM_Alert"),
                ElementsAre(ElementsAre("10700", std::to_string(id), "1", "1", "1")));
    EXPECT_THAT(Rows("SELECT EventType, Gravity, EventEntityType, EventEntityID, Description FROM SM_Event "
                     "WHERE EventType=40"),
                ElementsAre(ElementsAre("40", "3", "3", "1", "Alert triggered")));
    EXPECT_TRUE(m_Smart->Events().IsSet(LOCALDB_ALERTS_CHANGED));
}

TEST_F(SmartThresholdsTest, ANewAlertWaitsUntilTheLastOneIsOlderThanTimeSinceNewAlert)
{
    sThresholdSpec spec = Range(std::nullopt, std::nullopt);
    spec.TimeSinceNewAlert = 60;
    const int32_t id = AddThreshold(spec);
    ASSERT_EQ(Push(kValue, 1), 0u);
    // The tool box sets the alert aside (not active) and says so.
    m_Smart->DB().Execute("UPDATE SM_Alert SET Active=0", {});
    m_Smart->Events().Set(LOCALDB_ALERT_CHANGED_BY_TOOLBOX);
    m_Smart->RunCycle();
    EXPECT_FALSE(m_Smart->Events().IsSet(LOCALDB_ALERT_CHANGED_BY_TOOLBOX));

    Advance(30s);
    ASSERT_EQ(Push(kValue, 2), 0u);
    EXPECT_THAT(Occurrences(id), ElementsAre("1"));
    // Stored as a plain sample.
    EXPECT_EQ(Count("SM_IndicatorSample WHERE Value=2"), 1);
    Advance(31s);
    ASSERT_EQ(Push(kValue, 3), 0u);
    EXPECT_THAT(Occurrences(id), ElementsAre("1", "1"));
}

TEST_F(SmartThresholdsTest, EngineeringAlertsAreValidatedEveryHundredCyclesOnceOldEnough)
{
    sThresholdSpec spec = Range(std::nullopt, std::nullopt);
    spec.TimeSinceNewAlert = 5;
    AddThreshold(spec);
    ASSERT_EQ(Push(kValue, 1), 0u);
    for (int i = 0; i < 99; ++i) m_Smart->RunCycle();  // each cycle waits 100 ms on the fake clock
    EXPECT_EQ(Text("SELECT Active FROM SM_Alert"), "1");
    m_Smart->RunCycle();
    EXPECT_THAT(Rows("SELECT Active, ValidatedOn IS NOT NULL FROM SM_Alert"),
                ElementsAre(ElementsAre("2", "1")));
}

TEST_F(SmartThresholdsTest, ValidationGoesOnPastAnAlertWhoseThresholdIsGone)
{
    sThresholdSpec first = Range(std::nullopt, std::nullopt);
    first.TimeSinceNewAlert = 5;
    const int32_t gone = AddThreshold(first);
    const int32_t kept = AddThreshold(first);
    ASSERT_EQ(Push(kValue, 1), 0u);
    ASSERT_EQ(Count("SM_Alert WHERE Active=1"), 2);
    m_Smart->DB().Execute("UPDATE SM_Threshold SET Status=1 WHERE ThresholdID=" + std::to_string(gone), {});
    m_Smart->GetThresholds();
    Advance(10s);
    ASSERT_EQ(m_Smart->CloseEngineeringAlerts(), 0u);
    EXPECT_EQ(Text("SELECT Active FROM SM_Alert WHERE ThresholdID=" + std::to_string(gone)), "1");
    EXPECT_EQ(Text("SELECT Active FROM SM_Alert WHERE ThresholdID=" + std::to_string(kept)), "2");
}

TEST_F(SmartThresholdsTest, RowsThatCannotBeEvaluatedAreLeftOutOnceWhenLoaded)
{
    testsupport::GlobalLogCapture log;
    AddThreshold(For(Rule(0, 1, 0), kValue));
    const int32_t valid = AddThreshold(Range(std::nullopt, std::nullopt));
    for (double value : {1.0, 2.0, 3.0}) ASSERT_EQ(Push(kValue, value), 0u);
    // The valid rule still raises and every sample is stored.
    EXPECT_THAT(Occurrences(valid), ElementsAre("3"));
    EXPECT_EQ(Count("SM_IndicatorSample"), 3);
    const std::string text = log.Text();
    const std::string message = "Threshold 1: Invalid AlertGenerationType 0";
    ASSERT_THAT(text, HasSubstr(message));
    // Logged when loaded (twice: each AddThreshold reloads), never per sample.
    EXPECT_EQ(text.find(message, text.find(message, text.find(message) + 1) + 1), std::string::npos);
    EXPECT_THAT(text, Not(HasSubstr("- Invalid AlertGenerationType")));
}

TEST_F(SmartThresholdsTest, ThresholdRowsAreCheckedWhenLoaded)
{
    struct Case {
        sThresholdSpec spec;
        const char* message;
    };
    const Case cases[] = {
        {Rule(1, 1, 0), "First limit must be set"},
        {Rule(1, 7, 0), "Invalid limit type 7"},
        {Rule(1, 2, 10, 9), "rearm value must be greater than threshold value"},
        {Rule(1, 4, 10, 11), "rearm value must be lower than threshold value"},
        {Rule(1, 2, 10, 50, 4, 90, 50), "First rearm value must be lower than second one"},
        {Rule(1, 2, 50, {}, 4, 40), "First limit must be lower than second one"},
        {Rule(1, 4, 10, {}, 4, 40), "First limit must be of type < or <="},
        {VariationRule(0.0001), "Invalid item.fVariationValue"},
        {VariationRule(1, 9), "Invalid VariationTimeRangeType 9"},
        {Rule(3, 4, 10), "Second limit must be set"},
        {Rule(3, 2, 10, {}, 2, 20), "First limit must be of type > or >="},
    };
    for (const Case& c : cases) {
        testsupport::GlobalLogCapture log;
        sThresholdSpec spec = c.spec;
        spec.IndicatorID = kCountedVariable;
        const int32_t id = AddThreshold(spec);
        EXPECT_THAT(log.Text(), HasSubstr("Threshold " + std::to_string(id) + ": " + c.message));
        sSMARTThreshold loaded;
        EXPECT_EQ(m_Smart->GetThresholdByID(id, loaded), ORX_ERROR_NOT_FOUND) << c.message;
    }
    // A rearm value equal to its limit, of either kind, is accepted.
    for (const sThresholdSpec& accepted :
         {Rule(1, 2, 10, 10), Rule(1, 4, 10, 10), Rule(1, 3, 10, 10, 5, 90, 90)}) {
        sThresholdSpec spec = accepted;
        spec.IndicatorID = kCountedVariable;
        const int32_t id = AddThreshold(spec);
        sSMARTThreshold loaded;
        EXPECT_EQ(m_Smart->GetThresholdByID(id, loaded), 0u) << accepted.Type1 << " " << accepted.Limit1;
    }
    // A variation needs a counter or a time counter.
    Define(20000, 0, 3);
    testsupport::GlobalLogCapture log;
    AddThreshold(For(VariationRule(1), 20000));
    EXPECT_THAT(log.Text(), HasSubstr("A variation can only be detected on counters and time counters"));
}

TEST_F(SmartThresholdsTest, TheBoardThresholdIsTheSmallestLimitOfTheBoardElseOfAnyBoard)
{
    double value = -1;
    EXPECT_EQ(m_Smart->GetMinThresholdValue(90200, 2, -1, value), ORX_ERROR_NOT_FOUND);
    EXPECT_EQ(value, -1);
    AddThreshold(For(Rule(1, 4, 0.3), 90200));
    EXPECT_EQ(m_Smart->GetMinThresholdValue(90200, 2, -1, value), 0u);
    EXPECT_EQ(value, 0.3);
    sThresholdSpec board = For(Rule(1, 4, 0.5), 90200);
    board.Parameter1 = 2;
    AddThreshold(board);
    EXPECT_EQ(m_Smart->GetMinThresholdValue(90200, 2, -1, value), 0u);
    EXPECT_EQ(value, 0.5);
    EXPECT_EQ(m_Smart->GetMinThresholdValue(90200, 3, -1, value), 0u);
    EXPECT_EQ(value, 0.3);
}

TEST_F(SmartThresholdsTest, TheLoopReloadsWhatTheToolBoxChanged)
{
    // A threshold added behind the engine's back takes effect once announced.
    m_Smart->DB().Execute(
        "INSERT INTO SM_Threshold (IndicatorID, AlertGenerationType, RangeComparisonType1, "
        "RangeThresholdValue1, RangeComparisonType2, Action, Status) VALUES (10700, 1, 2, 10, 1, 2, 2)",
        {});
    ASSERT_EQ(Push(kValue, 1), 0u);
    EXPECT_EQ(Count("SM_Alert"), 0);
    m_Smart->Events().Set(LOCALDB_THRESHOLD_CHANGED);
    m_Smart->RunCycle();
    EXPECT_FALSE(m_Smart->Events().IsSet(LOCALDB_THRESHOLD_CHANGED));
    ASSERT_EQ(Push(kValue, 2), 0u);
    EXPECT_EQ(Count("SM_Alert"), 1);

    // A definition switched off refuses the next sample.
    m_Smart->DB().Execute("UPDATE SM_IndicatorDefinition SET Enabled=0 WHERE IndicatorID=10700", {});
    m_Smart->Events().Set(LOCALDB_INDICATOR_DEFINITION_CHANGED);
    m_Smart->RunCycle();
    EXPECT_EQ(m_Smart->PushIndicator(kValue, 3, 0, kNoParameter, kNoParameter), ORX_ERROR_INTERNAL);

    // A changed arm row is selected again, keeping its state.
    m_Smart->DB().Execute("UPDATE SM_Arm SET SerialNumber='TV9'", {});
    m_Smart->Events().Set(LOCALDB_ARM_CHANGED);
    m_Smart->RunCycle();
    EXPECT_EQ(m_Smart->GetSelectedArm().SerialNumber, "TV9");
    EXPECT_EQ(Count("SM_ArmComponent"), 2);
}

}  // namespace
