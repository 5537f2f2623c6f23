// Request execution over the request table: unknown ids, requests that need a
// connected mover, the queue of the main loop, the answers of the handlers, the
// sound event mask and the arm's Wi-Fi module request.
#include <chrono>
#include <cstring>
#include <regex>
#include <span>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/messages/wire_records.h"
#include "platform/text.h"
#include "service/main_thread/client_result.h"
#include "service/main_thread/request_table.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/service/main_thread_fixture.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using namespace testsupport;

class RequestExecutionTest : public MainThreadFixture {
protected:
    GlobalLogCapture log;
};

// Every entry in its order: id, needs a connected mover, runs at once, answered.
TEST(RequestTableTest, KeepsItsOrderAndFlags)
{
    struct Row {
        int32_t id;
        int needsConnection, executeNow, sendResult;
    };
    const Row expected[] = {
        {2000, 0, 1, 1}, {2001, 0, 1, 0}, {0, 0, 1, 1},    {2005, 0, 1, 1}, {5004, 0, 1, 1}, {5003, 0, 1, 1},
        {2007, 0, 1, 1}, {2009, 0, 1, 1}, {2006, 0, 0, 1}, {2002, 1, 1, 1}, {5002, 1, 1, 1}, {5001, 1, 0, 1},
        {2003, 1, 1, 1}, {2004, 1, 1, 1}, {2010, 1, 0, 1}, {3000, 1, 1, 1}, {3001, 1, 1, 1}, {3002, 1, 1, 1},
        {2008, 1, 1, 1}, {2011, 1, 1, 1}, {2020, 1, 1, 1}, {2021, 1, 1, 1}, {2022, 1, 1, 1}, {2023, 1, 1, 1},
        {2024, 1, 1, 1}, {2013, 0, 1, 1}, {2014, 0, 1, 1}, {5006, 1, 1, 1}, {2012, 1, 1, 1}, {5007, 1, 1, 1},
        {5008, 1, 0, 1}, {2030, 1, 1, 1}, {2031, 1, 1, 1}, {2018, 1, 1, 1}, {2040, 1, 1, 1}, {5031, 1, 1, 1},
        {2016, 0, 1, 1}, {2015, 0, 1, 1}, {5014, 1, 0, 1}, {5015, 1, 1, 1}, {5013, 1, 1, 1}, {2017, 1, 1, 1},
        {5020, 1, 1, 1}, {5040, 1, 1, 1},
    };
    const auto table = RequestTable();
    ASSERT_EQ(table.size(), std::size(expected));
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(table[i].lRequestId, expected[i].id);
        EXPECT_EQ(table[i].bNeedsConnection, expected[i].needsConnection);
        EXPECT_EQ(table[i].bExecuteNow, expected[i].executeNow);
        EXPECT_EQ(table[i].bSendResult, expected[i].sendResult);
        EXPECT_EQ(table[i].btReserved, 0);
        EXPECT_EQ(FindRequestDescriptor(expected[i].id), &table[i]);
    }
    EXPECT_EQ(FindRequestDescriptor(1234), nullptr);
}

TEST(ResultFoldingTest, FoldsResultCodesIntoClientResults)
{
    const std::pair<ResultCode, int32_t> cases[] = {
        {0, 0},           {0x25145E01, 5},  {0x25145E1E, 5},  {0x25145E02, 9},  {0x25145E04, 8},
        {0x25145E06, 17}, {0x25145E07, 18}, {0x25145E14, 10}, {0x25145E28, 11}, {0x25145E2C, 12},
        {0x25145E2F, 7},  {0x25145E3B, 14}, {0x25145E3C, 15}, {0x25145E00, 1},  {0x25145E21, 1},
        {0x25145407, 1},  {5, 1},
    };
    for (const auto& [code, client] : cases)
        EXPECT_EQ(MapResultToClientCode(code), client) << std::hex << code;
}

TEST_F(RequestExecutionTest, UnknownIdsAndMissingMoversAreAnsweredWithoutAHandler)
{
    Start();
    Execute(Request(1234));
    Execute(Request(2002, std::vector<uint8_t>(84)));
    ASSERT_EQ(Results(1234).size(), 1u);
    EXPECT_EQ(Results(1234)[0].lResult, 1);
    EXPECT_EQ(Results(1234)[0].lClientId, 7);
    ASSERT_EQ(Results(2002).size(), 1u);
    EXPECT_EQ(Results(2002)[0].lResult, 8);
    EXPECT_TRUE(Locked(&sSimulatedMoverState::sounds).empty());
    EXPECT_THAT(log.Text(), HasSubstr("Request 1234 not supported"));
    EXPECT_THAT(log.Text(), HasSubstr("Machine must be connected to execute this request"));

    // Unregistration is never answered.
    Execute(Request(2001));
    EXPECT_TRUE(Results(2001).empty());
}

// A client that keeps sending refused requests does not flood the log: the first
// refusal of a kind is logged as it comes, the repeats of the second after it as one
// count, and every refusal is accounted for.
TEST_F(RequestExecutionTest, RepeatedRefusalsOfAClientAreCountedOnceASecond)
{
    Start();
    for (int i = 0; i < 2000; ++i) {
        Execute(Request(1234 + i % 2));  // unknown ids refuse alike, whichever the id
        clock.Advance(std::chrono::milliseconds(5));
    }
    clock.Advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(Cycles(1));  // the main loop writes the count that is due

    const std::regex count(R"( \(repeated (\d+) times\)$)");
    std::size_t lines = 0;
    unsigned long refused = 0;
    for (const std::string& line : log.Lines()) {
        if (line.find(" not supported") == std::string::npos) continue;
        ++lines;
        std::smatch match;
        refused += std::regex_search(line, match, count) ? std::stoul(match[1]) : 1;
    }
    EXPECT_EQ(lines, 20u);
    EXPECT_EQ(refused, 2000u);
    EXPECT_THAT(log.Lines(), testing::Contains(testing::MatchesRegex(
                                 R"(Error\|cMainThread::Execute\([0-9]+\) - Request 1234 not supported)")));
    EXPECT_EQ(Results(1234).size() + Results(1235).size(), 2000u) << "each is still answered";

    // Another client, or another kind of refusal, is logged apart at once.
    auto other = Request(1234);
    other->lClientId = 8;
    Execute(std::move(other));
    Execute(Request(2002, std::vector<uint8_t>(84)));
    const auto last = log.Lines();
    ASSERT_GE(last.size(), 2u);
    EXPECT_THAT(last[last.size() - 2], testing::HasSubstr("Request 1234 not supported"));
    EXPECT_THAT(last.back(), testing::HasSubstr("Machine must be connected to execute this request"));
}

TEST_F(RequestExecutionTest, QueuedRequestsRunInTheNextCyclesOldestFirst)
{
    Start();
    Connect();
    api.Clear();
    Execute(Request(2010));
    Execute(Request(2010, {}, {}, false));
    EXPECT_TRUE(Results(2010).empty()) << "queued, not run at once";

    ASSERT_TRUE(Cycles(1));
    auto results = Results(2010);
    ASSERT_EQ(results.size(), 1u);
    // The cycle's messages went out before the request.
    EXPECT_EQ(api.Sent().back().lType, 1004);
    EXPECT_EQ(api.SentOfType(1002).size(), 1u);
    EXPECT_EQ(results[0].lResult, 0);
    EXPECT_EQ(results[0].Payload.size(), 2 * sizeof(sProbeInfo));  // wide: 564 bytes a probe

    ASSERT_TRUE(Cycles(1));
    results = Results(2010);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].Payload.size(), 2 * sizeof(sProbeInfoA));  // 444
    EXPECT_EQ(sizeof(sProbeInfo), 564u);
    EXPECT_EQ(sizeof(sProbeInfoA), 444u);
}

TEST_F(RequestExecutionTest, ProfilesForANarrowClientFailAnsiNotSupported)
{
    Start();
    Connect();
    Execute(Request(5014, {}, {}, false));
    Execute(Request(5014));
    ASSERT_TRUE(Cycles(2));
    const auto results = Results(5014);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].lResult, 1);
    EXPECT_THAT(log.Text(), HasSubstr("ansi not supported"));
    EXPECT_EQ(results[1].lResult, 0);
    ASSERT_EQ(results[1].Payload.size(), 332u);
    EXPECT_EQ(platform::ReadUtf16Field(std::as_bytes(std::span(results[1].Payload)).first(80)), "Standard");
}

// The mover's profile records reach the client whole: the name, the flag at byte
// 82 and the creation, update and calculation dates at 84, 100 and 116.
TEST_F(RequestExecutionTest, ProfilesGoToTheClientAsTheMoverGaveThem)
{
    sCalibrationProfileW second = SimulatedProfile("Warm");
    second.stCalculation.wYear = 2025;
    {
        std::lock_guard lock(Mover().mutex);
        Mover().profiles = {SimulatedProfile("Standard"), second};
    }
    Start();
    Connect();
    Execute(Request(5014));
    ASSERT_TRUE(Cycles(1));
    const auto results = Results(5014);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].Payload.size(), 2 * 332u);
    const uint8_t* record = results[0].Payload.data() + 332;
    EXPECT_EQ(platform::ReadUtf16Field(std::as_bytes(std::span(record, 80))), "Warm");
    EXPECT_EQ(record[82], 1);
    const auto word = [&](std::size_t offset) { return record[offset] | record[offset + 1] << 8; };
    EXPECT_EQ(word(84), 2024);   // creation year
    EXPECT_EQ(word(90), 5);      // creation day
    EXPECT_EQ(word(100), 2024);  // update year
    EXPECT_EQ(word(106), 6);     // update day
    EXPECT_EQ(word(116), 2025);  // calculation year
    EXPECT_EQ(word(130), 500);   // calculation milliseconds
    EXPECT_EQ(std::memcmp(record, &second, sizeof second), 0);
}

TEST_F(RequestExecutionTest, ArmAndProbeMessagesComeBeforeTheirResult)
{
    Start();
    // No mover yet: built from a reset record, with the configured mover type.
    settings.m_Arm.eType = MOVER_ORX_TCP;
    Execute(Request(2013));
    Execute(Request(2014));
    const auto sent = api.Sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].lType, 1000);
    EXPECT_EQ(sent[0].lCompanionType, 5010);
    sArmInfo arm{};
    std::memcpy(&arm, sent[0].Payload.data(), sizeof arm);
    EXPECT_EQ(arm.nMoverType, MOVER_ORX_TCP);
    EXPECT_EQ(sent[1].lType, 1004);
    EXPECT_EQ(sent[1].lRequestId, 2013);
    EXPECT_EQ(sent[1].lResult, 0);
    EXPECT_EQ(sent[2].lType, 1001);
    EXPECT_EQ(sent[3].lRequestId, 2014);
}

TEST_F(RequestExecutionTest, HandlersAnswerAsTheirTableSays)
{
    Start();
    Connect();
    std::vector<uint8_t> sound(84);
    sound[0] = 17;  // stored sound 17
    sound[4] = 1;
    struct sCase {
        int32_t id;
        std::vector<uint8_t> payload;
        std::vector<int32_t> params;
        int32_t result;
    } cases[] = {
        {2002, sound, {}, 0},
        {2002, std::vector<uint8_t>(83), {}, 1},
        {2002, std::vector<uint8_t>(85), {}, 1},
        {2011, std::vector<uint8_t>(72, 1), {}, 0},
        {2012, {}, {}, 9},        // not offered by the simulated arm
        {2017, {}, {0x8, 0}, 0},  // clears a bit of the sound event mask
        {2030, {}, {}, 0},
        {2040, {}, {}, 9},
        {3001, std::vector<uint8_t>(316), {}, 9},
        {5007, std::vector<uint8_t>(2091), {}, 1},
        {5020, std::vector<uint8_t>(120), {}, 10},  // no monitoring
        {5031, std::vector<uint8_t>(323), {}, 1},
    };
    for (const sCase& c : cases) {
        api.Clear();
        Execute(Request(c.id, c.payload, c.params));
        const auto results = Results(c.id);
        ASSERT_EQ(results.size(), 1u) << c.id;
        EXPECT_EQ(results[0].lResult, c.result) << c.id << " with " << c.payload.size() << " bytes";
    }
    EXPECT_THAT(Locked(&sSimulatedMoverState::sounds), ElementsAre(17u));
    // Off at the connection (no automatic start), then on by request.
    EXPECT_THAT(Locked(&sSimulatedMoverState::headLight), ElementsAre(false, true));
    EXPECT_EQ(Locked(&sSimulatedMoverState::qwForcedProbeId), 0x0101010101010101u);
    EXPECT_EQ(thread->GetSoundEventMask(), 0xFFFFF807u & ~0x8u);
    EXPECT_THAT(log.Text(), HasSubstr("Invalid data size 83 instead 84"));

    // Request 2011 answers 11 for a tracker.
    settings.m_Arm.eType = MOVER_TRACKER_MX;
    Execute(Request(2011, std::vector<uint8_t>(72)));
    EXPECT_EQ(Results(2011).back().lResult, 11);

    // The requests of the current arm only answer 9 (not supported) for any other
    // mover, whatever their payload.
    for (const int32_t id : {2012, 2040, 3001, 3002, 5013}) {
        Execute(Request(id));
        ASSERT_FALSE(Results(id).empty()) << id;
        EXPECT_EQ(Results(id).back().lResult, 9) << id;
    }
}

TEST_F(RequestExecutionTest, ClientEventsSetTheSoundEventMask)
{
    Start();
    using Halvik::KeltService::APIServer::sClientEvent;
    api.clientTypes = {1};
    thread->OnEvent(sClientEvent{1, 1, 1, 0});
    EXPECT_EQ(thread->GetSoundEventMask(), 0xFFFFF807u);
    api.clientTypes = {1, 3};
    thread->OnEvent(sClientEvent{2, 1, 3, 0});
    EXPECT_EQ(thread->GetSoundEventMask(), 0xFFFFFFFFu);
    api.clientTypes = {3};
    thread->OnEvent(sClientEvent{1, 2, 1, 0});
    EXPECT_EQ(thread->GetSoundEventMask(), 0xFFFFFFFFu);
    api.clientTypes = {};
    thread->OnEvent(sClientEvent{2, 2, 3, 0});
    EXPECT_EQ(thread->GetSoundEventMask(), 0xFFFFF807u);
}

TEST_F(RequestExecutionTest, LeapfrogSelectionIsAnnouncedToEveryClient)
{
    Start();
    Connect();
    std::vector<uint8_t> record(2092);
    record[0] = 3;  // set the active leapfrog reference, id 0
    Execute(Request(5007, record));
    record[0] = 6;
    Execute(Request(5007, record));
    const auto results = Results(5007);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].lResult, 9);  // the arm offers no reference operations yet
    EXPECT_EQ(results[1].lResult, 1);
    ASSERT_EQ(api.references.size(), 1u);
    EXPECT_EQ(api.references[0].bLocked, 0);
    EXPECT_EQ(api.references[0].nReferenceKind, 257);

    // A mover that is not a current arm answers 9 and announces nothing.
    settings.m_Arm.eType = MOVER_TRACKER_MX;
    record[0] = 3;
    Execute(Request(5007, record));
    EXPECT_EQ(Results(5007).back().lResult, 9);
    EXPECT_EQ(api.references.size(), 1u);
}

TEST_F(RequestExecutionTest, WiFiModuleSettingsAreReadAndWrittenThroughDirectCommands)
{
    Start();
    Connect();
    std::vector<uint8_t> record(324);
    Execute(Request(5031, record));
    auto results = Results(5031);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].lResult, 0);
    ASSERT_EQ(results[0].Payload.size(), 324u);
    const auto answer = std::as_bytes(std::span(results[0].Payload));
    EXPECT_EQ(platform::ReadUtf16Field(answer.subspan(2, 66)), "KeltArm");
    EXPECT_EQ(results[0].Payload[1], 11);
    EXPECT_EQ(platform::ReadUtf16Field(answer.subspan(68, 128)), "secret");
    EXPECT_EQ(platform::ReadUtf16Field(answer.subspan(196, 128)), "SOM-1");
    EXPECT_THAT(log.Text(), testing::Not(HasSubstr("secret")));

    // A module that does not answer the third command: 1 and no record.
    {
        std::lock_guard lock(Mover().mutex);
        Mover().wifiAnswers.erase('g');
        Mover().wifiAnswers['f'] = "x1";
        Mover().directCommands.clear();
    }
    Execute(Request(5031, record));
    results = Results(5031);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].lResult, 1);
    EXPECT_TRUE(results[1].Payload.empty());

    // A write with an empty network name sends 'X' 2 and one zero byte.
    {
        std::lock_guard lock(Mover().mutex);
        Mover().directCommands.clear();
    }
    record[0] = 1;
    record[1] = 6;
    Execute(Request(5031, record));
    EXPECT_EQ(Results(5031).back().lResult, 0);
    EXPECT_THAT(Locked(&sSimulatedMoverState::directCommands),
                ElementsAre(std::vector<uint8_t>{'X', 2, 0}, std::vector<uint8_t>{'X', 3, 6},
                            std::vector<uint8_t>{'X', 4, 0}));
}

}  // namespace
