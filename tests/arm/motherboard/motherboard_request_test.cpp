// One request: retries, return codes, the frame reader's checks, per-command
// time-outs, statistics and dump masking, over an in-memory transport.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "arm/arm_result_codes.h"
#include "arm/message_masking.h"
#include "arm/motherboard/motherboard.h"
#include "platform/win32_error.h"
#include "tests/arm/support/arm_fixtures.h"

namespace {

using armtest::cScriptedLink;
using armtest::MakeFrame;
using Bytes = std::vector<uint8_t>;

// A frame starts with its total length as a two-byte little-endian number that counts itself, then
// the command letter and one more byte. Here 4 is the whole request, with no payload behind it.
const Bytes kStatusRequest{4, 0, 's', 0};

TEST(MotherboardRequestTest, NoTransportMeansNotConnectedAndNothingWritten)
{
    COrxMotherboard board;
    std::span<const uint8_t> answer;
    EXPECT_FALSE(board.ExecuteRequest(kStatusRequest, &answer, 'S'));
    EXPECT_EQ(board.GetLastErrorCode(), armcode::kNotConnected);
    EXPECT_TRUE(answer.empty());
    // A request that finds no transport is counted as a failed write, not as a failed answer.
    EXPECT_EQ(board.GetRequestStatistics().dwFailedOnWrites, 1u);
}

// How each answer return code ends a request, and how many attempts it costs.
TEST(MotherboardRequestTest, ReturnCodesDecideBetweenRetryAndFailure)
{
    // The request letter is part of each case because the same return code can mean different
    // things: 25 ends an 'f' request at once with kNoProbeBoard, but is retried for 's' and then
    // reported as kCheckArmReturnCode.
    struct {
        uint8_t returnCode;
        char request;
        uint32_t code;
        // Writes expected on the transport: 1 when the return code is final, 3 when it is retried
        // until the default two retries are used up.
        std::size_t attempts;
    } cases[] = {
        {2, 's', armcode::kUnknownRequest, 1},       {3, 's', armcode::kNotSupportedByArm, 1},
        {3, 'i', armcode::kNotSupportedByArm, 1},    {4, 's', armcode::kBadArgument, 1},
        {5, 's', armcode::kBadArgumentSize, 1},      {19, 'e', armcode::kTooManyElements, 1},
        {22, 's', armcode::kSecurityIdCorrupted, 1}, {23, 's', armcode::kSecurityIdComponentNotFound, 1},
        {24, 's', armcode::kSecurityIdCorrupted, 1}, {25, 'f', armcode::kNoProbeBoard, 1},
        {25, 's', armcode::kCheckArmReturnCode, 3},  {1, 's', armcode::kCheckArmReturnCode, 3},
        {7, 's', armcode::kCheckArmReturnCode, 3},   {26, 's', armcode::kCheckArmReturnCode, 3},
        {255, 's', armcode::kCheckArmReturnCode, 3},
    };
    for (const auto& c : cases) {
        cScriptedLink link;
        ASSERT_TRUE(link.Open());
        // An answer carries the request's letter in upper case: 's' - 'a' + 'A' gives 'S'.
        const char letter = static_cast<char>(c.request - 'a' + 'A');
        // Three answers are queued even for codes that must end after one attempt. A wrong retry
        // would then find an answer and show up as an extra write instead of a time-out.
        for (int i = 0; i < 3; ++i) link.Comm().QueueAnswer(MakeFrame(letter, 0, {c.returnCode}));
        const Bytes request{4, 0, static_cast<uint8_t>(c.request), 0};
        std::span<const uint8_t> answer;
        EXPECT_FALSE(link.Board().ExecuteRequest(request, &answer, letter)) << int(c.returnCode);
        EXPECT_EQ(link.Board().GetLastErrorCode(), c.code) << int(c.returnCode) << c.request;
        EXPECT_EQ(link.Comm().Writes().size(), c.attempts) << int(c.returnCode) << c.request;
        // The answer is handed out although the request failed, so a caller can still look at the
        // return code. It follows the four header bytes, at index 4.
        ASSERT_EQ(answer.size(), 5u);
        EXPECT_EQ(answer[4], c.returnCode);
        // Retries after an arm return code start without flushing.
        EXPECT_EQ(link.Comm().Flushes(), 0u);
    }
}

TEST(MotherboardRequestTest, BoardErrorStoresTheStatusReportAndRetries)
{
    cScriptedLink link;
    ASSERT_TRUE(link.Open());
    COrxMotherboard& board = link.Board();
    Bytes configuration = MakeFrame(
        'C', 2, {0, 1, 0, 10, 17, 1, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2, 8, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(board.StoreConfigurationV2(configuration));
    // Each attempt gets two frames in one reply: the answer with return code 6, then a status
    // report with 1 in its fourth byte. The battery level is little-endian at payload offsets 3
    // and 4, so 700 (0x02BC) is sent as 0xBC, 0x02. The three levels differ so that the stored
    // value tells which report was taken last.
    for (uint16_t battery : {700, 750, 800}) {
        Bytes reply = MakeFrame('S', 0, {6});
        const Bytes status = MakeFrame(
            'S', 1, {0, 0, 0, static_cast<uint8_t>(battery), static_cast<uint8_t>(battery >> 8), 0, 0});
        reply.insert(reply.end(), status.begin(), status.end());
        link.Comm().QueueAnswer(reply);
    }
    std::span<const uint8_t> answer;
    EXPECT_FALSE(board.ExecuteRequest(kStatusRequest, &answer, 'S'));
    EXPECT_EQ(board.GetLastErrorCode(), armcode::kCheckArmReturnCode);
    EXPECT_EQ(link.Comm().Writes().size(), 3u);
    // 800 is the level of the third report, so the report is stored on the last attempt too,
    // although the request as a whole fails.
    EXPECT_EQ(board.GetMotherBoardData()->mother.wBatteryLevel, 800);

    // This time only the first attempt meets code 6; its report carries 0x0310, which is 784. The
    // retry then gets a plain status frame.
    Bytes reply = MakeFrame('S', 0, {6});
    const Bytes status = MakeFrame('S', 1, {0, 0, 0, 0x10, 0x03, 0, 0});
    reply.insert(reply.end(), status.begin(), status.end());
    link.Comm().QueueAnswer(reply);
    link.Comm().QueueAnswer(MakeFrame('S', 1, {0, 0, 0, 0x20, 0x03, 0, 0}));
    EXPECT_TRUE(board.ExecuteRequest(kStatusRequest, &answer, 'S'));
    // The code 6 frame has 0 in this byte, so a 1 shows that the answer handed out is not the
    // refused one.
    EXPECT_EQ(answer[3], 1);
}

TEST(MotherboardRequestTest, WrongLetterIsRetriedAfterAFlush)
{
    cScriptedLink link;
    ASSERT_TRUE(link.Open());
    // 'Z' frames are well formed with return code 0, so the letter alone makes them unacceptable.
    for (int i = 0; i < 3; ++i) link.Comm().QueueAnswer(MakeFrame('Z', 0, {0}));
    std::span<const uint8_t> answer;
    EXPECT_FALSE(link.Board().ExecuteRequest(kStatusRequest, &answer, 'S'));
    EXPECT_EQ(link.Board().GetLastErrorCode(), armcode::kBadAnswer);
    EXPECT_EQ(link.Comm().Writes().size(), 3u);
    // One flush comes before each of the two retries. The last attempt adds none within this
    // request, since no further write follows it.
    EXPECT_EQ(link.Comm().Flushes(), 2u);

    // Writes and flushes are counted from zero again, so the numbers below belong to the second
    // request alone.
    link.Comm().ClearRecords();
    link.Comm().QueueAnswer(MakeFrame('Z', 0, {0}));
    link.Comm().QueueAnswer(MakeFrame('S', 0, {0}));
    EXPECT_TRUE(link.Board().ExecuteRequest(kStatusRequest, &answer, 'S'));
    EXPECT_EQ(link.Comm().Writes().size(), 2u);
    // The failed request left the next one to start on a flushed transport too.
    EXPECT_EQ(link.Comm().Flushes(), 2u);
    // Without an expected letter any letter is accepted.
    link.Comm().Queue(MakeFrame('Q', 0, {0}));
    EXPECT_TRUE(link.Board().ExecuteRequest(kStatusRequest, &answer, 0));
}

// A later attempt may grow the reception buffer; the answer out must not keep
// pointing at the buffer it replaced.
TEST(MotherboardRequestTest, AnswerOfAnEarlierAttemptIsNotKept)
{
    cScriptedLink link;
    ASSERT_TRUE(link.Open());
    link.Comm().QueueAnswer(MakeFrame('Z', 0, {0}));
    // The length announces 100 bytes but only 5 arrive. The first attempt has already read a
    // complete 'Z' frame by then, so this one fails with an older answer that could wrongly be
    // handed out.
    Bytes announcesMore{100, 0, 'S', 0, 0};
    link.Comm().QueueAnswer(announcesMore);
    std::span<const uint8_t> answer;
    EXPECT_FALSE(link.Board().ExecuteRequest(kStatusRequest, &answer, 'S'));
    EXPECT_TRUE(answer.empty());

    // Code 6 whose status report is cut short.
    Bytes boardError = MakeFrame('S', 0, {6});
    // The code 6 answer itself is complete, while the report behind it announces 200 bytes and
    // brings 5. The request must then end without any answer, unlike a code 6 with a full report.
    boardError.insert(boardError.end(), {200, 0, 'S', 1, 0});
    for (int i = 0; i < 3; ++i) link.Comm().QueueAnswer(boardError);
    EXPECT_FALSE(link.Board().ExecuteRequest(kStatusRequest, &answer, 'S'));
    EXPECT_TRUE(answer.empty());
}

TEST(MotherboardRequestTest, FrameReaderRefusesBadLengthsWithoutReadingPastThem)
{
    struct {
        const char* name;
        Bytes stream;
        // Smallest length the caller accepts. A frame can be consistent in itself and still be too
        // short: length 4 fails against a minimum of 5.
        uint32_t minimum;
        bool ok;
        // Bytes still waiting after the call. An impossible length is refused on the two length
        // bytes alone, so 5 - 2 = 3 remain; a stream that ends too early is used up and leaves 0.
        std::size_t leftUnread;
    } cases[] = {
        {"length 0", {0, 0, 'S', 0, 0}, 5, false, 3},
        {"length 1", {1, 0, 'S', 0, 0}, 5, false, 3},
        {"length 4097", {0x01, 0x10, 'S', 0, 0}, 5, false, 3},
        {"length 5000", {0x88, 0x13, 'S', 0, 0}, 5, false, 3},
        {"below the minimum", {4, 0, 'S', 0}, 5, false, 0},
        {"body cut short", {10, 0, 'S', 0, 0}, 5, false, 0},
        {"only one byte", {5}, 5, false, 0},
        {"smallest answer", {5, 0, 'S', 0, 0}, 5, true, 0},
    };
    for (const auto& c : cases) {
        cScriptedLink link;
        ASSERT_TRUE(link.Open());
        link.Comm().Queue(c.stream);
        std::span<const uint8_t> message;
        EXPECT_EQ(link.Board().ReadMessage(&message, c.minimum), c.ok) << c.name;
        if (!c.ok) {
            // Both codes are accepted because the table mixes lengths that are refused with
            // streams that run dry.
            const uint32_t code = link.Board().GetLastErrorCode();
            EXPECT_TRUE(code == armcode::kBadMessageLength || code == armcode::kNoAnswer) << c.name;
        }
        EXPECT_EQ(link.Comm().Pending(), c.leftUnread) << c.name;
    }

    cScriptedLink link;
    ASSERT_TRUE(link.Open());
    // 4096 is 0x1000, sent as 0x00, 0x10. It is the largest length accepted, one below the 4097
    // refused in the table.
    Bytes largest(4096, 0xAB);
    largest[0] = 0x00;
    largest[1] = 0x10;
    link.Comm().Queue(largest);
    std::span<const uint8_t> message;
    ASSERT_TRUE(link.Board().ReadMessage(&message, 5));
    EXPECT_EQ(message.size(), 4096u);
    // The last byte is checked as well as the size, to show that the body was really filled up to
    // its end.
    EXPECT_EQ(message.back(), 0xAB);
}

TEST(MotherboardRequestTest, RetryCountBoundsTheAttempts)
{
    // The count covers retries only, so the first attempt comes on top: 0 still writes once and 4
    // writes five times.
    for (uint32_t retries : {0u, 1u, 2u, 4u}) {
        cScriptedLink link;
        ASSERT_TRUE(link.Open());
        link.Board().SetRetryCount(retries);
        std::span<const uint8_t> answer;
        EXPECT_FALSE(link.Board().ExecuteRequest(kStatusRequest, &answer, 'S'));
        EXPECT_EQ(link.Board().GetLastErrorCode(), armcode::kNoAnswer);
        EXPECT_EQ(link.Comm().Writes().size(), retries + 1);
    }
}

TEST(MotherboardRequestTest, FailedWritesAreRetriedUnlessTheDeviceIsGone)
{
    cScriptedLink link;
    ASSERT_TRUE(link.Open());
    // The first two writes fail and the third goes through, which just fits into the default three
    // attempts.
    link.Comm().FailWrites(2, platform::kWsaeConnReset);
    link.Comm().QueueAnswer(MakeFrame('S', 0, {0}));
    std::span<const uint8_t> answer;
    EXPECT_TRUE(link.Board().ExecuteRequest(kStatusRequest, &answer, 'S'));
    // Failed writes are recorded as well, so this is two failures plus the one that succeeded.
    EXPECT_EQ(link.Comm().Writes().size(), 3u);
    EXPECT_EQ(link.Comm().Flushes(), 2u);
    // The counter goes up once per request, not once per failed write: two writes failed here, but
    // one request recovered.
    EXPECT_EQ(link.Board().GetRequestStatistics().dwSucceededAfterFailedWrites, 1u);

    link.Comm().ClearRecords();
    link.Comm().FailWrites(1, 0x2514540B);
    // With the device reported as gone, the first failed write is final. The write's own error
    // code must survive as the last error, and the link must no longer count as connected.
    link.Comm().SetDeviceState(ORX_DEVICE_GONE);
    EXPECT_FALSE(link.Board().ExecuteRequest(kStatusRequest, &answer, 'S'));
    EXPECT_EQ(link.Board().GetLastErrorCode(), 0x2514540Bu);
    EXPECT_EQ(link.Comm().Writes().size(), 1u);
    EXPECT_FALSE(link.Board().IsConnected());
}

TEST(MotherboardRequestTest, StatisticsCountHowRequestsEnded)
{
    cScriptedLink link;
    ASSERT_TRUE(link.Open());
    COrxMotherboard& board = link.Board();
    std::span<const uint8_t> answer;
    for (int i = 0; i < 3; ++i) link.Comm().QueueAnswer(MakeFrame('Z', 0, {0}));
    board.ExecuteRequest(kStatusRequest, &answer, 'S');  // retries run out
    // Return code 1 may be retried, so the second answer rescues this request.
    link.Comm().QueueAnswer(MakeFrame('S', 0, {1}));
    link.Comm().QueueAnswer(MakeFrame('S', 0, {0}));
    board.ExecuteRequest(kStatusRequest, &answer, 'S');  // succeeds after a bad answer
    link.Comm().QueueAnswer(MakeFrame('S', 0, {2}));
    board.ExecuteRequest(kStatusRequest, &answer, 'S');  // no retry allowed
    const sRequestStatistics statistics = board.GetRequestStatistics();
    EXPECT_EQ(statistics.dwSucceededAfterBadAnswers, 1u);
    // The two failures are the request that ran out of retries and the one that code 2 ended at
    // once. Both are counted alike, however many attempts they took.
    EXPECT_EQ(statistics.dwFailedOnAnswers, 2u);
    EXPECT_EQ(statistics.dwFailedOnWrites, 0u);
}

TEST(MotherboardRequestTest, OperationFailuresAreCountedBySlotAndReason)
{
    cScriptedLink link;
    ASSERT_TRUE(link.Open());
    COrxMotherboard& board = link.Board();
    const uint8_t command = 0x10;
    uint8_t reply[4];
    uint32_t length = 0;
    // No answer is queued for any of these calls, so each one fails with kNoAnswer, which becomes
    // the reason in the keys below.
    EXPECT_FALSE(board.DirectCommand(0x1A, std::span(&command, 1), reply, &length, false));
    uint8_t value[1];
    EXPECT_FALSE(board.GetVariable(1, value));
    EXPECT_FALSE(board.GetVariable(1, value));
    const sRequestStatistics statistics = board.GetRequestStatistics();
    EXPECT_EQ(statistics.errors[33].at(StatisticsErrorKey(ORX_OP_DIRECT_COMMAND, armcode::kNoAnswer)), 1u);
    // Both failed reads share slot and key, so they add up in one entry instead of making two.
    EXPECT_EQ(statistics.errors[0].at(StatisticsErrorKey(ORX_OP_GET_VARIABLE, armcode::kNoAnswer)), 2u);
    // For these addresses the slot is 32 plus the high half of the byte: 0x1A gives 32 + 1 and
    // 0x7A gives 32 + 7. Addresses up to 9 can be their own slot, while 10 falls back to slot 0.
    EXPECT_EQ(StatisticsSlotOfAddress(0x1A), 33u);
    EXPECT_EQ(StatisticsSlotOfAddress(0x7A), 39u);
    EXPECT_EQ(StatisticsSlotOfAddress(9), 9u);
    EXPECT_EQ(StatisticsSlotOfAddress(10), 0u);
    EXPECT_EQ(StatisticsSlotOfArea(3), 13u);
    // Areas 4 and 10 end in the same slots as addresses 0x1A and 0x7A, so their failures are
    // counted together.
    EXPECT_EQ(StatisticsSlotOfArea(4), 33u);
    EXPECT_EQ(StatisticsSlotOfArea(10), 39u);
    EXPECT_EQ(StatisticsSlotOfArea(11), 14u);
    EXPECT_EQ(StatisticsSlotOfArea(2), 0u);
    // The key is the operation times 256 plus a reason byte. For 0x25145E10 that byte is 0x10,
    // giving 2320. A system code such as 10060 adds 0 instead of its own low byte, so such
    // failures share one key per operation.
    EXPECT_EQ(StatisticsErrorKey(ORX_OP_DIRECT_COMMAND, 0x25145E10), 9 * 256 + 0x10);
    EXPECT_EQ(StatisticsErrorKey(ORX_OP_DIRECT_COMMAND, 10060), 9 * 256);
}

TEST(MotherboardRequestTest, UsbCommandTimeOutsApplyForTheRequestOnly)
{
    struct {
        eCommType type;
        char letter;
        uint32_t ms;
    } cases[] = {{ORX_COMM_USB_CYPRESS, 'd', 150}, {ORX_COMM_USB_CYPRESS, 'f', 400},
                 {ORX_COMM_USB_CYPRESS, 'i', 400}, {ORX_COMM_USB_CYPRESS, 'v', 400},
                 {ORX_COMM_USB_CYPRESS, 'e', 100}, {ORX_COMM_USB_JUNGO, 'c', 100},
                 {ORX_COMM_USB_JUNGO, 'd', 150}};
    for (const auto& c : cases) {
        cScriptedLink link(nullptr, c.type);
        ASSERT_TRUE(link.Open());
        EXPECT_EQ(link.Board().GetCommandTimeout(c.letter), c.ms) << c.letter;
    }
    COrxMotherboard closed;
    // Without a transport there is no connection type to choose by, and 800 is returned.
    EXPECT_EQ(closed.GetCommandTimeout('d'), 800u);

    // The transport's time-out member carries the value while the request runs, and
    // the open's time-out comes back after it, whatever the outcome.
    cScriptedLink link;
    ASSERT_TRUE(link.Open());
    EXPECT_EQ(link.Comm().GetTimeout(), 50u);
    uint8_t value[1];
    link.Comm().QueueAnswer(MakeFrame('V', 0, {0, 7}));
    EXPECT_TRUE(link.Board().GetVariable(2, value));
    // Nothing is queued for this read, so it fails after three attempts. It is here to show that
    // the time-out is put back after a failure too.
    EXPECT_FALSE(link.Board().GetVariable(2, value));
    link.Comm().QueueAnswer(MakeFrame('S', 1, {0}));
    link.Board().GetStatus();
    // The seven reads are two for the answered variable (length, then body), one for each of the
    // three unanswered attempts, and two for the status answer. The first five run at 400 ms, the
    // last two at the open's 50 ms.
    ASSERT_EQ(link.Comm().ReadTimeouts().size(), 7u);
    EXPECT_EQ(link.Comm().ReadTimeouts().front(), 400u);
    EXPECT_EQ(link.Comm().ReadTimeouts().back(), 50u);
    EXPECT_EQ(link.Comm().GetTimeout(), 50u);
}

TEST(MotherboardRequestTest, LastErrorTextWithoutTransport)
{
    COrxMotherboard board;
    EXPECT_EQ(board.GetLastErrorCode(), 0u);
    EXPECT_EQ(board.GetLastErrorText(), "No error");
    // The answer pointer may be null when the caller does not want the answer.
    EXPECT_FALSE(board.ExecuteRequest(kStatusRequest, nullptr, 0));
    EXPECT_EQ(board.GetLastErrorText(), GetErrorText(armcode::kNotConnected));
}

// The Wi-Fi module's password never reaches a dump: neither when it is written nor
// in the answer that reads it back.
TEST(MessageMaskingTest, PasswordBytesOfTheWiFiModuleAreMasked)
{
    const Bytes write{14, 0, 'd', 0, 254, 8, 'X', 0x04, 's', 'e', 'c', 'r', 'e', 't', 0, 0x5C};
    const Bytes masked = MaskSecrets(write, {});
    // The first eight bytes stay readable, so a dump still shows which command was sent to which
    // address.
    EXPECT_EQ(Bytes(masked.begin(), masked.begin() + 8), Bytes(write.begin(), write.begin() + 8));
    // Everything from index 8 is masked, eight bytes in all: the six letters, the zero and the
    // final byte.
    EXPECT_EQ(std::count(masked.begin() + 8, masked.end(), '*'), 8);

    const Bytes read{9, 0, 'd', 0, 254, 3, 'Y', 'g', 0x11};
    const Bytes answer{15, 0, 'D', 0, 0, 0, 0, 7, 's', 'e', 'c', 'r', 'e', 't', 0x42};
    // The answer does not say what was asked, so the request is passed along; it alone marks these
    // bytes as a password.
    const Bytes maskedAnswer = MaskSecrets(answer, read);
    EXPECT_EQ(std::string(maskedAnswer.begin() + 8, maskedAnswer.end()), "*******");
    EXPECT_EQ(MaskSecrets(read, {}), read);

    // Other commands and other boards pass unchanged.
    const Bytes ssid{9, 0, 'd', 0, 254, 3, 'Y', 'e', 0x11};
    // This request differs from the password read in one byte, 'e' in place of 'g', and that is
    // enough to leave the same answer unmasked.
    EXPECT_EQ(MaskSecrets(answer, ssid), answer);
    // These are the bytes of the masked write above, except for address 3 in place of 254.
    const Bytes otherBoard{14, 0, 'd', 0, 3, 8, 'X', 0x04, 's', 'e', 'c', 'r', 'e', 't', 0, 0x5C};
    EXPECT_EQ(MaskSecrets(otherBoard, {}), otherBoard);
    // A buffer shorter than a frame header must come back as it is.
    EXPECT_EQ(MaskSecrets(Bytes{1}, {}), Bytes{1});
}

}  // namespace
