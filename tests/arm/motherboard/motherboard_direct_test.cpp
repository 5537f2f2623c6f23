// Direct commands, the board operations on them, variables, LEDs and probe
// management: exact request bytes and the checks of the answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arm/arm_result_codes.h"
#include "arm/motherboard/motherboard.h"
#include "arm/transport/orx_crc.h"
#include "tests/arm/support/arm_fixtures.h"

namespace {

using armtest::cScriptedLink;
using armtest::MakeFrame;
using Bytes = std::vector<uint8_t>;

// A 'D' answer: return code, board error, spare byte, m, data, CRC-8.
Bytes DirectAnswer(Bytes data, uint8_t boardError = 0, int crcDelta = 0, int lengthDelta = 0)
{
    // The fourth byte, m, counts the data plus the CRC byte: three data bytes give m = 4 and an
    // empty answer gives 1. lengthDelta makes it lie about the bytes that follow; -1 on an empty
    // answer gives m = 0.
    Bytes payload{0, boardError, 0, static_cast<uint8_t>(data.size() + 1 + lengthDelta)};
    payload.insert(payload.end(), data.begin(), data.end());
    // The CRC skips the return code and covers board error, spare byte, m and data. It is computed
    // after lengthDelta was applied, so an answer with a false length still has a matching CRC and
    // fails for its length alone. A crcDelta of 1 spoils just the CRC.
    payload.push_back(static_cast<uint8_t>(ComputeCrc8(std::span(payload).subspan(1)) + crcDelta));
    return MakeFrame('D', 0, payload);
}

Bytes LastWriteOf(cScriptedLink& link, char letter)
{
    // Searches from the newest write backwards, because a board operation may send requests with
    // other letters after the one of interest. The letter is the third byte of a frame, behind the
    // two length bytes.
    const auto& writes = link.Comm().Writes();
    for (auto it = writes.rbegin(); it != writes.rend(); ++it)
        if (it->size() > 2 && (*it)[2] == static_cast<uint8_t>(letter)) return *it;
    // Empty when no such request was recorded. Callers that index the result or pass it to
    // CommandBytes need a matching request to have gone out first.
    return {};
}

// The command bytes of a direct command request (without address, count and CRC).
Bytes CommandBytes(const Bytes& request)
{
    // Skips the four header bytes, the address and the count, and drops the trailing CRC, so the
    // request must be at least seven bytes long. {8, 0, 'd', 0, 0xFA, 0x02, 0x10, crc} gives
    // {0x10}.
    return Bytes(request.begin() + 6, request.end() - 1);
}

TEST(DirectCommandTest, RequestFrameCarriesAddressCountAndCrc)
{
    cScriptedLink link;
    ASSERT_TRUE(link.Open());
    const uint8_t command = 0x10;
    // The last argument, true, selects extended addressing: 0x0A goes out as 0xFA, with the high
    // four bits set. The count is 2 because it includes the CRC byte after the single command
    // byte.
    ASSERT_TRUE(link.Board().DirectCommand(0x0A, std::span(&command, 1), {}, nullptr, true));
    // The request's CRC runs over address, count and command, and leaves the frame header out.
    const uint8_t crc = ComputeCrc8(Bytes{0xFA, 0x02, 0x10});
    EXPECT_EQ(link.Comm().Writes().back(), (Bytes{8, 0, 'd', 0, 0xFA, 0x02, 0x10, crc}));
    // Without extended addressing the same address travels unchanged.
    ASSERT_TRUE(link.Board().DirectCommand(0x0A, std::span(&command, 1), {}, nullptr, false));
    EXPECT_EQ(link.Comm().Writes().back()[4], 0x0A);
}

TEST(DirectCommandTest, AnswersAreCheckedBeforeTheirDataIsUsed)
{
    // Each row spoils one thing, so the code names the check that refused the answer. "length
    // beyond the frame" announces m = 2 + 1 + 3 = 6 with three bytes present; its capacity of 8
    // would hold the five announced data bytes, so the buffer check cannot be the one that
    // answers.
    struct {
        const char* name;
        Bytes answer;
        std::size_t capacity;
        bool ok;
        uint32_t code;
        uint32_t length;
    } cases[] = {
        {"no data", DirectAnswer({}), 4, true, 0, 0},
        {"three bytes", DirectAnswer({1, 2, 3}), 4, true, 0, 3},
        {"bad CRC", DirectAnswer({1, 2, 3}, 0, 1), 4, false, armcode::kBadCrc, 0},
        {"board error", DirectAnswer({1}, 5), 4, false, armcode::kCheckArmReturnCode, 0},
        {"too much data", DirectAnswer({1, 2, 3, 4, 5}), 4, false, armcode::kInsufficientBuffer, 0},
        {"length beyond the frame", DirectAnswer({1, 2}, 0, 0, 3), 8, false, armcode::kBadMessageLength, 0},
        {"length 0", DirectAnswer({}, 0, 0, -1), 4, false, armcode::kBadAnswer, 0},
        {"too short", MakeFrame('D', 0, {0, 0}), 4, false, armcode::kBadMessageLength, 0},
    };
    for (const auto& c : cases) {
        // A new link for each row keeps the write count and the last error code from carrying
        // over.
        cScriptedLink link;
        ASSERT_TRUE(link.Open());
        link.Comm().QueueAnswer(c.answer);
        const uint8_t command[2] = {0x59, 1};
        // The 0xEE fill differs from the data in the table, so a copy from a refused answer would
        // show up in the first byte.
        Bytes reply(c.capacity, 0xEE);
        // Starting at 99 proves that the call sets the length itself, to 0 when it refuses the
        // answer.
        uint32_t length = 99;
        EXPECT_EQ(link.Board().DirectCommand(3, command, reply, &length, false), c.ok) << c.name;
        EXPECT_EQ(link.Board().GetLastErrorCode(), c.code) << c.name;
        EXPECT_EQ(length, c.length) << c.name;
        // Corrupted or refused answers are not retried.
        EXPECT_EQ(link.Comm().Writes().size(), 1u) << c.name;
        if (c.ok && c.length == 3) {
            EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 3), (Bytes{1, 2, 3}));
        }
        if (!c.ok) {
            EXPECT_EQ(reply[0], 0xEE) << c.name;  // nothing is copied from a refused answer
        }
    }
}

TEST(DirectCommandTest, BadArgumentsSendNothing)
{
    cScriptedLink link;
    ASSERT_TRUE(link.Open());
    COrxMotherboard& board = link.Board();
    uint8_t reply[4];
    const Bytes tooLong(255, 1);
    const uint8_t one = 1;
    // Three refusals: an empty command, a reply buffer without a pointer for its length, and a
    // command of 255 bytes. The last would need a count of 256 with its CRC, more than the count
    // byte can hold.
    EXPECT_FALSE(board.DirectCommand(1, {}, reply, nullptr, false));
    EXPECT_EQ(board.GetLastErrorCode(), armcode::kBadArgument);
    EXPECT_FALSE(board.DirectCommand(1, std::span(&one, 1), reply, nullptr, false));
    EXPECT_EQ(board.GetLastErrorCode(), armcode::kBadArgument);
    EXPECT_FALSE(board.DirectCommand(1, tooLong, {}, nullptr, false));
    EXPECT_EQ(board.GetLastErrorCode(), armcode::kBadArgumentSize);
    EXPECT_TRUE(link.Comm().Writes().empty());
}

class BoardOperationsTest : public testing::Test {
protected:
    // The configuration is a parameter so that a derived fixture can run the same setup against
    // another simulated arm.
    explicit BoardOperationsTest(simarm::sSimArmConfig config = simarm::DefaultSimArmConfig())
        : sim(config, clock), link(&sim)
    {
    }
    void SetUp() override
    {
        // The board table must be filled before the operations that look up boards in it. The
        // records are then cleared, so a test sees only the requests it causes itself.
        ASSERT_TRUE(link.Open());
        ASSERT_TRUE(link.Board().GetConfiguration());
        link.Comm().ClearRecords();
    }
    COrxMotherboard& Board() { return link.Board(); }

    // Declaration order matters: members are built from top to bottom, the simulator takes the
    // clock and the link takes the simulator's address. Destruction runs the other way, so the
    // link goes first.
    platform::FakeClock clock;
    simarm::cSimArm sim;
    cScriptedLink link;
};

TEST_F(BoardOperationsTest, TriggerGeneratorPeriodMustLieBetween5And50)
{
    // 4 and 51 lie just outside the range and must be refused before a request is written; 5 and
    // 50 are the limits themselves and must pass.
    EXPECT_FALSE(Board().SetTriggerGenerator(4));
    EXPECT_EQ(Board().GetLastErrorCode(), armcode::kBadArgument);
    EXPECT_FALSE(Board().SetTriggerGenerator(51));
    EXPECT_TRUE(link.Comm().Writes().empty());
    ASSERT_TRUE(Board().SetTriggerGenerator(5));
    EXPECT_EQ(LastWriteOf(link, 'd')[4], 0xF8);  // the event board (address 8), extended
    // 0x58 is the command byte that SetP1Parameter also sends, here for parameter 9. The period
    // sits in the first of the two value bytes.
    EXPECT_EQ(CommandBytes(LastWriteOf(link, 'd')), (Bytes{0x58, 0x09, 5, 0}));
    ASSERT_TRUE(Board().SetTriggerGenerator(50));
    EXPECT_EQ(sim.P1Parameter(8, 9), (Bytes{50, 0}));
}

TEST_F(BoardOperationsTest, RealTimeClockTravelsInBcd)
{
    platform::SystemTime time;
    time.wYear = 2026;
    time.wMonth = 3;
    time.wDay = 4;
    time.wHour = 9;
    time.wMinute = 5;
    time.wSecond = 7;
    // SetRTCC and GetRTCC return a result code, with 0 for success, unlike the operations that
    // return a bool and leave the code in GetLastErrorCode.
    EXPECT_EQ(Board().SetRTCC(0x1A, time), 0u);
    // After 0x48 and 0xFF come month, day, two-digit year, hour, minute and second. Each byte
    // holds two decimal digits, so 2026 becomes 0x26 and not 0x1A.
    EXPECT_EQ(CommandBytes(LastWriteOf(link, 'd')), (Bytes{0x48, 0xFF, 0x03, 0x04, 0x26, 0x09, 0x05, 0x07}));
    // This second time has two digits in each field, so a mistake in the tens digit on the way out
    // or back would change the result.
    time.wYear = 2031;
    time.wMonth = 12;
    time.wDay = 25;
    time.wHour = 23;
    time.wMinute = 59;
    time.wSecond = 58;
    ASSERT_EQ(Board().SetRTCC(0x1A, time), 0u);
    platform::SystemTime read;
    ASSERT_EQ(Board().GetRTCC(0x1A, read), 0u);
    EXPECT_EQ(read.wYear, 2031);
    EXPECT_EQ(read.wMonth, 12);
    EXPECT_EQ(read.wDay, 25);
    EXPECT_EQ(read.wHour, 23);
    EXPECT_EQ(read.wMinute, 59);
    EXPECT_EQ(read.wSecond, 58);
    EXPECT_EQ(read.wMilliseconds, 0);
    // The year travels as two digits and 31 is read back as 2031, so 1999 has no encoding that
    // would survive the round trip and is refused.
    time.wYear = 1999;
    EXPECT_EQ(Board().SetRTCC(0x1A, time), armcode::kBadArgument);
}

TEST_F(BoardOperationsTest, ParametersOfTwoBytesTravelHighByteFirst)
{
    uint8_t value[2] = {};
    // The caller's buffer holds the low byte first while the board sends the high byte first, so
    // the method swaps them: 12 34 on the wire arrives as value[0] = 0x34 and value[1] = 0x12.
    ASSERT_EQ(Board().GetP1Parameter(3, 0x21, value, {}), 0u);
    EXPECT_EQ(value[0] | value[1] << 8, 0x1234);  // the board answers 59 21 12 34

    const uint8_t newValue[2] = {0xCD, 0xAB};  // 0xABCD
    ASSERT_EQ(Board().SetP1Parameter(3, 0x22, newValue), 0u);
    EXPECT_EQ(CommandBytes(LastWriteOf(link, 'd')), (Bytes{0x58, 0x22, 0xAB, 0xCD}));
    ASSERT_EQ(Board().GetP1Parameter(3, 0x22, value, {}), 0u);
    EXPECT_EQ(value[0] | value[1] << 8, 0xABCD);  // the board keeps it as sent

    // The board answers with two value bytes, which do not match a buffer of one, so the answer is
    // refused. Nine value bytes, six extra bytes or an empty value are refused as arguments
    // instead.
    uint8_t one[1];
    EXPECT_EQ(Board().GetP1Parameter(3, 0x21, one, {}), armcode::kBadAnswer);
    uint8_t nine[9];
    EXPECT_EQ(Board().GetP1Parameter(3, 0x21, nine, {}), armcode::kBadArgument);
    const uint8_t extra[6] = {};
    EXPECT_EQ(Board().GetP1Parameter(3, 0x21, value, extra), armcode::kBadArgument);
    EXPECT_EQ(Board().SetP1Parameter(3, 0x22, {}), armcode::kBadArgument);
    // A board that is not there answers with a board error.
    EXPECT_EQ(Board().SetP1Parameter(0x33, 0x22, newValue), armcode::kCheckArmReturnCode);
}

TEST_F(BoardOperationsTest, EncoderRegistersAndResolutions)
{
    uint32_t value = 0;
    // The first argument is an index from zero, not an address: index 2 is the encoder at address
    // 3, hence 0xF3 with extended addressing. In the same way index 6 yields the register value
    // ending in 07.
    ASSERT_TRUE(Board().GetRegisterValue(2, 20, value));
    EXPECT_EQ(value, 0xA5000003u);
    EXPECT_EQ(CommandBytes(LastWriteOf(link, 'd')), (Bytes{0x47, 20, 0, 0x01}));
    EXPECT_EQ(LastWriteOf(link, 'd')[4], 0xF3);
    // The configuration read the user registers of the ZT encoders.
    EXPECT_EQ(Board().GetEncoderBoardData(6)->encoder.dwUserRegister, 0xA5000007u);

    // Index 6 is the last encoder used here; 7 is refused as an argument.
    EXPECT_FALSE(Board().GetRegisterValue(7, 20, value));
    EXPECT_EQ(Board().GetLastErrorCode(), armcode::kBadArgument);
    EXPECT_FALSE(Board().SendEncoderResolution(7, 100));
    // ZT encoders take no resolution.
    link.Comm().ClearRecords();
    EXPECT_TRUE(Board().SendDefaultEncodersResolutions());
    EXPECT_TRUE(link.Comm().Writes().empty());
}

class ClassicBoardOperationsTest : public BoardOperationsTest {
protected:
    ClassicBoardOperationsTest() : BoardOperationsTest(simarm::ClassicSimArmConfig()) {}
};

TEST_F(ClassicBoardOperationsTest, DefaultResolutionsDependOnTheAxis)
{
    // The inherited setup has read the configuration of the classic arm, whose encoders do take a
    // resolution. One request goes to each of the addresses 1 to 6.
    ASSERT_TRUE(Board().SendDefaultEncodersResolutions());
    EXPECT_EQ(link.Comm().Writes().size(), 6u);
    for (uint8_t address = 1; address <= 6; ++address) {
        // Addresses 1 to 3 get 20000 and 4 to 6 get 10000. The parameter is held low byte first:
        // 20000 is 0x4E20, so {0x20, 0x4E}.
        const uint16_t expected = address < 4 ? 20000 : 10000;
        EXPECT_EQ(sim.P1Parameter(address, 1),
                  (Bytes{static_cast<uint8_t>(expected), static_cast<uint8_t>(expected >> 8)}))
            << int(address);
    }
}

TEST_F(BoardOperationsTest, VariablesAreReadAndWrittenByNumber)
{
    const uint8_t on = 1;
    ASSERT_TRUE(Board().SetVariable(16, std::span(&on, 1)));
    // The byte after the header tells a write (1) from a read (0); the variable number follows,
    // and a write appends its data. The read of variable 11 is therefore one byte shorter here.
    EXPECT_EQ(LastWriteOf(link, 'v'), (Bytes{7, 0, 'v', 0, 1, 16, 1}));
    EXPECT_EQ(sim.Variable(16), Bytes{1});
    uint8_t indicator[4] = {};
    ASSERT_TRUE(Board().GetVariable(11, indicator));
    EXPECT_EQ(LastWriteOf(link, 'v'), (Bytes{6, 0, 'v', 0, 0, 11}));
    EXPECT_EQ(indicator[0], 2);

    uint64_t id = 0;
    ASSERT_TRUE(Board().GetArmSecurityID(id, true));
    EXPECT_EQ(id, 0x0102030405060708ull);
    ASSERT_TRUE(Board().GetArmSecurityID_UID(id));
    EXPECT_EQ(id, 0x1112131415161718ull);

    link.Comm().ClearRecords();
    // 33 bytes are refused before sending. The check for no writes stands directly after this call
    // and says nothing about the two failing reads below it.
    const Bytes tooLong(33, 0);
    EXPECT_FALSE(Board().SetVariable(16, tooLong));
    EXPECT_EQ(Board().GetLastErrorCode(), armcode::kBadArgumentSize);
    EXPECT_TRUE(link.Comm().Writes().empty());
    uint8_t wrongSize[2];
    EXPECT_FALSE(Board().GetVariable(11, wrongSize));
    EXPECT_EQ(Board().GetLastErrorCode(), armcode::kInvalidSize);
    EXPECT_FALSE(Board().GetVariable(99, indicator));
    EXPECT_EQ(Board().GetLastErrorCode(), armcode::kBadArgument);
}

TEST_F(BoardOperationsTest, LedBytesAndASingleAttempt)
{
    // The arguments go in pairs, one byte for each pair: the first value fills the low four bits
    // and the second the high four. (2, 1) gives 0x12, (3, 0) gives 0x03 and (15, 1) gives 0x1F.
    ASSERT_TRUE(Board().SetLEDs(2, 1, 3, 0, 15, 1));
    EXPECT_EQ(LastWriteOf(link, 'l'), (Bytes{7, 0, 'l', 0, 0x12, 0x03, 0x1F}));
    EXPECT_EQ(sim.Leds(), (std::array<uint8_t, 3>{0x12, 0x03, 0x1F}));

    sim.AddFault({simarm::eSimFault::NoAnswer, 'l'});
    link.Comm().ClearRecords();
    // With no answer from the arm, SetLEDs gives up after one request, although the board's retry
    // count still reads 2 afterwards.
    EXPECT_FALSE(Board().SetLEDs(1, 0, 1, 0, 1, 0));
    EXPECT_EQ(link.Comm().Writes().size(), 1u);
    EXPECT_EQ(Board().GetRetryCount(), 2u);
}

TEST_F(BoardOperationsTest, ProbeManagementChecksItsArgumentsBeforeSending)
{
    struct {
        const char* name;
        uint8_t kind, readings, flags;
        uint32_t code;
    } refused[] = {
        {"nine readings", 0x20, 9, 0, armcode::kBadArgument},
        {"several readings with ZT encoders", 0x20, 2, 0, armcode::kBadArgument},
        {"trigger counter on a contact probe", 0x20, 1, 1, armcode::kUnknown},
    };
    // The refused rows must leave no request behind and must come before the accepted one, which
    // fills the write record.
    for (const auto& c : refused) {
        EXPECT_FALSE(Board().ForceProbeManagement(0, c.kind, c.readings, 0, c.flags, false, false)) << c.name;
        EXPECT_EQ(Board().GetLastErrorCode(), c.code) << c.name;
    }
    EXPECT_TRUE(link.Comm().Writes().empty());

    // This request uses version 1 of the frame: the delay 0x0102 travels low byte first, as 0x02
    // 0x01, and the trigger counter flags take the last byte.
    ASSERT_TRUE(Board().ForceProbeManagement(7, 0x21, 1, 0x0102, 3, false, true));
    EXPECT_EQ(LastWriteOf(link, 'f'), (Bytes{10, 0, 'f', 1, 7, 0x21, 1, 0x02, 0x01, 3}));
    const simarm::sSimProbeManagement saved = sim.ProbeManagement();
    EXPECT_EQ(saved.flags, 3);
    EXPECT_EQ(saved.delay, 0x0102);
    // The board object keeps the accepted flags as well as the arm; the overflow handling later
    // sends them again from there.
    EXPECT_EQ(Board().GetProbeManagementSettings().byTriggerCounterFlags, 3);

    // With the sixth argument true, an 's' request follows the 'f' request, so the newest write is
    // no longer the 'f'.
    ASSERT_TRUE(Board().ForceProbeManagement(0, 0x20, 1, 0, 0, true, false));
    const auto& writes = link.Comm().Writes();
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes[writes.size() - 1][2], 's');
}

TEST_F(ClassicBoardOperationsTest, ProbeManagementFollowsTheTriggerCounterSupport)
{
    // Hardware 9 with firmware 17.1: external trigger counter only.
    EXPECT_FALSE(Board().ForceProbeManagement(0, 0x24, 1, 0, 1, false, false));
    EXPECT_EQ(Board().GetLastErrorCode(), armcode::kNotSupportedByArm);
    // Four readings are accepted here because this arm's encoders are not ZT encoders. The flags
    // byte is still sent, as 0.
    ASSERT_TRUE(Board().ForceProbeManagement(0, 0x20, 4, 10, 0, false, false));
    EXPECT_EQ(LastWriteOf(link, 'f'), (Bytes{10, 0, 'f', 1, 0, 0x20, 4, 10, 0, 0}));
}

TEST(ProbeManagementTest, VersionZeroWithoutTriggerCounterAndNoProbeBoard)
{
    platform::FakeClock clock;
    simarm::sSimArmConfig config = simarm::ClassicSimArmConfig();
    // With firmware 16 the 'f' request falls back to version 0, which has no flags byte and is 9
    // bytes long instead of 10. Both changes to the configuration must be made before the
    // simulator is built from it.
    config.mother.firmwareMajor = 16;
    config.boards.pop_back();  // no probe board
    simarm::cSimArm sim(config, clock);
    cScriptedLink link(&sim);
    ASSERT_TRUE(link.Open());
    ASSERT_TRUE(link.Board().GetConfiguration());
    EXPECT_FALSE(link.Board().ForceProbeManagement(0, 0x20, 1, 0, 0, false, false));
    EXPECT_EQ(link.Board().GetLastErrorCode(), armcode::kNoProbeBoard);
    EXPECT_EQ(LastWriteOf(link, 'f'), (Bytes{9, 0, 'f', 0, 0, 0x20, 1, 0, 0}));
    EXPECT_EQ(link.Comm().Writes().size(), 2u);  // 'c' and one 'f': no retry
}

TEST_F(BoardOperationsTest, ArmEventOverflowResendsProbeManagementWithoutTheCounterBit)
{
    ASSERT_TRUE(Board().ForceProbeManagement(0, 0x21, 1, 0, 3, false, true));
    sim.QueuePositionSets(2);
    // Return code 19 is the arm's report that its own event buffer overflowed. GetEvents still
    // succeeds and queues both sets, then reacts by sending the probe management again.
    sim.AddFault({simarm::eSimFault::ReturnCode, 'e', 19});
    link.Comm().ClearRecords();
    ASSERT_TRUE(Board().GetEvents());
    EXPECT_EQ(Board().GetNumberOfQueuedEvents(false), 2u);
    // The flags drop from 3 to 1: bit 2 is taken away and bit 1 stays. The stored settings must
    // follow, or a later request would turn the counter bit on again.
    EXPECT_EQ(LastWriteOf(link, 'f'), (Bytes{10, 0, 'f', 1, 0, 0x21, 1, 0, 0, 1}));
    EXPECT_EQ(Board().GetProbeManagementSettings().byTriggerCounterFlags, 1);
    // The queue was not cleared by the re-sent request.
    EXPECT_EQ(Board().GetNumberOfQueuedEvents(false), 2u);
}

TEST_F(BoardOperationsTest, WiFiModuleSettingsThroughAddress254)
{
    // The password is written with a closing zero byte, but the answer to the read carries the
    // five characters alone, so the string is built from the returned length.
    const Bytes writePassword{'X', 0x04, 'n', 'e', 'w', 'p', 'w', 0};
    uint8_t reply[254];
    uint32_t length = 0;
    ASSERT_TRUE(Board().DirectCommand(254, writePassword, reply, &length, false));
    EXPECT_EQ(sim.WifiPassword(), "newpw");
    const Bytes readPassword{'Y', 'g'};
    ASSERT_TRUE(Board().DirectCommand(254, readPassword, reply, &length, false));
    EXPECT_EQ(std::string(reply, reply + length), "newpw");
}

}  // namespace
