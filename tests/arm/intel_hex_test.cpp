// The Intel HEX loader of the second USB transport: both layouts, the end record,
// checksums, addresses inside the image and the segment list.
#include <gtest/gtest.h>

#include "arm/transport/usb/intel_hex.h"
#include "tests/arm/support/hex_records.h"
#include "tests/arm/support/usb_bench.h"

namespace {

using armtest::HexData;
using armtest::HexEnd;
using armtest::HexLine;

// The two blocks lie apart, so they remain two segments, and the loader returns their summed
// length, 40 + 20 = 60.
TEST(IntelHexTest, CompactAndSpacedLayoutsGiveTheSameImage)
{
    const std::vector<uint8_t> low = armtest::CountingImage(40);
    const std::vector<uint8_t> high = armtest::CountingImage(20);
    sHexImage compact, spaced;
    std::string error;
    EXPECT_EQ(LoadHexText(HexData(0x0100, low) + HexData(0x3000, high) + HexEnd(), compact, error), 60u)
        << error;
    EXPECT_EQ(
        LoadHexText(HexData(0x0100, low, true) + HexData(0x3000, high, true) + HexEnd(true), spaced, error),
        60u)
        << error;
    EXPECT_EQ(compact.image, spaced.image);
    EXPECT_EQ(compact.segments, spaced.segments);
    EXPECT_EQ(compact.segments, (std::vector<sHexSegment>{{0x0100, 40}, {0x3000, 20}}));
    // Comparing the two layouts alone would miss a shift common to both; this pins the low block
    // to its own address.
    EXPECT_TRUE(std::equal(low.begin(), low.end(), compact.image.begin() + 0x100));
}

TEST(IntelHexTest, BrokenFilesAreRefusedAsAWhole)
{
    const std::string data = HexData(0x1000, {1, 2, 3, 4});
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {data, "Error loading file: no end record"},
        {"", "Error loading file: no end record"},
        {HexEnd(), "Error loading file: no data"},
        {HexLine(0, 0x1000, {1, 2, 3}, false, 1) + HexEnd(), "Error loading file: bad checksum in line 1"},
        {data + HexLine(0, 0xFFFE, {1, 2, 3}) + HexEnd(), "Error loading file: address out of range"},
        {data + ":10001000\r\n" + HexEnd(), "Error loading file: bad record data in line 2"},
        {data + "garbage\r\n" + HexEnd(), "Error loading file: line does not begin with ':' in line 2"},
        {data + ":0400000001020304F2xyz\r\n" + HexEnd(), "Error loading file: bad record layout in line 2"},
        // After an extended address record, data addresses are still checked as they stand.
        {HexLine(2, 0, {0xF0, 0x00}) + HexLine(0, 0xFFFE, {1, 2, 3}) + HexEnd(),
         "Error loading file: address out of range"},
    };
    for (const auto& c : cases) {
        sHexImage hex;
        std::string error;
        EXPECT_EQ(LoadHexText(c.text, hex, error), 0u) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// Records other than data and end are read and have no effect, whatever they
// say: the extended segment (2) and linear (4) address records with any base,
// and the start address records (3, 5).
TEST(IntelHexTest, OtherRecordTypesHaveNoEffect)
{
    // The plain load is the reference: 4 + 16 = 20 data bytes in two separate blocks.
    const std::string data = HexData(0x1000, {1, 2, 3, 4}) + HexData(0x1FF0, armtest::CountingImage(16));
    sHexImage plain;
    std::string error;
    ASSERT_EQ(LoadHexText(data + HexEnd(), plain, error), 20u) << error;
    // A base that was applied would show: segment 0x1000 or linear 0x0001 would each move the data
    // by 0x10000, out of the image. Type 7 is not defined by the format and is skipped as well.
    const std::string cases[] = {
        HexLine(2, 0, {0x10, 0x00}),
        HexLine(2, 0, {0xFF, 0xFF}),
        HexLine(4, 0, {0x00, 0x01}),
        HexLine(4, 0, {0xFF, 0xFF}),
        HexLine(3, 0, {0x12, 0x34, 0x56, 0x78}),
        HexLine(5, 0, {0x00, 0x00, 0x20, 0x00}),
        HexLine(7, 0x1234, {0xAA}),
    };
    for (const std::string& record : cases) {
        // Each record is tried ahead of all data and between the two blocks, so an effect on only
        // the later records would be caught too.
        for (const std::string& text :
             {record + data + HexEnd(), HexData(0x1000, {1, 2, 3, 4}) + record +
                                            HexData(0x1FF0, armtest::CountingImage(16)) + HexEnd()}) {
            sHexImage hex;
            EXPECT_EQ(LoadHexText(text, hex, error), 20u) << record << error;
            EXPECT_EQ(hex.image, plain.image) << record;
            EXPECT_EQ(hex.segments, plain.segments) << record;
        }
    }
}

TEST(IntelHexTest, RecordsJoinIntoSegmentsOfAtMost4096Bytes)
{
    // 4096 + 16 contiguous bytes: the segment stops growing at 4096.
    sHexImage hex;
    std::string error;
    // The text after the end record has no ':' and yet causes no error, as reading stops at that
    // record; the same kind of line before it is refused.
    const std::string text = HexLine(2, 0, {0, 0}) + HexLine(4, 0, {0, 0}) + HexLine(3, 0, {0, 0, 0, 0}) +
                             HexData(0x0000, std::vector<uint8_t>(4096 + 16, 0xAA)) + HexEnd() +
                             "trailing text";
    EXPECT_EQ(LoadHexText(text, hex, error), 4112u) << error;
    // The second segment starts where the first ends, at 4096: the split comes from the size limit
    // and not from a gap.
    EXPECT_EQ(hex.segments, (std::vector<sHexSegment>{{0, 4096}, {4096, 16}}));
}

TEST(IntelHexTest, AtMost4096SegmentsAreAccepted)
{
    std::string text;
    // One byte every 16 addresses leaves gaps, so no two records join and each makes its own
    // segment. The last address is 4095 x 16 = 0xFFF0, which still fits in 16 bits.
    for (uint32_t n = 0; n < kHexMaxSegments; ++n) text += HexLine(0, static_cast<uint16_t>(n * 16), {1});
    sHexImage hex;
    std::string error;
    EXPECT_EQ(LoadHexText(text + HexEnd(), hex, error), kHexMaxSegments) << error;
    sHexImage more;
    // The added record repeats the last address, 0xFFF0. It does not continue the segment that
    // ends at 0xFFF1, so it needs a segment of its own, number 4097, and the whole file is
    // refused.
    EXPECT_EQ(LoadHexText(text + HexLine(0, 0xFFF0, {1}) + HexEnd(), more, error), 0u);
    EXPECT_EQ(error, "Error loading file: too many segments in line 4097");
}

TEST(IntelHexTest, AMissingFileIsRefused)
{
    sHexImage hex;
    std::string error;
    // A file that cannot be opened gives 0 like a refused text, and the message quotes the path as
    // passed in.
    EXPECT_EQ(LoadHexFile("/nonexistent/firmware.hex", hex, error), 0u);
    EXPECT_EQ(error, "Error loading file: cannot open '/nonexistent/firmware.hex'");
}

}  // namespace
