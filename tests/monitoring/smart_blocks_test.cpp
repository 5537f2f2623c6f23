/*
 * Checks the binary SMART block kept in an arm's memory, first as bytes and then as exported and
 * imported by the monitoring engine. A block is a 32-byte header followed by records of 20 bytes,
 * with numbers stored low byte first. The plain tests call the encoder and decoders directly. The
 * SmartBlocksTest cases build blocks with the same encoder, hand two at a time to the import, and
 * check which one is chosen, what reaches the database and what is logged.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "foundation/error_raising.h"
#include "monitoring/engine/smart_block.h"
#include "monitoring/engine/smart_time.h"
#include "monitoring/statements/sample_statements.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/monitoring/smart_fixture.h"

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

// Lets expected bytes be written as plain integers and characters. A value above 255 would keep
// only its low eight bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

// Builds the number byte by byte, since header fields start at odd offsets such as 3 and 7. The
// top byte is widened to unsigned first, because shifting 0x80 or more by 24 would reach the sign
// bit of an int. The caller must make sure that four bytes are there.
uint32_t Le32(const std::vector<uint8_t>& bytes, std::size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

TEST(SmartBlockTest, TheEmptyBlockIsAHeaderOfThirtyTwoBytes)
{
    std::vector<uint8_t> expected(32, 0);
    expected[0] = 'r';
    expected[1] = '-';
    expected[2] = 1;
    EXPECT_EQ(EncodeSMARTBlock({}, {}), expected);
}

TEST(SmartBlockTest, ARecordIsTwentyBytesBehindTheUnalignedHeaderFields)
{
    const sSMARTBlockHeader header{0x11223344, 7, 1};
    const sSMARTBlockRecord record{0x0002FFFF, 90200, 1.5f, 776520000, 776520001};
    const std::vector<uint8_t> block = EncodeSMARTBlock(header, std::span(&record, 1));
    ASSERT_EQ(block.size(), 52u);
    // The date of the newest update stands at offset 3, the write count at 7, the count at 11.
    EXPECT_THAT(std::vector<uint8_t>(block.begin(), block.begin() + 13),
                ElementsAreArray(Bytes({'r', '-', 1, 0x44, 0x33, 0x22, 0x11, 7, 0, 0, 0, 1, 0})));
    // In order these are the parameters, the indicator, the value and two dates. For example,
    // 90200 is 0x00016058 and gives 58 60 01 00, and 1.5f is 0x3FC00000 and gives 00 00 C0 3F.
    EXPECT_THAT(std::vector<uint8_t>(block.begin() + 32, block.end()),
                ElementsAreArray(Bytes({0xFF, 0xFF, 0x02, 0x00, 0x58, 0x60, 0x01, 0x00, 0x00, 0x00,
                                        0xC0, 0x3F, 0x40, 0xC1, 0x48, 0x2E, 0x41, 0xC1, 0x48, 0x2E})));
    std::string reason;
    const auto back = DecodeSMARTBlockHeader(block, 0, reason);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->LastUpdateDateTime, 0x11223344u);
    const auto records = DecodeSMARTBlockRecords(block, *back, 0, reason);
    ASSERT_TRUE(records);
    EXPECT_EQ((*records)[0].IndicatorID, 90200u);
    EXPECT_EQ((*records)[0].Value, 1.5f);
}

TEST(SmartBlockTest, ABlockShorterThanItsRecordsIsInvalid)
{
    const sSMARTBlockRecord records[2] = {};
    std::vector<uint8_t> block = EncodeSMARTBlock({1, 1, 2}, records);
    // Two records need 32 + 2 * 20 = 72 bytes, so 71 remain. The header is still whole and
    // decodes, and only the records are refused.
    block.pop_back();
    std::string reason;
    const auto header = DecodeSMARTBlockHeader(block, 1, reason);
    ASSERT_TRUE(header);
    EXPECT_FALSE(DecodeSMARTBlockRecords(block, *header, 1, reason));
    EXPECT_EQ(reason, "Block 1: Invalid size: 71 bytes for 2 records (72 needed)");
}

TEST(SmartBlockTest, MoreRecordsThanTheArmHoldsAreRefused)
{
    const std::vector<sSMARTBlockRecord> fits(kSMARTBlockMaxRecords);
    EXPECT_EQ(kSMARTBlockMaxRecords, 406u);
    // 406 records take 32 + 406 * 20 = 8152 bytes, while one more would need 8172.
    EXPECT_TRUE(FitsSMARTBlockArea(EncodeSMARTBlock({}, fits).size()));
    EXPECT_FALSE(FitsSMARTBlockArea(8161));
    const std::vector<sSMARTBlockRecord> tooMany(kSMARTBlockMaxRecords + 1);
    // The encoder throws instead of cutting the list, so a caller has to drop records beforehand,
    // as the export does.
    EXPECT_THROW(EncodeSMARTBlock({}, tooMany), cRaisedError);
}

// Starts each test with three defined indicators, a selected arm and a running session.
class SmartBlocksTest : public testsupport::SmartTest {
protected:
    SmartBlocksTest()
    {
        Open();
        Define(10700, 0);
        Define(90100, 0, 3);  // an event indicator
        Define(90300, 0);
        Connect();
    }
    // Gives the fake clock's time in the seconds that blocks use for their dates. UnixNow serves
    // for database rows instead, and the two must not be mixed.
    uint32_t SmartNow()
    {
        uint32_t seconds = 0;
        SmartTimeToSeconds(m_Clock.UtcTime(), seconds);
        return seconds;
    }
    // Takes the count from the records, so header and content agree. Tests that need a damaged
    // block change its bytes afterwards.
    std::vector<uint8_t> Block(uint32_t lastUpdate, uint32_t writeCycles,
                               std::vector<sSMARTBlockRecord> records = {})
    {
        return EncodeSMARTBlock({lastUpdate, writeCycles, static_cast<uint16_t>(records.size())}, records);
    }
};

TEST_F(SmartBlocksTest, AnExportHoldsTheValuesOfEveryIndicatorButEvents)
{
    std::vector<uint8_t> block;
    ASSERT_EQ(m_Smart->ExportToArmMemoryBlock(block, false), 0u);
    EXPECT_EQ(block, Block(0, 1));  // nothing yet: a header numbered as the first write

    // This value is pushed two seconds before the one for 10700, so the two records carry
    // different dates.
    ASSERT_EQ(m_Smart->PushIndicator(90300, 1e40, 0, 2, 1), 0u);
    ASSERT_EQ(m_Smart->PushIndicator(90100, 1, 1, 2, 1), 0u);
    Advance(2s);
    ASSERT_EQ(m_Smart->PushIndicator(10700, 21.5, 0, kNoParameter, kNoParameter), 0u);
    ASSERT_EQ(m_Smart->ExportToArmMemoryBlock(block, true), 0u);
    EXPECT_EQ(m_Smart->GetSampleStackCount(), 0u);
    // Three indicators have values but only two records are written, because 90100 is an event
    // indicator.
    ASSERT_EQ(block.size(), 32u + 2 * 20u);
    EXPECT_EQ(Le32(block, 3), SmartNow());  // the newest update
    // Still 1 after a second export, so exporting alone doesn't advance the write count.
    EXPECT_EQ(Le32(block, 7), 1u);
    // A missing parameter is 0xFFFF, and two of them fill the whole field.
    EXPECT_EQ(Le32(block, 32), 0xFFFFFFFFu);
    EXPECT_EQ(Le32(block, 36), 10700u);
    float value = 0;
    std::memcpy(&value, block.data() + 40, 4);
    EXPECT_EQ(value, 21.5f);
    // The first parameter is in the upper half and the second in the lower, so 2 and 1 give
    // 0x00020001.
    EXPECT_EQ(Le32(block, 52), 0x00020001u);
    EXPECT_EQ(Le32(block, 56), 90300u);
    std::memcpy(&value, block.data() + 60, 4);
    EXPECT_TRUE(std::isinf(value));  // 1e40 does not fit single precision
    // The second record starts at 52 and its start date is 12 bytes further on.
    EXPECT_EQ(Le32(block, 64), SmartNow() - 2);
}

TEST_F(SmartBlocksTest, AnExportLeavesOutTheValuesUpdatedLongestAgo)
{
    // 410 values of the arm, boards 0 to 3 updated a second before the others.
    const uint32_t now = UnixNow();
    m_Smart->DB().RunTransaction([&] {
        for (uint16_t board = 0; board < 410; ++board) {
            sIndicatorSampleRow row;
            row.ArmID = 1;
            row.IndicatorID = 90300;
            row.Parameter1 = board;
            row.Parameter2 = 0;
            row.StartedOn = row.EndedOn = row.CreatedOn = now;
            // Boards 0 to 3 are exactly the 410 - 406 = 4 values too many, so the export has to
            // drop these and no others.
            row.UpdatedOn = board < 4 ? now - 1 : now;
            InsertIndicatorSample(m_Smart->DB(), 0, row);
        }
        return 0;
    });
    // The rows went straight into the table, and the engine takes them up only when the arm is
    // selected again.
    ASSERT_EQ(m_Smart->UnselectArm(), 0u);
    ASSERT_EQ(m_Smart->SelectArm(Arm(), Components()), 0u);
    testsupport::GlobalLogCapture log;
    std::vector<uint8_t> block;
    ASSERT_EQ(m_Smart->ExportToArmMemoryBlock(block, false), 0u);
    EXPECT_THAT(log.Text(),
                HasSubstr("Warn|4 current values left out of the SMART block, which holds 406 records"));
    ASSERT_EQ(block.size(), 32u + 406u * 20u);
    EXPECT_TRUE(FitsSMARTBlockArea(block.size()));
    EXPECT_EQ(block[11] | block[12] << 8, 406);
    EXPECT_EQ(Le32(block, 32), 4u << 16);  // board 4 comes first
    // The last of the 406 records is number 405 counted from 0 and belongs to board 409.
    EXPECT_EQ(Le32(block, 32 + 405 * 20), 409u << 16);
}

TEST_F(SmartBlocksTest, TheNewerValidBlockIsChosenAndImportedWhenNewerThanTheDatabase)
{
    const uint32_t now = SmartNow();
    // The event indicator stands between two valid records, so the test shows that a refused
    // record doesn't stop those after it.
    const std::vector<sSMARTBlockRecord> records = {{0x00020001, 90300, 23.5f, now - 100, now - 50},
                                                    {0xFFFFFFFF, 90100, 4, now - 100, now - 50},
                                                    {0xFFFFFFFF, 10700, 30, now - 90, now - 60}};
    testsupport::GlobalLogCapture log;
    // Block 0 is ten seconds newer than block 1, so its write count of 5 is the one taken over.
    ASSERT_EQ(m_Smart->ImportArmMemoryBlocks(Block(now - 10, 5, records), Block(now - 20, 4)), 0u);
    EXPECT_EQ(m_Smart->GetDestinationBlock(), 0);
    EXPECT_EQ(m_Smart->GetNbWriteCycles(), 5u);
    // The event indicator is refused and the import goes on.
    EXPECT_THAT(log.Text(), HasSubstr("Error|UpdateIndicatorSample(90100) -> (0x25145E2F"));
    sSMARTIndicatorSample value;
    ASSERT_TRUE(m_Smart->GetCurrentValue(90300, 2, 1, value));
    EXPECT_EQ(value.Value, 23.5);
    platform::SystemTime started;
    SmartSecondsToTime(static_cast<int32_t>(now - 100), started);
    EXPECT_EQ(value.StartedOn, started);
    // Two of the three records were stored.
    EXPECT_EQ(Count("SM_IndicatorSample"), 2);

    // The database is as new as the blocks now: nothing more is imported.
    Advance(1s);
    // This block is valid and chosen, so its write count of 6 is taken over even though its
    // records are not imported.
    ASSERT_EQ(m_Smart->ImportArmMemoryBlocks(Block(now, 6, records), {}), 0u);
    EXPECT_THAT(log.Text(),
                HasSubstr("SMART - LocalDB more recent than Arm memory block. Importation aborted"));
    EXPECT_EQ(m_Smart->GetNbWriteCycles(), 6u);
    EXPECT_EQ(Count("SM_IndicatorSample"), 2);
}

TEST_F(SmartBlocksTest, BlocksAreCheckedBeforeUse)
{
    const uint32_t now = SmartNow();
    struct Case {
        std::vector<uint8_t> block;
        const char* warning;
    };
    // Each damaged block starts out valid and is changed in one respect, so the warning can only
    // come from that change.
    std::vector<uint8_t> badTag = Block(now, 1);
    badTag[1] = '+';
    std::vector<uint8_t> badVersion = Block(now, 1);
    badVersion[2] = 2;
    std::vector<uint8_t> shortRecords = Block(now, 1, {{}, {}});
    shortRecords.resize(shortRecords.size() - 1);
    const Case cases[] = {
        {{}, "Block 0: No header"},
        {Bytes({'r', '-', 1}), "Block 0: Invalid header size: 3 instead of 32"},
        {badTag, "Block 0: Invalid format"},
        {badVersion, "Block 0: Invalid version 2"},
        {Block(0, 1), "Block 0: Invalid LastUpdateDateTime"},
        {Block(now + 1, 1), "Block 0: Invalid LastUpdateDateTime. It is greater that dtNow"},
        {shortRecords, "Block 0: Invalid size: 71 bytes for 2 records (72 needed)"},
    };
    for (const Case& c : cases) {
        testsupport::GlobalLogCapture log;
        // The second block is empty as well, so there is nothing to fall back on and the import as
        // a whole fails.
        EXPECT_EQ(m_Smart->ImportArmMemoryBlocks(c.block, {}), ORX_ERROR_UNKNOWN) << c.warning;
        EXPECT_THAT(log.Text(), HasSubstr(std::string("Warn|") + c.warning));
        EXPECT_THAT(log.Text(), HasSubstr("No valid block to import from"));
        EXPECT_EQ(m_Smart->GetDestinationBlock(), -1);
    }
    // Equal dates choose block 1, so that block 0 is written next.
    ASSERT_EQ(m_Smart->ImportArmMemoryBlocks(Block(now, 3), Block(now, 4)), 0u);
    EXPECT_EQ(m_Smart->GetDestinationBlock(), 1);
    // Both dates equal the present time, which is still accepted, whereas one second later was
    // refused above.
    EXPECT_EQ(m_Smart->GetNbWriteCycles(), 4u);
    // A block from the future is invalid even when the other one is older.
    ASSERT_EQ(m_Smart->ImportArmMemoryBlocks(Block(now + 60, 9), Block(now - 60, 2)), 0u);
    EXPECT_EQ(m_Smart->GetDestinationBlock(), 1);
    // Block 0 has the later date and the higher count, but being 60 seconds ahead it is left out
    // of the comparison.
    EXPECT_EQ(m_Smart->GetNbWriteCycles(), 2u);
}

TEST_F(SmartBlocksTest, AnImportNeedsASession)
{
    // The fixture has already started a session, so it is stopped first. The block passed next is
    // valid, which leaves the missing session as the reason for the error.
    ASSERT_EQ(m_Smart->StopSession(), 0u);
    EXPECT_EQ(m_Smart->ImportArmMemoryBlocks(Block(SmartNow(), 1), {}), ORX_ERROR_NOT_INITIALIZED);
    std::vector<uint8_t> block;
    EXPECT_EQ(m_Smart->CreateEmptyMemoryBlock(block), 0u);
    // An empty block can be made without a session. Its write count is 0, while an export without
    // values already carries 1.
    EXPECT_EQ(block, Block(0, 0));
}

}  // namespace
