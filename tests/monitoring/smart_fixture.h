/*
 * Gives the monitoring tests a cSMARTThread that they drive by hand. Settings, clock and
 * environment are members handed to the engine, so a test can change them and see the effect at a
 * later call. Open creates the engine, Connect selects what pushing needs, Define and AddThreshold
 * write rows and make the engine reload them, and Push queues and evaluates a sample. Rows, Text
 * and Count then read the database back. Open or an own engine in m_Smart has to come first, as
 * these helpers use the pointer without a check.
 */
#pragma once
// Self-monitoring driven synchronously: a real encrypted database in the test's
// own Smd folder, the fake clock, a computer of the test's making, and the loop
// run by the test (no thread).

#include <gmock/gmock.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitoring/engine/smart_thread.h"
#include "tests/monitoring/monitoring_fixture.h"

namespace testsupport {

// Answers from its public fields, which a test may change between two calls. An error code is
// returned along with the data, not instead of it.
class FakeEnvironment : public IMonitoringEnvironment {
public:
    uint32_t GetAdapterDescriptions(std::vector<std::string>& descriptions) override
    {
        descriptions = adapters;
        return adapterError;
    }
    ResultCode ReadSystemProperties(cVariableList& operatingSystem, cVariableList& computer,
                                    cVariableList& videoController) override
    {
        // Names missing from the map are not set at all, which is how a test makes a property show
        // up as "?" in the stored text.
        for (const auto& [name, value] : os) operatingSystem.SetString(name, value);
        for (const auto& [name, value] : machine) computer.SetString(name, value);
        for (const auto& [name, value] : video) videoController.SetString(name, value);
        return readResult;
    }

    std::vector<std::string> adapters{"eth0 (e1000e)"};
    uint32_t adapterError = 0;
    std::map<std::string, std::string> os{{"Version", "6.1.0"}};
    std::map<std::string, std::string> machine{{"NumberOfLogicalProcessors", "4"}};
    std::map<std::string, std::string> video;
    ResultCode readResult = 0;
};

// A threshold row as the tool box stores it (Status 2 = active).
struct sThresholdSpec {
    int32_t IndicatorID = 0;
    // 1 is a range that raises beyond its limits, 2 a variation, and 3 a band that raises between
    // its limits.
    int32_t AlertGenerationType = 1;
    // 1 means that the limit is not set, 2 and 3 are the "below" kinds (< and <=), 4 and 5 the
    // "above" kinds.
    int32_t Type1 = 1;
    double Limit1 = 0;
    // After an alert the limit stays quiet until a value passes this one. With type 2, limit 10
    // and rearm 12, the values 9, 11, 9 count once, but 9, 13, 9 count twice. Left empty it is
    // stored as NULL, and each value past the limit counts.
    std::optional<double> Rearm1;
    int32_t Type2 = 1;
    double Limit2 = 0;
    std::optional<double> Rearm2;
    double Variation = 0;
    // 1 compares with the previous value, 4 with an older sample looked up in the database.
    int32_t VariationRangeType = 1;
    int32_t VariationRange = 0;
    // 1 keeps the rule from being evaluated.
    int32_t Action = 2;
    int32_t Gravity = 3;
    // In seconds. Once the last alert is no longer active, a new one is raised only when that
    // alert is older than this.
    int32_t TimeSinceNewAlert = 3600;
    // Empty makes the rule apply to any board; a number ties it to that board.
    std::optional<int32_t> Parameter1;
    int32_t Status = 2;
};

// Rules of each kind; other fields keep their defaults.
inline sThresholdSpec Rule(int32_t generation, int32_t type1, double limit1,
                           std::optional<double> rearm1 = {}, int32_t type2 = 1, double limit2 = 0,
                           std::optional<double> rearm2 = {})
{
    sThresholdSpec spec;
    spec.AlertGenerationType = generation;
    spec.Type1 = type1;
    spec.Limit1 = limit1;
    spec.Rearm1 = rearm1;
    spec.Type2 = type2;
    spec.Limit2 = limit2;
    spec.Rearm2 = rearm2;
    return spec;
}
// The limit types stay at 1, so only the change counts: with a variation of 5, a counter going
// from 4.5 to 9.5 raises an alert.
inline sThresholdSpec VariationRule(double variation, int32_t rangeType = 1, int32_t range = 0)
{
    sThresholdSpec spec;
    spec.AlertGenerationType = 2;
    spec.Variation = variation;
    spec.VariationRangeType = rangeType;
    spec.VariationRange = range;
    return spec;
}
// Changes its own copy, so the same rule can be given to several indicators.
inline sThresholdSpec For(sThresholdSpec spec, int32_t indicatorID)
{
    spec.IndicatorID = indicatorID;
    return spec;
}

class SmartTest : public testing::Test {
protected:
    SmartTest()
    {
        m_Settings.m_Directories.sSmdFiles = m_Folder.Path().string();
        // Init fails without an installation GUID, so this has to be set before MakeSmart runs.
        m_Settings.m_General.sKeltInstallationGUID = "G";
        // The periodic export and purge stay off unless a test switches them on.
        m_Settings.m_SMART.dwExportationPeriod = 0;
        m_Settings.m_SMART.dwPurgePeriod = 0;
    }
    ~SmartTest() override
    {
        // The pointer is null in a test that opens no engine. A test may also have closed the
        // engine itself, as Close can be repeated.
        if (m_Smart) m_Smart->Close();
    }

    // A new engine on the test's database, initialised, without its thread.
    std::unique_ptr<cSMARTThread> MakeSmart()
    {
        // The last flag is false, so no loop thread starts and the test calls RunCycle or
        // ComputeSampleStack itself.
        auto smart = std::make_unique<cSMARTThread>(
            sSMARTThreadContext{m_Clock, m_Settings, m_Environment, "1.2.3.4", true, false});
        smart->SetLoggingLevel(40);
        // An ASSERT would not compile in a function that returns a value, so after a failed Init
        // the test goes on with the engine returned here.
        EXPECT_EQ(smart->Init(nullptr), 0u);
        return smart;
    }
    void Open() { m_Smart = MakeSmart(); }

    static sSMARTArm Arm(uint64_t asid = 0x0102030405060708ull)
    {
        sSMARTArm arm;
        arm.ASID = asid;
        arm.AAxisID = 11;
        arm.BAxisID = 12;
        arm.ArmType = 7;
        arm.ArmSubType = 2;
        arm.SerialNumber = "TV1234";
        return arm;
    }
    static sSMARTComponentSet Components(float firmware = 17.001f)
    {
        sSMARTComponentSet set;
        // Has to match the number of slots filled below.
        set.Count = 2;
        set.Components[0] = sSMARTArmComponent{0, 0, 1, 0, 0, 10, firmware, 3};
        set.Components[1] = sSMARTArmComponent{4, 1, 2, 5, 0x5A01, 1, 2.5f, 1};
        return set;
    }
    // Arm, environment and session, as the arm mover does at connection.
    void Connect()
    {
        // PushIndicator is refused until all three selections are made. A failing ASSERT leaves
        // only this helper, not the test that called it.
        ASSERT_EQ(m_Smart->SelectArm(Arm(), Components()), 0u);
        ASSERT_EQ(m_Smart->SelectEnvironment(), 0u);
        ASSERT_EQ(m_Smart->StartSession(), 0u);
    }

    // An indicator definition (then reloaded).
    void Define(uint32_t id, int32_t period, int32_t type = 1, bool parameter1 = false, bool enabled = true)
    {
        // A 1 in ParameterID1 makes Parameter1 required when the indicator is pushed.
        m_Smart->DB().Execute(
            "INSERT INTO SM_IndicatorDefinition (IndicatorID, ShortName, LocalDBSamplingPeriod, Enabled, "
            "Type, "
            "ParameterID1) VALUES (" +
                std::to_string(id) + ", 'I" + std::to_string(id) + "', " + std::to_string(period) + ", " +
                (enabled ? "1" : "0") + ", " + std::to_string(type) + ", " + (parameter1 ? "1" : "NULL") +
                ")",
            {});
        // Pushes are checked against the definitions in memory, so without this the new indicator
        // would be refused as not found.
        m_Smart->GetIndicatorDefinitions();
    }
    // A threshold row (then reloaded); its ThresholdID.
    int32_t AddThreshold(const sThresholdSpec& t)
    {
        // std::to_string keeps six decimals: 0.0001 becomes 0.000100, but 0.0000001 would be
        // stored as zero.
        const auto real = [](const std::optional<double>& v) { return v ? std::to_string(*v) : "NULL"; };
        const auto id = static_cast<int32_t>(m_Smart->DB().Insert(
            "INSERT INTO SM_Threshold (IndicatorID, Parameter1, AlertGenerationType, RangeComparisonType1, "
            "RangeThresholdValue1, RangeRearmValue1, RangeComparisonType2, RangeThresholdValue2, "
            "RangeRearmValue2, "
            "VariationValue, VariationTimeRangeType, VariationTimeRange, Action, Gravity, TimeSinceNewAlert, "
            "Status) VALUES (" +
                std::to_string(t.IndicatorID) + ", " +
                (t.Parameter1 ? std::to_string(*t.Parameter1) : "NULL") + ", " +
                std::to_string(t.AlertGenerationType) + ", " + std::to_string(t.Type1) + ", " +
                std::to_string(t.Limit1) + ", " + real(t.Rearm1) + ", " + std::to_string(t.Type2) + ", " +
                std::to_string(t.Limit2) + ", " + real(t.Rearm2) + ", " + std::to_string(t.Variation) + ", " +
                std::to_string(t.VariationRangeType) + ", " + std::to_string(t.VariationRange) + ", " +
                std::to_string(t.Action) + ", " + std::to_string(t.Gravity) + ", " +
                std::to_string(t.TimeSinceNewAlert) + ", " + std::to_string(t.Status) + ")",
            {}));
        // Loading also checks the rows and leaves out those that cannot be evaluated. The ID is
        // returned even for such a row, and its message is logged again at each later reload.
        m_Smart->GetThresholds();
        return id;
    }

    // Queues a sample of now and evaluates every queued sample.
    ResultCode Push(uint32_t id, double value, int32_t kind = kSampleKindReplace, uint16_t p1 = kNoParameter,
                    uint16_t p2 = kNoParameter)
    {
        // Only the result of the push is returned. The evaluation runs even after a refusal and
        // also takes samples that were queued earlier.
        const ResultCode pushed = m_Smart->PushIndicator(id, value, static_cast<uint32_t>(kind), p1, p2);
        m_Smart->ComputeSampleStack(true);
        return pushed;
    }
    void Advance(std::chrono::milliseconds by) { m_Clock.Advance(by); }

    // The rows of a query, each as the texts of its columns ("NULL" for NULL).
    std::vector<std::vector<std::string>> Rows(const std::string& sql)
    {
        std::vector<std::vector<std::string>> rows;
        m_Smart->DB().Read(sql, {}, [&](const CppSQLite3Query& row) {
            std::vector<std::string>& columns = rows.emplace_back();
            for (int i = 0; i < row.ColumnCount(); ++i) columns.push_back(row.ReadText(i, "NULL"));
        });
        return rows;
    }
    std::string Text(const std::string& sql)
    {
        const auto rows = Rows(sql);
        // "no row" keeps an empty result apart from a column that is NULL, which reads "NULL".
        return rows.empty() ? "no row" : rows.front().front();
    }
    int Count(const std::string& tableAndCondition)
    {
        // The argument is pasted after FROM, so it may carry a condition, as in "SM_Alert WHERE
        // Active=1".
        return std::stoi(Text("SELECT COUNT(*) FROM " + tableAndCondition));
    }
    // The clock counts milliseconds while sample rows hold whole seconds, so the remainder is cut
    // off.
    uint32_t UnixNow() { return static_cast<uint32_t>(m_Clock.Now() / 1000); }

    // Members are destroyed from last to first, so the engine goes before the environment,
    // settings and clock it was given and before the folder of its database. Keep m_Smart last.
    TempFolder m_Folder{"kelt-smart"};
    platform::FakeClock m_Clock{MonitoringTestStart()};
    CKeltSettings m_Settings;
    FakeEnvironment m_Environment;
    std::unique_ptr<cSMARTThread> m_Smart;
};

}  // namespace testsupport
