// The fault table over loopback TCP: the simulated arm spoils one request's answer
// in each way the link must survive, and the link ends as the rules say, then goes
// on working.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arm/arm_result_codes.h"
#include "arm/motherboard/motherboard.h"
#include "tests/arm/support/arm_fixtures.h"

namespace {

using armtest::cLoopbackArm;
using simarm::eSimFault;

// One row of the table: the spoilt answer, then what a single GetStatus() call must give back.
// Rows that recover expect ok with code 0, and rows that give up expect the code of the failure.
struct sFaultCase {
    const char* name;
    simarm::sSimFault fault;
    bool ok;
    uint32_t code;
    // Retries count too: 1 means the link did not ask again, 2 that one retry was enough, 3 that
    // every attempt was used up.
    std::size_t requests;  // 's' frames the arm received
};

class FaultTableTest : public testing::TestWithParam<sFaultCase> {};

TEST_P(FaultTableTest, StatusRequestUnderFault)
{
    const sFaultCase& c = GetParam();
    cLoopbackArm fixture;
    ASSERT_TRUE(fixture.OpenWired());
    COrxMotherboard& board = fixture.Board();
    // Opening the link exchanges frames of its own, so the record is emptied here to count only
    // the requests made under the fault.
    fixture.server.ClearFrames();
    fixture.arm.AddFault(c.fault);

    // Called once, so any further 's' frame comes from the link's own retry.
    EXPECT_EQ(board.GetStatus(), c.ok);
    EXPECT_EQ(board.GetLastErrorCode(), c.code);
    // A retry sent while the simulator still sleeps before a late answer is recorded
    // only once the simulator reads it: wait (bounded) for the frames to arrive.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The loop only waits for the lower bound. The exact comparison after it also fails on a
    // surplus frame, and the deadline turns a missing frame into a failure instead of a hang.
    while (fixture.RequestsOf('s').size() < c.requests && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // Has to stand before the GetStatus() call below, which adds another 's' frame to the record.
    EXPECT_EQ(fixture.RequestsOf('s').size(), c.requests);

    // The link is in step again: further requests get their own answers.
    EXPECT_TRUE(board.GetConfiguration());
    EXPECT_TRUE(board.GetStatus());
    EXPECT_TRUE(board.IsConnected());
    EXPECT_EQ(board.GetBoardCount(), 12u);
}

// Builds a fault for the 's' request. The argument order differs from the struct: count comes
// second here but last there, so Fault(ReturnCode, 3, 1) becomes {ReturnCode, 's', 1, 0, 0, 3},
// three answers in a row with return code 1.
simarm::sSimFault Fault(eSimFault kind, uint32_t count = 1, uint8_t returnCode = 0, uint32_t delayMs = 0)
{
    return {kind, 's', returnCode, delayMs, 0, count};
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique
// within a suite, so the row names must keep to that.
std::string FaultCaseName(const testing::TestParamInfo<sFaultCase>& param)
{
    return param.param.name;
}

// Codes 1, 6 and 25 are worth a retry: spoilt once, the second request succeeds. Codes 1 and 6
// spoilt three times use up all attempts and end in kCheckArmReturnCode. The other codes are
// final, so one request is sent and the code is translated into its own error.
INSTANTIATE_TEST_SUITE_P(
    ReturnCodes, FaultTableTest,
    testing::Values(
        sFaultCase{"code2", Fault(eSimFault::ReturnCode, 1, 2), false, armcode::kUnknownRequest, 1},
        sFaultCase{"code3", Fault(eSimFault::ReturnCode, 1, 3), false, armcode::kNotSupportedByArm, 1},
        sFaultCase{"code4", Fault(eSimFault::ReturnCode, 1, 4), false, armcode::kBadArgument, 1},
        sFaultCase{"code5", Fault(eSimFault::ReturnCode, 1, 5), false, armcode::kBadArgumentSize, 1},
        sFaultCase{"code19", Fault(eSimFault::ReturnCode, 1, 19), false, armcode::kTooManyElements, 1},
        sFaultCase{"code22", Fault(eSimFault::ReturnCode, 1, 22), false, armcode::kSecurityIdCorrupted, 1},
        sFaultCase{"code23", Fault(eSimFault::ReturnCode, 1, 23), false,
                   armcode::kSecurityIdComponentNotFound, 1},
        sFaultCase{"code24", Fault(eSimFault::ReturnCode, 1, 24), false, armcode::kSecurityIdCorrupted, 1},
        sFaultCase{"code25once", Fault(eSimFault::ReturnCode, 1, 25), true, 0, 2},
        sFaultCase{"code1once", Fault(eSimFault::ReturnCode, 1, 1), true, 0, 2},
        sFaultCase{"code1always", Fault(eSimFault::ReturnCode, 3, 1), false, armcode::kCheckArmReturnCode, 3},
        sFaultCase{"boardErrorOnce", Fault(eSimFault::ReturnCode, 1, 6), true, 0, 2},
        sFaultCase{"boardErrorAlways", Fault(eSimFault::ReturnCode, 3, 6), false,
                   armcode::kCheckArmReturnCode, 3}),
    FaultCaseName);

// Answers that are broken or missing are asked for again. A delay of 100 is still waited out with
// one request, while 900 causes a second one; the late first answer must then not be taken for the
// answer to a later request.
INSTANTIATE_TEST_SUITE_P(
    BrokenAnswers, FaultTableTest,
    testing::Values(sFaultCase{"wrongLetterOnce", Fault(eSimFault::WrongLetter), true, 0, 2},
                    sFaultCase{"wrongLetterAlways", Fault(eSimFault::WrongLetter, 3), false,
                               armcode::kBadAnswer, 3},
                    sFaultCase{"length0", Fault(eSimFault::Length0), true, 0, 2},
                    sFaultCase{"length1", Fault(eSimFault::Length1), true, 0, 2},
                    sFaultCase{"length4097", Fault(eSimFault::Length4097), true, 0, 2},
                    sFaultCase{"truncated", Fault(eSimFault::TruncatedFrame), true, 0, 2},
                    sFaultCase{"noAnswer", Fault(eSimFault::NoAnswer), true, 0, 2},
                    sFaultCase{"slowAnswer", Fault(eSimFault::LateAnswer, 1, 0, 100), true, 0, 1},
                    sFaultCase{"lateAnswer", Fault(eSimFault::LateAnswer, 1, 0, 900), true, 0, 2},
                    sFaultCase{"resetConnection", Fault(eSimFault::ResetConnection), true, 0, 2},
                    sFaultCase{"lengths4097Always", Fault(eSimFault::Length4097, 3), false,
                               armcode::kBadMessageLength, 3}),
    FaultCaseName);

TEST(FaultTest, ResetConnectionIsRepairedByReconnecting)
{
    cLoopbackArm fixture;
    ASSERT_TRUE(fixture.OpenWired());
    const uint16_t port = fixture.server.Port(simarm::eSimRole::Wired);
    // Taken after opening, so the difference below holds only the connections made by the repair.
    const uint32_t before = fixture.server.Connections(port);
    fixture.arm.AddFault({eSimFault::ResetConnection, 'c'});
    EXPECT_TRUE(fixture.Board().GetConfiguration());
    // The reachability probe and the new connection.
    EXPECT_EQ(fixture.server.Connections(port), before + 2);
    EXPECT_TRUE(fixture.Board().IsConnected());
}

TEST(FaultTest, DroppedLinkIsRepairedOnTheNextRequest)
{
    cLoopbackArm fixture;
    ASSERT_TRUE(fixture.OpenWired());
    // The link is cut between two requests, not during one. GetStatus() has to notice and
    // reconnect by itself, as the test never reopens the board.
    fixture.server.DropConnections();
    EXPECT_TRUE(fixture.Board().GetStatus());
    EXPECT_TRUE(fixture.Board().IsConnected());
}

TEST(FaultTest, CorruptedDirectAnswerIsNotRetried)
{
    cLoopbackArm fixture;
    ASSERT_TRUE(fixture.OpenWired());
    fixture.server.ClearFrames();
    fixture.arm.AddFault({eSimFault::BadCrc, 'd'});
    uint32_t value = 0;
    EXPECT_FALSE(fixture.Board().GetRegisterValue(0, 20, value));
    // One frame shows that the failed 'd' request was not repeated. The check precedes the second
    // read, which sends its own frame and succeeds because the fault was used up.
    EXPECT_EQ(fixture.RequestsOf('d').size(), 1u);
    EXPECT_TRUE(fixture.Board().GetRegisterValue(0, 20, value));
    EXPECT_EQ(value, 0xA5000001u);
}

TEST(FaultTest, CorruptedMemoryDatagramIsCaughtByTheBlockCrc)
{
    cLoopbackArm fixture;
    ASSERT_TRUE(fixture.OpenWired());
    // A datagram of the block's data arrives with a spoilt byte.
    fixture.arm.AddFault({eSimFault::BadCrc, 'X', 0, 0, 2});
    std::vector<uint8_t> data;
    EXPECT_FALSE(fixture.Board().ReadMemoryBlock(MEMORY_BLOCK_BACKUP_SPECS, data));
    EXPECT_EQ(fixture.Board().GetLastErrorCode(), armcode::kBadCrc);
    // A failed read hands out no bytes, not even those of the datagrams that arrived intact.
    EXPECT_TRUE(data.empty());
    ASSERT_TRUE(fixture.Board().ReadMemoryBlock(MEMORY_BLOCK_BACKUP_SPECS, data));
    EXPECT_EQ(data, simarm::FixedTestBlock(MEMORY_BLOCK_BACKUP_SPECS));
}

}  // namespace
