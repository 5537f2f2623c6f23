// The board table: configuration and status answers in their structure versions,
// the checks of their lengths, and what the table tells about the arm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "arm/arm_result_codes.h"
#include "arm/motherboard/motherboard.h"
#include "tests/arm/support/arm_fixtures.h"
#include "tests/foundation/global_log_capture.h"

namespace {

using armtest::MakeFrame;
using Bytes = std::vector<uint8_t>;

// Writes the high byte first, the order of the 64-bit IDs in the records: 42 becomes seven zero
// bytes and 0x2A. The frame length and the battery level go the other way, low byte first, so this
// helper does not fit them.
void AppendBigEndian64(Bytes& out, uint64_t value)
{
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The fields of a version 2 mother board record, in the order MotherV2 writes them. The defaults
// are values that other tests compare with, such as the probe ID and feature pack 3, so a change
// here changes what those tests must expect.
struct sMotherV2 {
    uint8_t hardware = 10, major = 17, minor = 1;
    uint64_t probeId = 0x0102030405060708ull;
    uint8_t boot = 3, picBoot = 2, picFirmware = 8, featurePack = 3, revision = 1, wifi = 2;
    uint64_t security = 0xAABBCCDDEEFF0011ull;
};

// Builds the 27-byte record: board type 0, three version bytes, the 8-byte probe ID, six single
// bytes, the 8-byte security ID and a closing zero. Version 2 records have no length of their own,
// so a byte more or less here would shift every record behind it.
Bytes MotherV2(const sMotherV2& m = {})
{
    Bytes out{0, m.hardware, m.major, m.minor};
    AppendBigEndian64(out, m.probeId);
    out.insert(out.end(), {m.boot, m.picBoot, m.picFirmware, m.featurePack, m.revision, m.wifi});
    AppendBigEndian64(out, m.security);
    out.push_back(0);
    return out;
}

// Builds the 17-byte version 2 record of a board other than the mother board: nine single bytes
// and the ID. The hardware version 2 and the second specific byte 0x77 are fixed, so that tests
// can find them again in the table.
Bytes BoardV2(uint8_t type, uint8_t subType, uint8_t address, uint8_t specific0 = 0, uint64_t id = 0,
              uint8_t major = 1, uint8_t minor = 0)
{
    Bytes out{type, subType, address, 2, major, minor, 1, specific0, 0x77};
    AppendBigEndian64(out, id);
    return out;
}

// Puts the return code 0 and the record count in front of the records. The mother board is one of
// those counted. The extra zero bytes go behind the records without being counted, which makes an
// answer too long for its count.
Bytes Configuration(uint8_t version, std::vector<Bytes> records, std::size_t extra = 0)
{
    Bytes payload{0, static_cast<uint8_t>(records.size())};
    for (const Bytes& record : records) payload.insert(payload.end(), record.begin(), record.end());
    payload.insert(payload.end(), extra, 0);
    return MakeFrame('C', version, payload);
}

// Picks the parser by the structure version in byte 3 of the answer, as each version has its own
// method. Versions above 1 all go to the version 2 parser.
bool Store(COrxMotherboard& board, const Bytes& answer)
{
    switch (answer[3]) {
        case 0:
            return board.StoreConfiguration(answer);
        case 1:
            return board.StoreConfigurationV1(answer);
        default:
            return board.StoreConfigurationV2(answer);
    }
}

// A mother board, 7 ZT encoders of every model, an event board.
Bytes SevenAxisV2(const sMotherV2& mother = {})
{
    std::vector<Bytes> records{MotherV2(mother)};
    // The upper four bits of the specific byte carry the model index and the lower four are filled
    // with ones, which the parser must drop: axis 4 gives 0x3F, index 3, the fourth model. The IDs
    // run from 0xE1 to 0xE7, one for each axis.
    for (uint8_t axis = 1; axis <= 7; ++axis)
        records.push_back(BoardV2(1, 2, axis, static_cast<uint8_t>((axis - 1) << 4 | 0x0F), 0xE0 + axis));
    records.push_back(BoardV2(2, 2, 8, 0, 0xEB));
    return Configuration(2, records);
}

// Follows one full answer into the table and out through the getters. The axis letter comes from
// the board address, 1 being 'A', and the component IDs are those of the seven encoders, without
// the event board's 0xEB.
TEST(MotherboardConfigurationTest, SevenZtEncodersAndAnEventBoard)
{
    COrxMotherboard board;
    ASSERT_TRUE(board.StoreConfigurationV2(SevenAxisV2()));
    EXPECT_EQ(board.GetLastErrorCode(), 0u);
    EXPECT_EQ(board.GetBoardCount(), 9u);
    EXPECT_EQ(board.GetNumberOfBoards(BOARD_ENCODER), 7u);
    const char* models[] = {"ZT30", "ZT50", "ZT80", "ZT40-ROVA", "ZT50-QTN", "ZT40-GUP", "ZT40-JW"};
    for (uint32_t n = 0; n < 7; ++n) {
        const sBoardInfo* encoder = board.GetEncoderBoardData(n);
        ASSERT_NE(encoder, nullptr);
        EXPECT_EQ(encoder->encoder.byAxisLetter, 'A' + n);
        EXPECT_STREQ(EncoderModelLabel(encoder->encoder.dwModelIndex), models[n]);
        EXPECT_EQ(encoder->abyBoardSpecificData[1], 0x77);
        EXPECT_EQ(encoder->qwBoardID, 0xE1u + n);
    }
    const sBoardInfo* mother = board.GetMotherBoardData();
    ASSERT_NE(mother, nullptr);
    EXPECT_EQ(board.GetProbeID(), 0x0102030405060708ull);
    EXPECT_EQ(mother->mother.qwArmSecurityID, 0xAABBCCDDEEFF0011ull);
    EXPECT_EQ(mother->mother.dwWiFiChipsetType, 2u);
    EXPECT_EQ(board.GetEventBoardData(0)->dwSubType, 2u);
    // This is a free function without a board argument, so what it tells is kept outside the board
    // object. The second configuration further down, with feature pack 2, must switch it off
    // again.
    EXPECT_TRUE(IsFeaturePackId3Arm());

    uint64_t ids[7] = {};
    uint32_t count = 0;
    ASSERT_TRUE(board.GetComponentIDs(&count, ids));
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(ids[6], 0xE7u);
    // The list is not cut to fit: room for two IDs when there are seven is an error. A null count
    // is refused as a bad argument.
    uint64_t small[2] = {};
    EXPECT_FALSE(board.GetComponentIDs(&count, small));
    EXPECT_EQ(board.GetLastErrorCode(), armcode::kInsufficientBuffer);
    EXPECT_FALSE(board.GetComponentIDs(nullptr, ids));
    EXPECT_EQ(board.GetLastErrorCode(), armcode::kBadArgument);

    sMotherV2 otherPack;
    otherPack.featurePack = 2;
    ASSERT_TRUE(board.StoreConfigurationV2(SevenAxisV2(otherPack)));
    EXPECT_FALSE(IsFeaturePackId3Arm());
}

// The older layouts carry less. A version 0 encoder record is 13 bytes and has no sub-type and no
// firmware minor, which reads as 0; version 1 slave records are 16 bytes. A value the record lacks
// gets a default, such as Wi-Fi chipset 1 for the mother board.
TEST(MotherboardConfigurationTest, VersionZeroAndOneRecords)
{
    COrxMotherboard board;
    Bytes mother0{0, 9, 4, 0};
    // These 17 bytes lie between the versions and the probe ID. Filled with 0xEE, they would show
    // up in the ID if the parser read it from a wrong offset.
    mother0.insert(mother0.end(), 17, 0xEE);  // not used
    AppendBigEndian64(mother0, 0x1122334455667788ull);
    Bytes encoder0{1, 3, 7, 2, 5};  // type, address, hardware, boot, firmware major
    AppendBigEndian64(encoder0, 0xC3);
    ASSERT_TRUE(board.StoreConfiguration(Configuration(0, {mother0, encoder0})));
    EXPECT_EQ(board.GetProbeID(), 0x1122334455667788ull);
    const sBoardInfo* encoder = board.GetEncoderBoardData(0);
    EXPECT_EQ(encoder->byAddress, 3);
    EXPECT_EQ(encoder->byHardwareVersion, 7);
    EXPECT_EQ(encoder->byBootVersion, 2);
    EXPECT_EQ(encoder->byFirmwareMajor, 5);
    EXPECT_EQ(encoder->byFirmwareMinor, 0);
    EXPECT_EQ(encoder->encoder.byAxisLetter, 'C');
    EXPECT_EQ(board.GetMotherBoardData()->mother.dwWiFiChipsetType, 1u);

    Bytes mother1{0, 9, 17, 1};
    AppendBigEndian64(mother1, 42);
    Bytes probe1{3, 0, 9, 2, 4, 1, 7, 3};  // type, sub-type, address, hardware, major, minor, build, boot
    AppendBigEndian64(probe1, 0xB9);
    // The same board object is used again. Storing replaces the table and does not add to it, so
    // the count at the end is 2 and not 4.
    ASSERT_TRUE(board.StoreConfigurationV1(Configuration(1, {mother1, probe1})));
    const sBoardInfo* probe = board.GetProbeBoardData(0);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->byFirmwareBuild, 7);
    EXPECT_EQ(probe->byBootVersion, 3);
    EXPECT_EQ(probe->qwBoardID, 0xB9u);
    EXPECT_EQ(board.GetBoardCount(), 2u);
}

// The record's own sub-type and hardware bytes must be passed over: the table takes them from the
// mother board's feature pack, 2, and its revision, 5. Address, firmware and boot version do come
// from the record.
TEST(MotherboardConfigurationTest, FeaturePackBoardTakesItsKindFromTheMotherBoard)
{
    COrxMotherboard board;
    sMotherV2 mother;
    mother.featurePack = 2;
    mother.revision = 5;
    // Each byte that must be ignored is 0x99. The ten behind the boot version bring the record to
    // the common 17 bytes, and the board ID stays 0 in spite of them.
    Bytes featurePack{4, 0x99, 10, 0x99, 3, 4, 6};
    featurePack.insert(featurePack.end(), 10, 0x99);
    ASSERT_TRUE(board.StoreConfigurationV2(Configuration(2, {MotherV2(mother), featurePack})));
    const sBoardInfo* fp = board.GetBoardData(1);
    EXPECT_EQ(fp->dwSubType, 2u);
    EXPECT_EQ(fp->byHardwareVersion, 5);
    EXPECT_EQ(fp->byAddress, 10);
    EXPECT_EQ(fp->byFirmwareMajor, 3);
    EXPECT_EQ(fp->byFirmwareMinor, 4);
    EXPECT_EQ(fp->byBootVersion, 6);
    EXPECT_EQ(fp->qwBoardID, 0u);
}

// Bad answers are refused with a clear code, nothing is read past the message, and
// the table is left empty rather than half filled.
TEST(MotherboardConfigurationTest, BadAnswersAreRefused)
{
    // Type 4 is known to version 2 only. In both older versions it must be refused as a bad board
    // type, although the record has the right length.
    Bytes v1Type4{4, 0, 9, 2, 4, 1, 7, 3};
    AppendBigEndian64(v1Type4, 1);
    Bytes v0Type4{4, 3, 7, 2, 5};
    AppendBigEndian64(v0Type4, 1);
    Bytes mother1{0, 9, 17, 1};
    AppendBigEndian64(mother1, 42);
    // Five bytes are missing from the last record, and the length in the header is rewritten to
    // match: 169 - 5 = 164 bytes. The frame is thus sound in itself, and only the check of the
    // records against the count can find the fault.
    Bytes cutShort = SevenAxisV2();
    cutShort.erase(cutShort.end() - 5, cutShort.end());
    cutShort[0] = static_cast<uint8_t>(cutShort.size());
    cutShort[1] = static_cast<uint8_t>(cutShort.size() >> 8);
    // The count 22 comes with no records, yet the expected code is "too many" and not "bad
    // length": the count is held against its limit before the lengths. A count of 3 without
    // records gives the length error.
    Bytes tooMany = MakeFrame('C', 2, {0, 22});
    // Eleven boards are within the limit of 21, but ten encoders are more than an event has room
    // for, so encoders need a limit of their own.
    std::vector<Bytes> tenEncoders{MotherV2()};
    for (uint8_t axis = 1; axis <= 10; ++axis) tenEncoders.push_back(BoardV2(1, 0, axis));
    Bytes wrongLetter = SevenAxisV2();
    wrongLetter[2] = 'S';
    Bytes notSupported = MakeFrame('C', 2, {3, 0});

    // An answer refused by its header leaves the table as it was; one refused in its
    // records leaves it empty.
    struct {
        const char* name;
        Bytes answer;
        uint32_t code;
        uint32_t boardsAfter;
    } cases[] = {
        {"type 6 in version 2", Configuration(2, {MotherV2(), BoardV2(6, 0, 1)}), armcode::kBadSlaveboardType,
         0},
        {"type 4 in version 1", Configuration(1, {mother1, v1Type4}), armcode::kBadSlaveboardType, 0},
        {"type 4 in version 0", Configuration(0, {v0Type4}), armcode::kBadSlaveboardType, 0},
        {"one byte too many", Configuration(2, {MotherV2(), BoardV2(1, 2, 1)}, 1), armcode::kBadMessageLength,
         0},
        {"records cut short", cutShort, armcode::kBadMessageLength, 0},
        {"count without records", MakeFrame('C', 2, {0, 3}), armcode::kBadMessageLength, 0},
        {"more than 21 boards", tooMany, armcode::kTooManyElements, 0},
        {"more encoders than an event holds", Configuration(2, tenEncoders), armcode::kTooManyElements, 0},
        {"shorter than its header", MakeFrame('C', 2, {0}), armcode::kBadMessageLength, 9},
        {"another letter", wrongLetter, armcode::kBadAnswer, 9},
        {"return code 3", notSupported, armcode::kNotSupportedByArm, 9},
    };
    // Each case starts from a full table of nine boards. The count afterwards therefore tells an
    // untouched table, 9, from an emptied one, 0.
    for (const auto& c : cases) {
        COrxMotherboard board;
        ASSERT_TRUE(board.StoreConfigurationV2(SevenAxisV2()));
        EXPECT_FALSE(Store(board, c.answer)) << c.name;
        EXPECT_EQ(board.GetLastErrorCode(), c.code) << c.name;
        EXPECT_EQ(board.GetBoardCount(), c.boardsAfter) << c.name;
    }
}

// Mother board, ZT encoder, sub-type 0 encoder, event, probe, self-monitoring and
// feature-pack boards.
Bytes MixedTableV2()
{
    // The order counts: status records carry no address and are matched to the boards by their
    // place in this table. The feature-pack record is written out by hand and is as long as the
    // other 17-byte ones.
    return Configuration(2,
                         {MotherV2(), BoardV2(1, 2, 1), BoardV2(1, 0, 2), BoardV2(2, 2, 8), BoardV2(3, 0, 9),
                          BoardV2(5, 0, 0x1A), Bytes{4, 0, 10, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
}

TEST(MotherboardStatusTest, EachVersionFillsTheTable)
{
    // Mother: error, flags, battery (2), [base], external.
    const Bytes v0 = MakeFrame('S', 0,
                               {0, 1, 0x21, 0x34, 0x03, 22, /*ZT*/ 2, 0x85, 41, /*VX*/ 0, 0x80, 42,
                                /*event*/ 0, 7, 0, /*probe*/ 0, 9, 0});
    // Version 1 adds the base temperature to the mother part, a fourth byte to each encoder and a
    // record for the self-monitoring board. Version 2 adds two bus voltage bytes to each encoder.
    // The feature-pack board has no status record in the three versions.
    const Bytes v1 = MakeFrame('S', 1, {0,    1,  0x21,        0x34,     0x03, 30,          22,   /*ZT*/ 2,
                                        0x85, 41, 45,          /*VX*/ 0, 0x80, 42,          46,   /*event*/ 0,
                                        7,    0,  /*probe*/ 0, 9,        0,    /*SMART*/ 0, 0x11, 0x33});
    const Bytes v2 = MakeFrame(
        'S', 2,
        {0,           1,    0x21, 0x34, 0x03, 30,   22,          /*ZT*/ 2, 0x85, 41,          45, 0x60, 0x09,
         /*VX*/ 0,    0x80, 42,   46,   0x61, 0x09, /*event*/ 0, 7,        0,    /*probe*/ 0, 9,  0,
         /*SMART*/ 0, 0x12, 0x33});
    // A new board for each version keeps the values of one answer out of the next, above all the
    // initial status, which is kept from the first answer on.
    for (const Bytes* answer : {&v0, &v1, &v2}) {
        COrxMotherboard board;
        ASSERT_TRUE(board.StoreConfigurationV2(MixedTableV2()));
        ASSERT_TRUE(board.StoreStatus(*answer)) << int((*answer)[3]);
        const uint8_t version = (*answer)[3];
        const sBoardInfo* mother = board.GetMotherBoardData();
        EXPECT_EQ(mother->mother.byBoardErrorCode, 1);
        EXPECT_EQ(mother->mother.byStatusFlags, 0x21);
        // Low byte first: 0x34, 0x03 is 0x0334.
        EXPECT_EQ(mother->mother.wBatteryLevel, 0x0334);
        EXPECT_EQ(mother->mother.byBaseTemperature, version == 0 ? 0 : 30);
        EXPECT_EQ(mother->mother.byExternalTemperature, 22);
        const sBoardInfo* zt = board.GetEncoderBoardData(0);
        EXPECT_EQ(zt->encoder.byBoardErrorCode, 2);
        EXPECT_EQ(zt->encoder.byBoardStatus, 0x85);
        EXPECT_EQ(zt->encoder.byHousingTemperature, 41);
        EXPECT_EQ(zt->encoder.byEncoderTemperature, version == 0 ? 0 : 45);
        // The bytes 0x60, 0x09 make 0x0960. The second encoder sends two such bytes as well; they
        // must be stepped over even though they are not kept, or the records behind it would be
        // read from the wrong place.
        EXPECT_EQ(zt->encoder.wArmBusVoltage, version == 2 ? 0x0960 : 0);
        // The bus voltage is kept for ZT encoders only.
        EXPECT_EQ(board.GetEncoderBoardData(1)->encoder.wArmBusVoltage, 0);
        EXPECT_EQ(board.GetEventBoardData(0)->other.byBoardStatus, 7);
        EXPECT_EQ(board.GetProbeBoardData(0)->other.byBoardStatus, 9);
        const sBoardInfo* smart = board.GetSMARTBoardData(0);
        EXPECT_EQ(smart->other.byThirdStatus, version == 0 ? 0 : 0x33);
        EXPECT_EQ(smart->other.byInitialBoardStatus, version == 0 ? 0 : version == 1 ? 0x11 : 0x12);
    }
}

// The current status follows each answer, 0x44 and then 0x55, while the initial one holds on to
// 0x44. In the payload, seven mother board bytes come before the error, status and third status of
// this board.
TEST(MotherboardStatusTest, SelfMonitoringInitialStatusIsTheFirstOneSeen)
{
    COrxMotherboard board;
    ASSERT_TRUE(board.StoreConfigurationV2(Configuration(2, {MotherV2(), BoardV2(5, 0, 0x1A)})));
    ASSERT_TRUE(board.StoreStatus(MakeFrame('S', 1, {0, 0, 0, 0, 0, 0, 0, 0, 0x44, 0})));
    ASSERT_TRUE(board.StoreStatus(MakeFrame('S', 1, {0, 0, 0, 0, 0, 0, 0, 0, 0x55, 0})));
    EXPECT_EQ(board.GetSMARTBoardData(0)->other.byBoardStatus, 0x55);
    EXPECT_EQ(board.GetSMARTBoardData(0)->other.byInitialBoardStatus, 0x44);
}

// Builds the frame anew instead of appending to it, so that the length in the header counts the
// added byte. Letter and version are taken over from the answer, whose first four bytes are the
// header.
Bytes OneByteMore(const Bytes& answer)
{
    Bytes payload(answer.begin() + 4, answer.end());
    payload.push_back(0);
    return MakeFrame(static_cast<char>(answer[2]), answer[3], payload);
}

// The battery level shows whether anything was written. In the case with the short encoder records
// the mother board part is good and holds 0x0334, yet the level must stay 0: the whole length is
// checked before the first value is stored.
TEST(MotherboardStatusTest, BadStatusAnswersAreRefusedAndChangeNothing)
{
    const Bytes good = MakeFrame('S', 1, {0,    1,  0x21, 0x34, 0x03, 30, 22, 2, 0x85, 41, 45,   0,
                                          0x80, 42, 46,   0,    7,    0,  0,  9, 0,    0,  0x11, 0x33});
    // With 3-byte encoder records the payload is 22 bytes where the table asks for 7 + 2 x 4 + 3 x
    // 3 = 24.
    Bytes shortEncoders = MakeFrame(
        'S', 1, {0, 1, 0x21, 0x34, 0x03, 30, 22, 2, 0x85, 41, 0, 0x80, 42, 0, 7, 0, 0, 9, 0, 0, 0x11, 0x33});
    Bytes wrongLetter = good;
    wrongLetter[2] = 'C';
    struct {
        const char* name;
        Bytes answer;
        uint32_t code;
    } cases[] = {
        {"version 3", MakeFrame('S', 3, {0, 0, 0, 0, 0, 0}), armcode::kUnsupportedStructureVersion},
        {"3-byte encoder records in version 1", shortEncoders, armcode::kBadMessageLength},
        {"another letter", wrongLetter, armcode::kBadAnswer},
        {"shorter than its header", Bytes{4, 0, 'S', 1}, armcode::kBadMessageLength},
    };
    for (const auto& c : cases) {
        COrxMotherboard board;
        ASSERT_TRUE(board.StoreConfigurationV2(MixedTableV2()));
        EXPECT_FALSE(board.StoreStatus(c.answer)) << c.name;
        EXPECT_EQ(board.GetLastErrorCode(), c.code) << c.name;
        EXPECT_EQ(board.GetMotherBoardData()->mother.wBatteryLevel, 0) << c.name;
    }

    // The configuration accepts encoder sub-type 3, but the status does not: the record layout
    // depends on the sub-type, so a board of an unknown one cannot be read.
    COrxMotherboard unknownSubType;
    ASSERT_TRUE(unknownSubType.StoreConfigurationV2(Configuration(2, {MotherV2(), BoardV2(1, 3, 1)})));
    EXPECT_FALSE(unknownSubType.StoreStatus(MakeFrame('S', 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(unknownSubType.GetLastErrorCode(), armcode::kBadSlaveboardType);
}

// A newer arm may add bytes after the records: they are ignored, and said once a link.
TEST(MotherboardStatusTest, LongerStatusAnswersAreAcceptedAndLoggedOnce)
{
    testsupport::GlobalLogCapture log;
    const Bytes good = MakeFrame('S', 1, {0,    1,  0x21, 0x34, 0x03, 30, 22, 2, 0x85, 41, 45,   0,
                                          0x80, 42, 46,   0,    7,    0,  0,  9, 0,    0,  0x11, 0x33});
    Bytes fiveMore = OneByteMore(OneByteMore(OneByteMore(OneByteMore(OneByteMore(good)))));
    // Byte 8 is the high byte of the battery level, four header bytes and four payload bytes in,
    // so 0x0334 becomes 0x0434. The new level proves that the second long answer is stored too,
    // although it is not logged again.
    fiveMore[8] = 0x04;  // another battery level
    COrxMotherboard board;
    ASSERT_TRUE(board.StoreConfigurationV2(MixedTableV2()));
    ASSERT_TRUE(board.StoreStatus(OneByteMore(good)));
    EXPECT_EQ(board.GetMotherBoardData()->mother.wBatteryLevel, 0x0334);
    ASSERT_TRUE(board.StoreStatus(fiveMore));
    EXPECT_EQ(board.GetMotherBoardData()->mother.wBatteryLevel, 0x0434);
    EXPECT_EQ(board.GetEncoderBoardData(1)->encoder.byBoardStatus, 0x80);
    const auto ignored = [&] {
        const auto lines = log.Lines();
        // Counts by the start and the end of the message only, as the part between them is not
        // fixed here.
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("Warn|Status answer of ") &&
                   line.ends_with("the bytes after them are ignored");
        });
    };
    EXPECT_EQ(ignored(), 1);
    // A new link says it again.
    board.ResetState();
    ASSERT_TRUE(board.StoreConfigurationV2(MixedTableV2()));
    ASSERT_TRUE(board.StoreStatus(OneByteMore(good)));
    EXPECT_EQ(ignored(), 2);
}

TEST(MotherboardStatusTest, InitialisationTakesAStatusOneByteLonger)
{
    platform::FakeClock clock;
    simarm::sSimArmConfig config = simarm::DefaultSimArmConfig();
    // The same tolerance, seen from the whole start-up: Initialize asks for a status itself and
    // would fail if one extra byte were refused.
    config.statusExtraBytes = 1;
    simarm::cSimArm sim(config, clock);
    armtest::cScriptedLink link(&sim);
    ASSERT_TRUE(link.Open());
    ASSERT_TRUE(link.Board().Initialize()) << std::hex << link.Board().GetLastErrorCode();
    EXPECT_EQ(link.Board().GetMotherBoardData()->mother.wBatteryLevel, config.mother.batteryLevel);
}

// An empty table means there is nothing to fill. The answer holds only its return code, not even
// the mother board's values, and still counts as a success.
TEST(MotherboardStatusTest, StatusWithoutConfigurationParsesNoRecords)
{
    COrxMotherboard board;
    EXPECT_TRUE(board.StoreStatus(MakeFrame('S', 2, {0})));
    EXPECT_EQ(board.GetBoardCount(), 0u);
}

// Gives the board a table of the mother board alone and a status with the wanted level, split low
// byte first: 704 = 0x02C0 goes out as 0xC0, 0x02. The checks are EXPECT because an ASSERT can
// only stand in a function returning void. The reference returned is the caller's own board.
COrxMotherboard& WithBattery(COrxMotherboard& board, uint16_t level)
{
    EXPECT_TRUE(board.StoreConfigurationV2(Configuration(2, {MotherV2()})));
    EXPECT_TRUE(board.StoreStatus(
        MakeFrame('S', 1, {0, 0, 0, static_cast<uint8_t>(level), static_cast<uint8_t>(level >> 8), 0, 0})));
    return board;
}

// The scale runs in a straight line from 704, 0 %, to 818, 100 %: for 760 it is 56 / 114, cut to
// 49. Higher levels stay at 100. Below 704, or without a mother board, the result is -1, which is
// no percentage and must not be shown as one.
TEST(MotherboardBoardsTest, BatteryPercentage)
{
    struct {
        uint16_t level;
        int32_t percent;
    } cases[] = {{818, 100}, {1000, 100}, {704, 0}, {700, -1}, {760, 49}, {0, -1}};
    for (const auto& c : cases) {
        COrxMotherboard board;
        EXPECT_EQ(WithBattery(board, c.level).GetBatteryPercentage(), c.percent) << c.level;
    }
    COrxMotherboard empty;
    EXPECT_EQ(empty.GetBatteryPercentage(), -1);
}

TEST(MotherboardBoardsTest, CapabilitiesFollowTheMotherBoardVersions)
{
    // Firmware numbers compare only within one hardware version: hardware 10 with 0.7 can do more
    // than hardware 9 with 17.1. The pairs of rows lie on both sides of a limit, such as 0.6 and
    // 0.7 for the security ID, or 17.0 and 17.1 for the external trigger counter.
    struct {
        uint8_t hardware, major, minor, pic, featurePack;
        bool securityId, eventCounter, externalCounter, powerOff, melodies, powerInfo;
    } cases[] = {
        {10, 0, 7, 8, 0, true, true, true, false, true, false},
        {10, 2, 9, 8, 3, true, true, true, true, true, true},
        {10, 2, 9, 7, 2, true, true, true, false, true, true},
        {9, 17, 1, 8, 0, false, false, true, false, true, true},
        {9, 17, 0, 8, 0, false, false, false, false, true, true},
        {9, 16, 11, 8, 0, false, false, false, false, false, true},
        {10, 0, 6, 8, 0, false, true, true, false, true, false},
    };
    for (const auto& c : cases) {
        sMotherV2 mother;
        mother.hardware = c.hardware;
        mother.major = c.major;
        mother.minor = c.minor;
        mother.picFirmware = c.pic;
        mother.featurePack = c.featurePack;
        COrxMotherboard board;
        ASSERT_TRUE(board.StoreConfigurationV2(Configuration(2, {MotherV2(mother)})));
        const std::string label =
            std::to_string(c.hardware) + " " + std::to_string(c.major) + "." + std::to_string(c.minor);
        EXPECT_EQ(board.IsArmSecurityIDSupported(), c.securityId) << label;
        EXPECT_EQ(board.IsEventBoardTriggerCounterSupported(), c.eventCounter) << label;
        EXPECT_EQ(board.IsExternalTriggerCounterSupported(), c.externalCounter) << label;
        EXPECT_EQ(board.IsPowerOffEventSupported(), c.powerOff) << label;
        EXPECT_EQ(board.IsPlayMelodySupported(), c.melodies) << label;
        EXPECT_EQ(board.IsPowerInfoAvailable(), c.powerInfo) << label;
    }
    // Without a mother board record there are no versions to go by, and the answer is no.
    COrxMotherboard empty;
    EXPECT_FALSE(empty.IsArmSecurityIDSupported());
    EXPECT_FALSE(empty.IsPowerInfoAvailable());
    EXPECT_FALSE(empty.IsPlayMelodySupported());
}

TEST(MotherboardBoardsTest, EncoderResetFlags)
{
    COrxMotherboard board;
    ASSERT_TRUE(board.StoreConfigurationV2(Configuration(2, {MotherV2()})));
    // With no encoder in the table none is left to be reset, so the answer is yes.
    EXPECT_TRUE(board.AreAllEncodersReset());
    ASSERT_TRUE(
        board.StoreConfigurationV2(Configuration(2, {MotherV2(), BoardV2(1, 0, 1), BoardV2(1, 0, 2)})));
    // Bit 7 of an encoder's status is its reset flag. The second encoder has 0x7F, every bit but
    // that one, so no other bit may pass for it. Index 2 is past the last encoder and counts as
    // not reset.
    ASSERT_TRUE(board.StoreStatus(MakeFrame('S', 1, {0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0x7F, 0, 0})));
    EXPECT_TRUE(board.IsEncoderReset(0));
    EXPECT_FALSE(board.IsEncoderReset(1));
    EXPECT_FALSE(board.IsEncoderReset(2));
    EXPECT_FALSE(board.AreAllEncodersReset());
}

// An unlisted code such as 1 gets a text as well and no null pointer, so callers can print the
// result unchecked.
TEST(MotherboardBoardsTest, EncoderErrorTexts)
{
    struct {
        uint32_t code;
        const char* text;
    } cases[] = {{0, "No error"},
                 {257, "Invalid Angle"},
                 {260, "Required accuracy of angle data are not given"},
                 {271, "Overflow at parameter values"},
                 {276, "Positive exposure dynamic overflow"},
                 {277, "Negative exposure dynamic overflow"},
                 {301, "Too less peaks detected"},
                 {307, "No peak decoding possible"},
                 {309, "Too less valid finepeaks"},
                 {1, "No description"}};
    for (const auto& c : cases) EXPECT_STREQ(COrxMotherboard::GetEncoderErrorText(c.code), c.text) << c.code;
}

}  // namespace
