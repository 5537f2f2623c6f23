// The current arm with self-monitoring itself: a real encrypted database in the
// test's own folder, driven without its thread on the arm's fake clock, and the
// simulated arm on loopback.
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>

#include "monitoring/engine/smart_block.h"
#include "monitoring/engine/smart_thread.h"
#include "tests/arm/mover/orx_fixture.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/monitoring/smart_fixture.h"
#include "tests/support/temp_folder.h"

namespace orxtest {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

class OrxMonitoringTest : public OrxFixture {
protected:
    OrxMonitoringTest()
    {
        settings.m_General.sKeltInstallationGUID = "G";
        settings.m_SMART.dwExportationPeriod = 0;
        settings.m_SMART.dwPurgePeriod = 0;
    }

    // Self-monitoring on the database of `folder` (another computer's for another folder).
    std::unique_ptr<cSMARTThread> Monitoring(const testsupport::TempFolder& folder)
    {
        settings.m_Directories.sSmdFiles = folder.Path().string();
        auto smart = std::make_unique<cSMARTThread>(
            sSMARTThreadContext{link.clock, settings, computer, "1.2.3.4", true, false});
        EXPECT_EQ(smart->Init(nullptr), 0u);
        for (uint32_t id : {10100u, 10200u, 10300u, 10400u, 10500u, 10600u, 10900u, 30100u})
            smart->DB().Execute(
                "INSERT OR IGNORE INTO SM_IndicatorDefinition (IndicatorID, LocalDBSamplingPeriod, "
                "Enabled, Type) VALUES (" +
                    std::to_string(id) + ", 0, 1, 1)",
                {});
        smart->GetIndicatorDefinitions();
        return smart;
    }
    // An arm mover reporting to `smart`, which it finds in its context as the
    // service gives it.
    std::unique_ptr<TestOrx> MoverFor(cSMARTThread& smart)
    {
        sOrxOptions options;
        options.motherboard.pClock = &link.clock;
        options.motherboard.pNamedMutexes = &link.mutexes;
        options.motherboard.tcpPorts = link.ports;
        options.motherboard.pKeys = &link.keys;
        options.pFlags = &flags;
        context.pSMART = &smart;
        return std::make_unique<TestOrx>(context, std::move(options));
    }
    static std::string Text(cSMARTThread& smart, const std::string& sql)
    {
        std::string text = "no row";
        smart.DB().Read(sql, {}, [&](const CppSQLite3Query& row) { text = row.ReadText(0, "NULL"); });
        return text;
    }

    testsupport::FakeEnvironment computer;
    testsupport::TempFolder first{"kelt-smd-first"};
    testsupport::TempFolder second{"kelt-smd-second"};
};

TEST_F(OrxMonitoringTest, TheSecondConnectionImportsTheBlockTheFirstOneWrote)
{
    {
        auto smart = Monitoring(first);
        auto orx = MoverFor(*smart);
        testsupport::GlobalLogCapture log;
        ASSERT_EQ(orx->PreparePCMM(settings), 0u);
        // The arm's blocks hold no monitoring data yet.
        EXPECT_THAT(log.Text(), HasSubstr("No valid block to import from"));
        EXPECT_NE(smart->GetSessionID(), 0);
        link.clock.Advance(5s);
        EXPECT_TRUE(orx->CloseDownArm());
        EXPECT_EQ(smart->GetSessionID(), 0);
        // The arm's variable 10 went into the database and into block 5.
        EXPECT_EQ(Text(*smart, "SELECT Value FROM SM_IndicatorSample WHERE IndicatorID=10100"), "1.0");
        EXPECT_EQ(smart->GetDestinationBlock(), 1);
        EXPECT_EQ(smart->GetNbWriteCycles(), 1u);
        const auto block = arm.ValidBlock(MEMORY_BLOCK_SMART_2);
        ASSERT_TRUE(block.has_value());
        std::string reason;
        const auto header = DecodeSMARTBlockHeader(*block, 1, reason);
        ASSERT_TRUE(header.has_value()) << reason;
        EXPECT_EQ(header->dwNbWriteCycles, 1u);
        EXPECT_GE(header->wNbRecords, 3u);
        smart->Close();
    }
    link.clock.Advance(1min);
    // The arm on another computer: a database that never saw it.
    auto smart = Monitoring(second);
    auto orx = MoverFor(*smart);
    testsupport::GlobalLogCapture log;
    ASSERT_EQ(orx->PreparePCMM(settings), 0u);
    EXPECT_THAT(log.Text(),
                HasSubstr("SMART - Arm memory block more recent than LocalDB. Importing from arm..."));
    EXPECT_EQ(smart->GetDestinationBlock(), 1);
    EXPECT_EQ(smart->GetNbWriteCycles(), 1u);
    EXPECT_EQ(Text(*smart, "SELECT Value FROM SM_IndicatorSample WHERE IndicatorID=10200"), "2.0");
    EXPECT_EQ(Text(*smart, "SELECT COUNT(*) FROM SM_IndicatorSample WHERE IndicatorID=10300"), "1");
    // The next write goes to block 4, leaving the imported block 5 as it is.
    link.clock.Advance(5s);
    EXPECT_TRUE(orx->CloseDownArm());
    EXPECT_EQ(smart->GetDestinationBlock(), 0);
    EXPECT_TRUE(arm.ValidBlock(MEMORY_BLOCK_SMART_1).has_value());
    smart->Close();
}

TEST_F(OrxMonitoringTest, ASessionLeftOpenByAKilledServerIsACrashAtTheNextStart)
{
    {
        auto smart = Monitoring(first);
        auto orx = MoverFor(*smart);
        ASSERT_EQ(orx->PreparePCMM(settings), 0u);
        ASSERT_EQ(smart->GetSessionID(), 1);
        // Killed: neither the arm nor self-monitoring is closed down.
    }
    auto smart = Monitoring(first);
    auto orx = MoverFor(*smart);
    testsupport::GlobalLogCapture log;
    ASSERT_EQ(orx->PreparePCMM(settings), 0u);
    EXPECT_THAT(log.Text(), HasSubstr("Error|Session 1 started on "));
    EXPECT_EQ(Text(*smart, "SELECT SessionID FROM SM_Event WHERE EventType=3"), "1");
    EXPECT_EQ(Text(*smart, "SELECT Description FROM SM_Event WHERE EventType=3"),
              "Session abnormally stopped");
    EXPECT_EQ(smart->GetSessionID(), 2);
    EXPECT_TRUE(orx->CloseDownArm());
    smart->Close();
}

}  // namespace
}  // namespace orxtest
