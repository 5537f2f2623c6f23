// The console client's options and the lines it prints for the server's messages.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/messages/chunk_types.h"
#include "api/messages/wire_records.h"
#include "movers/machine_state.h"
#include "movers/machine_state_narrow.h"
#include "platform/text.h"
#include "tools/chunk_line.h"
#include "tools/console_options.h"

namespace {

using namespace Halvik::KeltService::APIServer;

// Puts the program's name in front of the arguments, as main would receive them, and hands the
// result to ParseConsoleOptions. An empty optional means refusal, with the reason in error.
std::optional<sConsoleOptions> Parse(std::vector<const char*> arguments, std::string& error)
{
    // Each slot starts out as the program name and the copy overwrites those from index 1 on, so
    // slot 0 keeps it. With no arguments the vector still has that one element.
    std::vector<const char*> all(arguments.size() + 1, "kelt-console");
    std::copy(arguments.begin(), arguments.end(), all.begin() + 1);
    return ParseConsoleOptions(all, error);
}

TEST(ConsoleOptions, DefaultsRegisterWideAsApi41ForFiveSeconds)
{
    std::string error;
    const auto options = Parse({}, error);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->bRegistrationPayload);
    EXPECT_TRUE(options->bWide);
    EXPECT_EQ(options->dwApiVersion, 0x04010000u);
    EXPECT_EQ(options->dwRunMs, 5000u);
    // These two are optionals, so "not given" stays distinct from any number a user could pass.
    EXPECT_FALSE(options->maxChunks);
    EXPECT_FALSE(options->requestId);
}

TEST(ConsoleOptions, EveryOptionIsTaken)
{
    std::string error;
    // Only --param is repeated here, and its values must come out in the order given. The flags
    // are given in hexadecimal with 0x, the payload bytes are parted by a space, and --seconds and
    // --wait take seconds that are stored as milliseconds.
    const auto options = Parse({"--no-payload", "--narrow", "--api",     "3.2.1.0",
                                "--flags",      "0x1",      "--token",   "0011223344556677",
                                "--request",    "5003",     "--param",   "-1",
                                "--param",      "7",        "--payload", "ab cd",
                                "--seconds",    "2",        "--chunks",  "4",
                                "--wait",       "3",        "--json",    "out.jsonl",
                                "--ply",        "out.ply",  "--sphere",  "1,-2.5,3e2,40"},
                               error);
    ASSERT_TRUE(options) << error;
    EXPECT_FALSE(options->bRegistrationPayload);
    EXPECT_FALSE(options->bWide);
    EXPECT_EQ(options->dwApiVersion, 0x03020100u);
    EXPECT_EQ(options->dwClientFlags, 1u);
    EXPECT_EQ(*options->token, (std::array<uint8_t, 8>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
    EXPECT_EQ(options->requestId, 5003);
    EXPECT_EQ(options->params, (std::vector<int32_t>{-1, 7}));
    EXPECT_EQ(options->payload, (std::vector<uint8_t>{0xAB, 0xCD}));
    EXPECT_EQ(options->dwRunMs, 2000u);
    EXPECT_EQ(options->maxChunks, 4u);
    EXPECT_EQ(options->dwFindServerMs, 3000u);
    EXPECT_EQ(options->jsonPath, "out.jsonl");
    EXPECT_EQ(options->plyPath, "out.ply");
    // The sphere takes signs, fractions and exponents: 3e2 is read as 300. The fourth number is
    // the radius.
    EXPECT_EQ(options->sphere, (std::array<double, 4>{1, -2.5, 300, 40}));
}

TEST(ConsoleOptions, BadOptionsAreRefusedWithTheReason)
{
    struct Case {
        std::vector<const char*> arguments;
        const char* error;
    };
    // Each row pairs a command line with the exact text expected. Several rows sit just past a
    // limit: 256 does not fit a version byte, eight hex digits make four token bytes instead of
    // eight, "abc" leaves half a byte, and a sphere needs exactly four finite numbers with a
    // radius above zero. A missing value and an empty one get different messages. The last rows
    // hold options that are valid one by one but not together, or one --param too many.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--api"}, "--api needs a value"},
        {{"--api", "4.1.0"}, "bad value for --api: '4.1.0'"},
        {{"--api", "4.1.0.256"}, "bad value for --api: '4.1.0.256'"},
        {{"--type", "7"}, "bad value for --type: '7'"},
        {{"--type", "0"}, "bad value for --type: '0'"},
        {{"--token", "00112233"}, "bad value for --token: '00112233'"},
        {{"--payload", "abc"}, "bad value for --payload: 'abc'"},
        {{"--chunks", "0"}, "bad value for --chunks: '0'"},
        {{"--json"}, "--json needs a value"},
        {{"--json", ""}, "bad value for --json: ''"},
        {{"--seconds", "x"}, "bad value for --seconds: 'x'"},
        {{"--ply", ""}, "bad value for --ply: ''"},
        {{"--sphere", "1,2,3"}, "bad value for --sphere: '1,2,3'"},
        {{"--sphere", "1,2,3,4,5"}, "bad value for --sphere: '1,2,3,4,5'"},
        {{"--sphere", "1,2,3,0"}, "bad value for --sphere: '1,2,3,0'"},
        {{"--sphere", "1,2,nan,4"}, "bad value for --sphere: '1,2,nan,4'"},
        {{"--type", "1", "--token", "0011223344556677"}, "--type and --token exclude each other"},
        {{"--param", "1"}, "--param and --payload need --request"},
        {{"--request", "1", "--param", "1", "--param", "2", "--param", "3", "--param", "4", "--param", "5",
          "--param", "6", "--param", "7", "--param", "8"},
         "at most seven --param values"},
    };
    for (const Case& c : cases) {
        std::string error;
        // The expected text is streamed to tell which row failed, as the loop gives no other hint.
        EXPECT_FALSE(Parse(c.arguments, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// The bytes of one field of a packed record, written through a byte view (no
// reference to a packed field).
template <class Record>
std::span<std::byte> FieldBytes(Record& record, std::size_t offset, std::size_t size)
{
    // The caller passes offsetof and sizeof of the same field. The offset plus the size must stay
    // within the record, because subspan does not check its bounds.
    return std::as_writable_bytes(std::span(&record, 1)).subspan(offset, size);
}

// Builds a raw message, header first and payload right behind it. The size copied and the size
// claimed in the header are separate arguments so that a test can make a header that promises more
// than the message holds.
std::vector<uint8_t> Message(int32_t type, int32_t requestId, int32_t result, const void* payload,
                             uint32_t size, uint32_t claimedSize)
{
    sChunkHeader header{};
    header.nType = type;
    header.nRequestId = requestId;
    header.nResult = result;
    header.dwPayloadSize = claimedSize;
    std::vector<uint8_t> message(sizeof header + size);
    std::memcpy(message.data(), &header, sizeof header);
    // Callers without a payload pass a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size != 0) std::memcpy(message.data() + sizeof header, payload, size);
    return message;
}

// Sends a whole record as the payload, with request and result 0 and a truthful size. The record
// is copied byte for byte, so its memory layout is the wire layout.
template <class Record>
std::vector<uint8_t> Message(int32_t type, const Record& record)
{
    return Message(type, 0, 0, &record, sizeof record, sizeof record);
}

TEST(ChunkLine, ResultsHeadersAndBrokenMessages)
{
    struct Case {
        std::vector<uint8_t> message;
        const char* line;
    };
    // Requests and results that have a name show it in brackets, while 4321 and 77 stand as bare
    // numbers. The row that claims 10 bytes but carries 2 must report both figures, and the
    // 31-byte message has no complete header to read, so only its length is given.
    const Case cases[] = {
        {Message(KELTCI_RESULT, 2000, 0, nullptr, 0, 0),
         "1004 KELTCI_RESULT request=2000 (register) result=0 (success) size=0"},
        {Message(KELTCI_RESULT, 2013, 9, nullptr, 0, 0),
         "1004 KELTCI_RESULT request=2013 (send the arm messages) result=9 (not supported) size=0"},
        {Message(KELTCI_RESULT, 2009, 77, "abcd", 4, 4),
         "1004 KELTCI_RESULT request=2009 (get one setting) result=77 size=4"},
        {Message(KELTCI_RESULT, 4321, 1, nullptr, 0, 0),
         "1004 KELTCI_RESULT request=4321 result=1 (failure) size=0"},
        {Message(7777, 0, 0, nullptr, 0, 0), "7777 (unknown type) request=0 result=0 size=0"},
        {Message(7777, 3, 4, "abcde", 5, 5), "7777 (unknown type) request=3 result=4 size=5"},
        {Message(KELTCI_RESULT, 2000, 0, "ab", 2, 10),
         "1004 KELTCI_RESULT request=2000 (register) result=0 (success) size=10 (the message holds 2 payload "
         "bytes)"},
        {std::vector<uint8_t>(31), "message of 31 bytes, shorter than a chunk header"},
    };
    for (const Case& c : cases) EXPECT_EQ(DescribeChunk(c.message, true), c.line);
}

TEST(ChunkLine, ArmProbeAndPositionShowTheirMainFields)
{
    // The braces zero the record, so fields not set here print as 0 and unwritten text is empty.
    sArmInfo arm{};
    platform::WriteUtf16Field(
        "KX7-0042", FieldBytes(arm, offsetof(sArmInfo, wszSerialNumber), sizeof arm.wszSerialNumber));
    platform::WriteUtf16Field("Ready",
                              FieldBytes(arm, offsetof(sArmInfo, wszStatusText), sizeof arm.wszStatusText));
    arm.nMoverType = 1;
    arm.nArmModel = 3;
    arm.dwDataStatus = 2;
    EXPECT_EQ(DescribeChunk(Message(KELTCI_ARM, arm), true),
              "1000 KELTCI_ARM request=0 result=0 size=560 serial=\"KX7-0042\" mover=1 model=3 status=2 "
              "text=\"Ready\"");

    sArmInfoA armA{};
    // The narrow record has its own layout, so offset and size come from sArmInfoA and not from
    // the wide type. Its payload is 420 bytes against 560.
    platform::WriteAnsiField(
        "KX7-0042", FieldBytes(armA, offsetof(sArmInfoA, szSerialNumber), sizeof armA.szSerialNumber));
    armA.nMoverType = -1;
    // The second argument says how to read the payload, false for narrow. The message itself does
    // not tell, as both forms carry the same chunk type.
    EXPECT_EQ(DescribeChunk(Message(KELTCI_ARM, armA), false),
              "1000 KELTCI_ARM request=0 result=0 size=420 serial=\"KX7-0042\" mover=-1 model=0 status=0 "
              "text=\"\"");
    // A narrow payload read as wide is too short for the wide record: header only.
    EXPECT_EQ(DescribeChunk(Message(KELTCI_ARM, armA), true), "1000 KELTCI_ARM request=0 result=0 size=420");

    sProbeInfo probe{};
    probe.qwProbeId = 255;
    probe.nProbeType = 12;
    probe.dDiameter = 6.0;
    platform::WriteUtf16Field(
        "Scanner", FieldBytes(probe, offsetof(sProbeInfo, wszProbeTypeName), sizeof probe.wszProbeTypeName));
    // The literal is split before the 6 because a hex escape takes every hex digit that follows:
    // "\x986" would be one escape, not a byte and a digit.
    platform::WriteUtf16Field(
        "Probe \xC3\x98"
        "6",
        FieldBytes(probe, offsetof(sProbeInfo, wszProbeName), sizeof probe.wszProbeName));
    // The name went into the record as UTF-16 and must come back as the same UTF-8 bytes.
    EXPECT_EQ(
        DescribeChunk(Message(KELTCI_PROBE, probe), true),
        "1001 KELTCI_PROBE request=0 result=0 size=564 probe=255 type=12 (Scanner) name=\"Probe \xC3\x98"
        "6\" diameter=6.0000");

    sPositionDigest position{};
    position.dwPositionFlags = 0x200001;
    position.dwTimeStamp = 1234;
    position.dProbePosition[0] = 1.5;
    position.dProbePosition[1] = -2.25;
    position.dProbePosition[2] = 300;
    // The buttons print as one digit each with index 0 first, so setting index 1 gives 0100.
    position.btButtons[1] = 1;
    EXPECT_EQ(
        DescribeChunk(Message(KELTCI_POSITION, position), true),
        "1002 KELTCI_POSITION request=0 result=0 size=300 valid=1 time=1234 xyz=(1.5000, -2.2500, 300.0000) "
        "buttons=0100 speed=0.0000");
}

}  // namespace
