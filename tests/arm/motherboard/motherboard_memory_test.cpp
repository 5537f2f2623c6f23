// Arm memory: datagram transfers, memory blocks with their CRC, the block index and
// the self-monitoring entries, against the simulated arm's memory.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "arm/arm_result_codes.h"
#include "arm/motherboard/memory_block.h"
#include "arm/motherboard/motherboard.h"
#include "arm/transport/orx_crc.h"
#include "tests/arm/support/arm_fixtures.h"

namespace {

using armtest::cScriptedLink;
using armtest::MakeFrame;
using Bytes = std::vector<uint8_t>;

// The step of 7 is odd, so the values repeat only after 256 bytes and a swapped or shifted
// datagram shows up in a comparison. Pattern(3, 1) gives 1, 8, 15.
Bytes Pattern(std::size_t size, uint8_t seed)
{
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + seed);
    return data;
}

// Picks the recorded frames by their letter, which follows the two length bytes. Case matters: 'x'
// frames carry data to the arm, 'X' frames acknowledge data read from it.
std::vector<Bytes> WritesOf(cScriptedLink& link, char letter)
{
    std::vector<Bytes> found;
    for (const Bytes& write : link.Comm().Writes())
        if (write.size() > 2 && write[2] == static_cast<uint8_t>(letter)) found.push_back(write);
    return found;
}

// A block as the arm stores it: header (status, size, CRC) and data.
Bytes StoredBlock(const Bytes& data, uint8_t status)
{
    sMemoryBlockHeader header;
    header.byStatus = status;
    header.dwDataSize = static_cast<uint32_t>(data.size());
    // The CRC covers the data only, not the header. The arm can therefore turn status 1 into 2
    // without computing it again.
    header.wCrc = ComputeCrc16Aug(data);
    const auto encoded = header.Encode();
    Bytes block(encoded.size() + data.size());
    std::copy(encoded.begin(), encoded.end(), block.begin());
    std::copy(data.begin(), data.end(), block.begin() + static_cast<std::ptrdiff_t>(encoded.size()));
    return block;
}

class MemoryTest : public testing::Test {
protected:
    explicit MemoryTest(bool smartInIndex = true) : sim(Config(smartInIndex), clock), link(&sim) {}
    // Static because it is called from the constructor's initializer list, before the members
    // exist.
    static simarm::sSimArmConfig Config(bool smartInIndex)
    {
        simarm::sSimArmConfig config = simarm::DefaultSimArmConfig();
        config.smartBlocksInIndex = smartInIndex;
        return config;
    }
    void SetUp() override { ASSERT_TRUE(link.Open()); }
    COrxMotherboard& Board() { return link.Board(); }
    // Replaces the arm's index with these entries.
    void StoreIndex(const std::vector<sMemoryBlockIndexEntry>& entries)
    {
        // Slots without an entry stay zero, and block id 0 means a free slot. The caller must not
        // pass more entries than the index has slots, as the copy below does not check.
        sMemoryBlockIndex index{};
        std::copy(entries.begin(), entries.end(), index.begin());
        const auto bytes = EncodeMemoryBlockIndex(index);
        // Goes straight into the simulated memory, past the board. The board keeps its previous
        // index until ReadMemoryBlocksIndex() is called.
        sim.WriteMemoryDirect(2, 0, StoredBlock(Bytes(bytes.begin(), bytes.end()), 2));
    }

    platform::FakeClock clock;
    simarm::cSimArm sim;
    cScriptedLink link;
};

// 100 bytes travel as 57 + 43, so the transfer request announces 2 datagrams of 57 and the board
// acknowledges numbers 0 and 1.
TEST_F(MemoryTest, ReadOfAnAreaTravelsIn57ByteDatagramsThatAreAcknowledged)
{
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    Bytes data(100);
    ASSERT_TRUE(Board().ReadMemory(
        2, 0x1000, data, [&](uint32_t step, uint32_t percent) { progress.emplace_back(step, percent); }));
    EXPECT_EQ(data, sim.ReadMemoryDirect(2, 0x1000, 100));
    EXPECT_EQ(WritesOf(link, 't').front(),
              (Bytes{19, 0, 't', 0, 2, 2, 0x00, 0x10, 0, 0, 0, 100, 0, 0, 0, 2, 0, 57, 0}));
    EXPECT_EQ(WritesOf(link, 'X'), (std::vector<Bytes>{{7, 0, 'X', 0, 0, 0, 0}, {7, 0, 'X', 0, 0, 1, 0}}));
    // Step 0 is reported before the transfer and step 1 during it, with the percentage rising by
    // datagram: 0, 50, 100.
    EXPECT_EQ(progress, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 0}, {1, 50}, {1, 100}}));
}

// Area 3 wants offsets and sizes in whole multiples of 32 for reading, and its writes refuse 100
// bytes too. Writes to area 2 start on multiples of 256 and those to area 1 on multiples of 128:
// 0x30080 is accepted there although it is no multiple of 256. Area 11 takes any offset tried
// here.
TEST_F(MemoryTest, AlignmentRulesOfTheAreas)
{
    Bytes hundred(100), sixtyFour(64);
    struct {
        const char* name;
        bool ok;
        bool write;
        uint8_t area;
        uint32_t offset;
        // A pointer, because a read fills the shared buffer: the later 64-byte write to area 3
        // sends what the earlier read left in it.
        Bytes* data;
    } cases[] = {
        {"read area 3, 100 bytes", false, false, 3, 0, &hundred},
        {"read area 3, offset 16", false, false, 3, 16, &sixtyFour},
        {"read area 3, 64 bytes", true, false, 3, 32, &sixtyFour},
        {"read area 7, 100 bytes", false, false, 7, 0, &hundred},
        {"write area 2, offset 128", false, true, 2, 128, &hundred},
        {"write area 2, offset 256", true, true, 2, 0x1100, &hundred},
        {"write area 1, offset 64", false, true, 1, 64, &hundred},
        {"write area 1, offset 128", true, true, 1, 0x30080, &hundred},
        {"write area 3, 100 bytes", false, true, 3, 0x100, &hundred},
        {"write area 3, 64 bytes", true, true, 3, 0x7000, &sixtyFour},
        {"write area 11, offset 1", true, true, 11, 1, &hundred},
    };
    for (const auto& c : cases) {
        link.Comm().ClearRecords();
        const bool ok = c.write ? Board().WriteMemory(*c.data, c.area, c.offset)
                                : Board().ReadMemory(c.area, c.offset, *c.data);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(Board().GetLastErrorCode(), armcode::kBadArgument) << c.name;
            // The rules are checked by the board before the transfer starts, so the arm never sees
            // a refused request.
            EXPECT_TRUE(link.Comm().Writes().empty()) << c.name;
        }
    }
    EXPECT_EQ(sim.ReadMemoryDirect(11, 1, 100), hundred);
}

TEST_F(MemoryTest, WriteOfTheIndexSizeTakesSevenDatagrams)
{
    const Bytes data = Pattern(224, 3);
    ASSERT_TRUE(Board().WriteMemory(data, 2, 0));
    const auto datagrams = WritesOf(link, 'x');
    ASSERT_EQ(datagrams.size(), 7u);
    // Written data goes in pieces of 32 bytes, and 224 / 32 is 7. The last datagram has number 6
    // and length 39, a 7-byte header and 32 bytes of data.
    EXPECT_EQ(Bytes(datagrams[6].begin(), datagrams[6].begin() + 7), (Bytes{39, 0, 'x', 0, 0, 6, 0}));
    EXPECT_EQ(sim.ReadMemoryDirect(2, 0, 224), data);
}

TEST_F(MemoryTest, BlocksOneToFiveReadBackAsTheArmHoldsThem)
{
    ASSERT_TRUE(Board().ReadMemoryBlocksIndex());
    for (uint8_t id = 1; id <= 5; ++id) {
        Bytes data;
        ASSERT_TRUE(Board().ReadMemoryBlock(id, data)) << int(id);
        EXPECT_EQ(data, simarm::FixedTestBlock(id)) << int(id);
    }
}

TEST_F(MemoryTest, WrittenBlocksReadBackByteForByte)
{
    ASSERT_TRUE(Board().ReadMemoryBlocksIndex());
    // Block 3 is left out because these sizes, 3001 to 3005, are not multiples of 32. For the
    // others they check that an incomplete last datagram is read back without extra bytes.
    for (uint8_t id : {1, 2, 4, 5}) {
        const Bytes data = Pattern(3000 + id, id);
        ASSERT_TRUE(Board().WriteMemoryBlock(data, id)) << int(id);
        // Looks at the simulator's own copy first, so an error made alike in writing and reading
        // cannot hide itself.
        EXPECT_EQ(sim.ValidBlock(id), data) << int(id);
        Bytes read;
        ASSERT_TRUE(Board().ReadMemoryBlock(id, read)) << int(id);
        EXPECT_EQ(read, data) << int(id);
    }
    // Area 3 takes whole 32-byte datagrams.
    const Bytes probeSpecs = Pattern(32 * 9, 9);
    // 288 bytes of data and the 32-byte header make 320, exactly ten datagrams.
    ASSERT_TRUE(Board().WriteMemoryBlock(probeSpecs, MEMORY_BLOCK_PROBE_SPECS));
    Bytes read;
    ASSERT_TRUE(Board().ReadMemoryBlock(MEMORY_BLOCK_PROBE_SPECS, read));
    EXPECT_EQ(read, probeSpecs);
}

TEST_F(MemoryTest, WrittenBlockTravelsInOneTransfer)
{
    const Bytes data = Pattern(10, 1);
    ASSERT_TRUE(Board().WriteMemoryBlock(data, 2, 0x200));
    // 42 bytes in one transfer: status 1 (written), size, CRC, 25 zero bytes, the
    // data. The arm accepted the block (status 2) from the transfer that carried it.
    const Bytes written = StoredBlock(data, kMemoryBlockStatusWritten);
    // Byte 4 is 3 for a write, where a read has 2. The 42 bytes are announced as 2 datagrams of
    // 32, and the second carries just the remaining 10.
    EXPECT_EQ(WritesOf(link, 't'),
              (std::vector<Bytes>{{19, 0, 't', 0, 3, 2, 0x00, 0x02, 0, 0, 0, 42, 0, 0, 0, 2, 0, 32, 0}}));
    const auto datagrams = WritesOf(link, 'x');
    ASSERT_EQ(datagrams.size(), 2u);
    // Skips the 7 bytes before the data in each datagram. Joined, the rest must equal the block
    // exactly, with no padding at the end.
    Bytes carried(datagrams[0].begin() + 7, datagrams[0].end());
    carried.insert(carried.end(), datagrams[1].begin() + 7, datagrams[1].end());
    EXPECT_EQ(carried, written);
    EXPECT_EQ(sim.ReadMemoryDirect(2, 0x200, 42), StoredBlock(data, kMemoryBlockStatusValid));
}

TEST_F(MemoryTest, FailedBlockWriteNeverLeavesAValidBlock)
{
    ASSERT_TRUE(Board().ReadMemoryBlocksIndex());
    // The fourth datagram gets lost; the retried datagram is refused by the arm.
    sim.AddFault({simarm::eSimFault::NoAnswer, 'x', 0, 0, 3});
    // With its header the block needs 33 datagrams, so losing the fourth leaves it incomplete. It
    // was sent with status 1, and only the arm raises that to 2 once the block is accepted, so the
    // remains cannot pass for valid data.
    EXPECT_FALSE(Board().WriteMemoryBlock(Pattern(1000, 4), MEMORY_BLOCK_USER_SPECS));
    EXPECT_FALSE(sim.ValidBlock(MEMORY_BLOCK_USER_SPECS));
    Bytes read;
    EXPECT_FALSE(Board().ReadMemoryBlock(MEMORY_BLOCK_USER_SPECS, read));
    EXPECT_EQ(Board().GetLastErrorCode(), armcode::kInvalidFormat);
    EXPECT_TRUE(read.empty());
    // Other blocks are untouched.
    ASSERT_TRUE(Board().ReadMemoryBlock(MEMORY_BLOCK_BACKUP_SPECS, read));
    EXPECT_EQ(read, simarm::FixedTestBlock(1));
}

TEST_F(MemoryTest, BlockThatDoesNotFitItsReservationIsRefused)
{
    ASSERT_TRUE(Board().ReadMemoryBlocksIndex());
    link.Comm().ClearRecords();
    // The header counts towards the reservation: 0x8000 - 31 bytes of data plus 32 of header are
    // 0x8001, one byte too many.
    EXPECT_FALSE(Board().WriteMemoryBlock(Bytes(0x8000 - 31, 1), MEMORY_BLOCK_PROBE_SPECS));
    EXPECT_EQ(Board().GetLastErrorCode(), armcode::kInvalidSize);
    // With an explicit offset no reservation is looked up, so here the general size limit has to
    // refuse the block.
    EXPECT_FALSE(Board().WriteMemoryBlock(Bytes(kMaxMemoryBlockSize + 1, 1), 1, 0));
    EXPECT_TRUE(link.Comm().Writes().empty());
}

TEST_F(MemoryTest, BadBlocksAreRefused)
{
    const Bytes data = Pattern(64, 2);
    Bytes corrupted = StoredBlock(data, 2);
    // Changed after the CRC was computed, so header and size are still good and only the CRC check
    // can catch it.
    corrupted.back() ^= 1;
    Bytes empty = StoredBlock({}, 2);
    Bytes huge = StoredBlock(data, 2);
    // The size follows the status byte, low byte first, in bytes 1 to 4. Setting byte 3 to 2 turns
    // 0x40 into 0x20040.
    huge[3] = 0x02;  // 0x20040 bytes
    struct {
        const char* name;
        Bytes stored;
        uint32_t code;
    } cases[] = {
        {"written but not accepted", StoredBlock(data, 1), armcode::kInvalidFormat},
        {"invalid", StoredBlock(data, 0), armcode::kInvalidFormat},
        {"empty", empty, armcode::kInvalidFormat},
        {"too large", huge, armcode::kInvalidFormat},
        {"CRC mismatch", corrupted, armcode::kBadCrc},
    };
    for (const auto& c : cases) {
        sim.WriteMemoryDirect(1, 0x3F000, c.stored);
        // Filled beforehand, so the test sees that a failed read empties the caller's buffer
        // rather than leaving old bytes in it.
        Bytes read{1, 2, 3};
        EXPECT_FALSE(Board().ReadMemoryBlock(1, 0x3F000, read)) << c.name;
        EXPECT_EQ(Board().GetLastErrorCode(), c.code) << c.name;
        EXPECT_TRUE(read.empty()) << c.name;
    }
}

TEST_F(MemoryTest, BlocksByIdNeedTheIndex)
{
    Bytes read;
    // Without a location the block is looked up in the index. Until that has been read, the lookup
    // fails with its own error, distinct from kNotFound for an id the index does not hold.
    EXPECT_FALSE(Board().ReadMemoryBlock(1, read));
    EXPECT_EQ(Board().GetLastErrorCode(), armcode::kInvalidMemoryBlocksIndex);
    EXPECT_EQ(Board().GetMemoryBlockIndex(1), -1);
    ASSERT_TRUE(Board().ReadMemoryBlocksIndex());
    // The result is the slot, counted from 0, and not the block id.
    EXPECT_EQ(Board().GetMemoryBlockIndex(3), 2);
    EXPECT_EQ(Board().GetMemoryBlockIndex(9), -1);
    EXPECT_EQ(Board().GetLastErrorCode(), armcode::kNotFound);
    EXPECT_FALSE(Board().WriteMemoryBlock(Bytes{1}, 9));
    EXPECT_EQ(Board().GetLastErrorCode(), armcode::kNotFound);

    // Status and CRC of this block are good, but 200 bytes are not the 224 of an index. A
    // well-formed block of the wrong size must be refused too.
    sim.WriteMemoryDirect(2, 0, StoredBlock(Bytes(200, 0), 2));
    EXPECT_FALSE(Board().ReadMemoryBlocksIndex());
    EXPECT_EQ(Board().GetLastErrorCode(), armcode::kInvalidMemoryBlocksIndex);
}

TEST_F(MemoryTest, SmartReadinessLooksUpToTheFirstFreeSlot)
{
    // The search ends at the free second slot, so the entry with id 4 behind it does not count.
    StoreIndex({{1, 1, 0, 0x20000, {}}, {0, 0, 0, 0, {}}, {4, 2, 0x11100, 8192, {}}});
    ASSERT_TRUE(Board().ReadMemoryBlocksIndex());
    // Starts as true so that the false below must have been written by the call. The return value
    // is only the error code, 0 here.
    bool ready = true;
    EXPECT_EQ(Board().IsMemorySMARTReady(&ready), 0u);
    EXPECT_FALSE(ready);
    EXPECT_EQ(Board().IsMemorySMARTReady(nullptr), armcode::kUnknown);
}

TEST_F(MemoryTest, SmartEntriesNeedTwoFreeSlots)
{
    std::vector<sMemoryBlockIndexEntry> full;
    // Ids 11 to 24 fill all 14 slots without using a self-monitoring id, so the refusal comes from
    // the lack of room and not from entries already present.
    for (uint8_t id = 1; id <= 14; ++id) full.push_back({static_cast<uint8_t>(id + 10), 1, 0, 0x100, {}});
    StoreIndex(full);
    ASSERT_TRUE(Board().ReadMemoryBlocksIndex());
    link.Comm().ClearRecords();
    EXPECT_EQ(Board().AddSMARTToMemoryIndex(), armcode::kUnknown);
    EXPECT_TRUE(link.Comm().Writes().empty());
}

class MemoryWithoutSmartTest : public MemoryTest {
protected:
    // Starts the arm with an index that lacks the self-monitoring entries, which leaves free slots
    // for adding them.
    MemoryWithoutSmartTest() : MemoryTest(false) {}
};

TEST_F(MemoryWithoutSmartTest, SmartEntriesAreAddedBehindTheUsedSlots)
{
    EXPECT_EQ(Board().AddSMARTToMemoryIndex(), armcode::kUnknown);  // the index is not read yet
    ASSERT_TRUE(Board().ReadMemoryBlocksIndex());
    bool ready = true;
    ASSERT_EQ(Board().IsMemorySMARTReady(&ready), 0u);
    EXPECT_FALSE(ready);
    ASSERT_EQ(Board().AddSMARTToMemoryIndex(), 0u);
    const sMemoryBlockIndex index = Board().GetMemoryBlocksIndex();
    // Three slots were in use, so the two entries land in slots 3 and 4, directly behind them,
    // where a search that stops at the first free slot still finds them.
    EXPECT_EQ(index[3].byBlockId, MEMORY_BLOCK_SMART_1);
    EXPECT_EQ(index[3].dwOffset, kSmartBlock1Offset);
    EXPECT_EQ(index[4].byBlockId, MEMORY_BLOCK_SMART_2);
    EXPECT_EQ(index[4].dwOffset, kSmartBlock2Offset);
    EXPECT_EQ(index[4].dwReservedBytes, kSmartBlockBytes);

    // The arm holds the new index: a fresh read finds the entries and the blocks
    // can be written.
    ASSERT_TRUE(Board().ReadMemoryBlocksIndex());
    ASSERT_EQ(Board().IsMemorySMARTReady(&ready), 0u);
    EXPECT_TRUE(ready);
    // The write finds its place by id, so it works only if the added entry has a usable area,
    // offset and reservation.
    ASSERT_TRUE(Board().WriteMemoryBlock(Pattern(500, 5), MEMORY_BLOCK_SMART_2));
    EXPECT_EQ(sim.ValidBlock(MEMORY_BLOCK_SMART_2), Pattern(500, 5));
    EXPECT_EQ(Board().AddSMARTToMemoryIndex(), armcode::kUnknown);  // already there
}

// After the 4-byte frame header a datagram has a status byte, a two-byte number and the data. Each
// bad one is answered with status 1 instead of 0, and the acknowledgement names the number that
// was asked for, 0, even when the datagram claimed to be 1.
TEST(DatagramTest, BadDatagramsAreAcknowledgedAsNotReceived)
{
    struct {
        const char* name;
        Bytes datagram;
        uint32_t code;
    } cases[] = {
        {"another number", MakeFrame('X', 0, {0, 1, 0, 1, 2, 3, 4}), armcode::kBadAnswer},
        {"bad status", MakeFrame('X', 0, {1, 0, 0, 1, 2, 3, 4}), armcode::kCheckArmReturnCode},
        {"wrong size", MakeFrame('X', 0, {0, 0, 0, 1, 2, 3}), armcode::kBadAnswer},
        {"too short", Bytes{6, 0, 'X', 0, 0, 0}, armcode::kBadMessageLength},
    };
    for (const auto& c : cases) {
        // A new link for each case, so no bytes or error code of the previous one can influence
        // it. No simulator is attached; the answers are queued by hand.
        cScriptedLink link;
        ASSERT_TRUE(link.Open());
        link.Comm().Queue(c.datagram);
        // The size of the buffer is the size expected: three data bytes for four are refused as a
        // bad answer.
        Bytes data(4);
        EXPECT_FALSE(link.Board().GetDatagram(0, data)) << c.name;
        EXPECT_EQ(link.Board().GetLastErrorCode(), c.code) << c.name;
        EXPECT_EQ(link.Comm().Writes().back(), (Bytes{7, 0, 'X', 0, 1, 0, 0})) << c.name;
    }

    cScriptedLink link;
    ASSERT_TRUE(link.Open());
    // The other direction: datagram 2 is sent but the arm acknowledges 3. The status is good, yet
    // an acknowledgement for another number must not count as success.
    link.Comm().QueueAnswer(MakeFrame('X', 0, {0, 3, 0}));
    EXPECT_FALSE(link.Board().SendDatagram(2, Bytes(32, 1)));
    EXPECT_EQ(link.Board().GetLastErrorCode(), armcode::kBadAnswer);
}

}  // namespace
