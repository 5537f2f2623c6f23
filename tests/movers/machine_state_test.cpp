/*
 * Pins down the machine-state record: which bytes its comparisons count, what Reset leaves behind,
 * how much CopyInUse carries, and that a system time survives the trip through its wire form. Two
 * heap-held records start each test reset and therefore equal; a test then changes b and asks a
 * whether the two still match. The byte offsets in the tables are relative to the part being
 * compared, so moving a field breaks these tests even when the comparison code is untouched.
 */
#include "movers/machine_state.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

namespace {

class MachineStateTest : public testing::Test {
protected:
    void SetUp() override
    {
        a->Reset();
        b->Reset();
    }
    // Records are 451,612 bytes: keep them off the stack.
    std::unique_ptr<sMachineState> a = std::make_unique<sMachineState>();
    std::unique_ptr<sMachineState> b = std::make_unique<sMachineState>();
};

// Flips bits with XOR, so the byte changes whatever it held: 0 becomes 0x5A. A second poke at the
// same offset would undo the first. The offset must stay below sizeof(Part), as nothing checks it
// here.
template <class Part>
void Poke(Part& part, std::size_t offset)
{
    reinterpret_cast<unsigned char*>(&part)[offset] ^= 0x5A;
}

TEST_F(MachineStateTest, ResetZeroesAndSetsTheFiveMarkers)
{
    // SetUp has already reset this record, so without the 0xCD fill a field that Reset skips would
    // still look right.
    std::memset(static_cast<void*>(a.get()), 0xCD, sizeof(sMachineState));
    a->Reset();
    EXPECT_EQ(a->ArmInfo.nMoverType, -1);
    EXPECT_EQ(a->PrivArmInfo.nSelectedProfile, -1);
    EXPECT_EQ(a->PrivArmInfo.nArmBrand, -1);
    EXPECT_EQ(a->ProbeInfo.nProbeWord2, -1);
    EXPECT_EQ(a->ProbeInfo.nScannerModel, -1);
    // The last line of the array is checked, so a Reset that stopped early would show.
    EXPECT_EQ(a->ScannerLines[kMaxScannerLines - 1].nValid, 0);
    EXPECT_EQ(a->Position.dwPositionFlags, 0u);
    EXPECT_TRUE(a->IsArmInfoEqual(*b));
    EXPECT_TRUE(a->IsPrivArmInfoEqual(b->PrivArmInfo));
    EXPECT_TRUE(a->IsProbeInfoEqual(b->ProbeInfo));
    EXPECT_TRUE(a->IsPrivProbeInfoEqual(b->PrivProbeInfo));
}

TEST_F(MachineStateTest, ArmInfoComparesEveryFieldButReservedBytes)
{
    struct Case {
        std::size_t offset;
        bool counts;
    };
    // Offsets sit on both sides of each edge: 2 counts, 3 does not, 4 counts again; likewise 413
    // counts, 414 and 415 do not, and 416 does.
    const Case cases[] = {{0, true},    {2, true},   {3, false},   {4, true},   {18, true},  {19, false},
                          {20, true},   {99, true},  {100, true},  {203, true}, {413, true}, {414, false},
                          {415, false}, {416, true}, {429, true},  {435, true}, {517, true}, {518, false},
                          {520, true},  {527, true}, {528, false}, {559, false}};
    for (const Case& c : cases) {
        // Without this reset the change at offset 2 would still be there when offset 3 is tried,
        // and the ignored byte would seem to count.
        b->Reset();
        Poke(b->ArmInfo, c.offset);
        EXPECT_EQ(!a->IsArmInfoEqual(*b), c.counts) << "offset " << c.offset;
    }
}

TEST_F(MachineStateTest, PrivateArmInfoIgnoresTheBoardRecordWord)
{
    struct Case {
        std::size_t offset;
        bool counts;
    };
    // The ignored bytes 132 and 135 lie between 131 and 136, which both count; 784 is the last
    // offset tried that counts.
    const Case cases[] = {{0, true},   {39, true},   {85, false},  {86, true},  {118, false}, {120, true},
                          {131, true}, {132, false}, {135, false}, {136, true}, {784, true},  {785, false}};
    for (const Case& c : cases) {
        b->Reset();
        Poke(b->PrivArmInfo, c.offset);
        EXPECT_EQ(!a->IsPrivArmInfoEqual(b->PrivArmInfo), c.counts) << "offset " << c.offset;
    }
}

TEST_F(MachineStateTest, ProbeInfoIgnoresItsReservedTail)
{
    struct Case {
        std::size_t offset;
        bool counts;
    };
    const Case cases[] = {{0, true},    {27, true},   {271, true}, {359, true},  {425, true},
                          {426, false}, {427, false}, {439, true}, {440, false}, {563, false}};
    for (const Case& c : cases) {
        b->Reset();
        Poke(b->ProbeInfo, c.offset);
        EXPECT_EQ(!a->IsProbeInfoEqual(b->ProbeInfo), c.counts) << "offset " << c.offset;
    }
    b->Reset();
    Poke(b->PrivProbeInfo, 1104);
    EXPECT_FALSE(a->IsPrivProbeInfoEqual(b->PrivProbeInfo));
    b->Reset();
    // One byte past the previous poke, which counted, the comparison no longer looks.
    Poke(b->PrivProbeInfo, 1105);
    EXPECT_TRUE(a->IsPrivProbeInfoEqual(b->PrivProbeInfo));
}

TEST_F(MachineStateTest, TextChangeBehindTheTerminatorCounts)
{
    // Both names read "A" up to the terminator, so a string comparison would call them equal; the
    // record compares the whole array.
    a->ProbeInfo.wszProbeName[0] = u'A';
    b->ProbeInfo.wszProbeName[0] = u'A';
    b->ProbeInfo.wszProbeName[5] = u'x';  // behind the terminator at index 1
    EXPECT_FALSE(a->IsProbeInfoEqual(b->ProbeInfo));
}

// A copy carries the record and its lines in use, and leaves the lines behind the
// count as they were.
TEST_F(MachineStateTest, ACopyCarriesTheLinesInUseOnly)
{
    for (const uint32_t count : {0u, 1u, 3u, 1000u, static_cast<uint32_t>(kMaxScannerLines)}) {
        // A step of 7 shares no factor with 4- or 8-byte fields, so the marked byte falls at
        // varying places within them.
        for (std::size_t i = 0; i < sizeof(sMachineState); i += 7)
            reinterpret_cast<unsigned char*>(b.get())[i] = 0x3C;
        // Must follow the pattern, which could otherwise overwrite the count.
        b->ScannerHeader.dwLineCount = count;
        auto copy = std::make_unique<sMachineState>();
        std::memset(static_cast<void*>(copy.get()), 0xEE, sizeof(sMachineState));
        copy->CopyInUse(*b);
        const std::size_t used = offsetof(sMachineState, ScannerLines) + count * sizeof(sScannerLine);
        const auto* bytes = reinterpret_cast<const unsigned char*>(copy.get());
        EXPECT_EQ(std::memcmp(bytes, b.get(), used), 0) << count;
        // ASSERT stops at the first wrong byte instead of reporting a failure for each of several
        // hundred thousand.
        for (std::size_t i = used; i < sizeof(sMachineState); ++i)
            ASSERT_EQ(bytes[i], 0xEE) << count << " at " << i;
    }
}

TEST(WireSystemTime, RoundTrips)
{
    // No field is zero, so one that the conversion dropped to zero would show.
    const platform::SystemTime t{2026, 3, 3, 4, 9, 5, 7, 42};
    EXPECT_EQ(FromWireSystemTime(ToWireSystemTime(t)), t);
}

}  // namespace
