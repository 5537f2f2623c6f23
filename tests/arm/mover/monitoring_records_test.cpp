// Golden layouts of the two records that select the connected arm in
// self-monitoring.
#include <gmock/gmock.h>

#include <cstring>

#include "arm/mover/monitoring/monitoring_records.h"
#include "tests/arm/mover/orx_fixture.h"

namespace orxtest {
namespace {

// Reads a value at a byte offset by copying it out, because a field of a packed record may not be
// aligned for its type. The caller must keep offset plus the size of T within the record.
template <class T, class Record>
T At(const Record& record, std::size_t offset)
{
    T value{};
    std::memcpy(&value, reinterpret_cast<const std::byte*>(&record) + offset, sizeof value);
    return value;
}

TEST(MonitoringRecordsTest, ArmRecordLayout)
{
    // Nine identifiers go in but the record has room for eight, so 19 must not appear. They start
    // at 24 and the eighth sits at 24 + 7 * 8 = 80, which leaves offset 88 for the next field.
    const uint64_t ids[9] = {11, 12, 13, 14, 15, 16, 17, 18, 19};
    const sSMARTArmRecord record = MakeSMARTArmRecord({.qwSecurityId = 0x0102030405060708ull,
                                                       .qwUniqueId = 0x1112131415161718ull,
                                                       .componentIds = ids,
                                                       .dwArmModel = 1,
                                                       .dwVolume = 2500,
                                                       .dwArmBrand = 3,
                                                       .dwPerformanceLevel = 4,
                                                       .dwArmVersion = 5,
                                                       .armName = "TV70123"});
    ASSERT_EQ(sizeof record, 200u);
    EXPECT_EQ(At<uint64_t>(record, 0), 0u);
    EXPECT_EQ(At<uint64_t>(record, 8), 0x0102030405060708ull);
    EXPECT_EQ(At<uint64_t>(record, 16), 0x1112131415161718ull);
    EXPECT_EQ(At<uint64_t>(record, 24), 11u);
    EXPECT_EQ(At<uint64_t>(record, 80), 18u) << "the first eight identifiers";
    EXPECT_EQ(At<uint32_t>(record, 88), 7u);
    EXPECT_EQ(At<uint32_t>(record, 92), 1u);
    EXPECT_EQ(At<uint32_t>(record, 96), 2500u);
    EXPECT_EQ(At<uint32_t>(record, 100), 3u);
    EXPECT_EQ(At<uint32_t>(record, 104), 4u);
    EXPECT_EQ(At<uint32_t>(record, 108), 5u);
    EXPECT_EQ(At<uint32_t>(record, 112), 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&record) + 116, "TV70123");
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    // The name starts at 116 and has 7 characters, so its terminator is at 123. From there to the
    // end at 200 nothing but zeros may remain.
    EXPECT_TRUE(std::all_of(bytes + 123, bytes + 200, [](uint8_t b) { return b == 0; }));
}

// Gives a board the shared versions, hardware 3, boot 1 and firmware 4.2, so that an expected
// entry shows these numbers unless the test overrides them.
sBoardInfo Board(eBoardType type, uint32_t subType, uint8_t address, uint64_t id)
{
    sBoardInfo board;
    board.dwBoardType = type;
    board.dwSubType = subType;
    board.byAddress = address;
    board.qwBoardID = id;
    board.byHardwareVersion = 3;
    board.byBootVersion = 1;
    board.byFirmwareMajor = 4;
    board.byFirmwareMinor = 2;
    return board;
}

TEST(MonitoringRecordsTest, ComponentSetLayout)
{
    sBoardInfo mother = Board(BOARD_MOTHER, 0, 0, 0);
    // Values that differ from the shared ones show which field an entry was filled from. The PIC,
    // Wi-Fi and feature pack have no versions of their own in the common fields, so their data
    // sits in the mother part.
    mother.byHardwareVersion = 10;
    mother.byFirmwareMajor = 17;
    mother.byFirmwareMinor = 1;
    mother.mother.byPICBootVersion = 2;
    mother.mother.byPICFirmwareVersion = 8;
    mother.mother.dwFeaturePackID = 3;
    mother.mother.byFeaturePackRevision = 1;
    mother.mother.dwWiFiChipsetType = 2;
    sBoardInfo zt = Board(BOARD_ENCODER, 2, 2, 0xE2);
    zt.byFirmwareMajor = 59;
    zt.encoder.dwModelIndex = 1;
    // Seven boards become nine entries. The mother board yields four: itself, its PIC, the Wi-Fi
    // module and the feature pack. The feature pack board at address 10 adds none, since entry 3
    // has address 0 and hardware 1, the revision held by the mother board. The other five boards
    // give one entry each.
    const std::vector<sBoardInfo> boards = {mother,
                                            Board(BOARD_ENCODER, 0, 1, 0xE1),
                                            zt,
                                            Board(BOARD_EVENT, 2, 8, 0xEB),
                                            Board(BOARD_PROBE, 0, 9, 0xB9),
                                            Board(BOARD_FEATURE_PACK, 3, 10, 0),
                                            Board(BOARD_SMART, 0, 26, 0x5A)};
    const sSMARTArmComponents set = MakeSMARTArmComponents(boards, ARM_MODEL_KX7);
    // 8 header bytes plus 31 entries of 40 bytes.
    ASSERT_EQ(sizeof set, 1248u);
    EXPECT_EQ(At<uint32_t>(set, 0), 0u);
    ASSERT_EQ(At<uint32_t>(set, 4), 9u);
    // Entry n at 8 + 40 n: type, address, sub-type, detailed type, id, hardware,
    // firmware and boot versions, flag.
    struct sEntry {
        uint32_t type, address, subType;
        int32_t detailed;
        uint64_t id;
        float hardware, firmware, boot;
        uint32_t flag;
    };
    // Firmware is normally major plus minor / 1000, so 17.1 becomes 17.001 and 4.2 becomes 4.002.
    // The ZT encoder uses major * 256 + minor instead: 59 * 256 + 2 = 15106. Its detailed type is
    // the model index 1, where the classic encoder has -1.
    const sEntry expected[] = {
        {0, 0, 0, 0, 0, 10, 17.001f, 1, 0},         // mother board
        {1, 0, 0, 0, 0, 0, 8, 2, 0},                // its PIC
        {2, 0, 2, 0, 0, 0, 0, 0, 1},                // Wi-Fi
        {3, 0, 3, 0, 0, 1, 0, 0, 1},                // feature pack
        {4, 1, 0, -1, 0xE1, 3, 4.002f, 1, 0},       // encoder of the classic generation
        {4, 2, 2, 1, 0xE2, 3, 59 * 256 + 2, 1, 0},  // ZT encoder
        {5, 8, 2, 0, 0xEB, 3, 4.002f, 1, 0},        // event board
        {6, 9, 0, 0, 0xB9, 3, 4.002f, 1, 1},        // probe board
        {7, 26, 0, 0, 0x5A, 3, 4.002f, 1, 0},       // monitoring board
    };
    for (std::size_t n = 0; n < std::size(expected); ++n) {
        SCOPED_TRACE(n);
        const std::size_t at = 8 + 40 * n;
        const sEntry& e = expected[n];
        EXPECT_EQ(At<uint32_t>(set, at), e.type);
        EXPECT_EQ(At<uint32_t>(set, at + 4), e.address);
        EXPECT_EQ(At<uint32_t>(set, at + 8), e.subType);
        EXPECT_EQ(At<int32_t>(set, at + 12), e.detailed);
        EXPECT_EQ(At<uint64_t>(set, at + 16), e.id);
        // Numbers such as 4.002 have no exact binary form, so the versions are compared with a
        // small tolerance.
        EXPECT_FLOAT_EQ(At<float>(set, at + 24), e.hardware);
        EXPECT_FLOAT_EQ(At<float>(set, at + 28), e.firmware);
        EXPECT_FLOAT_EQ(At<float>(set, at + 32), e.boot);
        EXPECT_EQ(At<uint32_t>(set, at + 36), e.flag);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(&set);
    // The nine entries end at 8 + 360 = 368, and the unused ones after that must be zero.
    EXPECT_TRUE(std::all_of(bytes + 8 + 40 * 9, bytes + 1248, [](uint8_t b) { return b == 0; }));

    // The Wi-Fi module of the first arm generation is not flagged.
    EXPECT_EQ(At<uint32_t>(MakeSMARTArmComponents(boards, ARM_MODEL_TRI_VANE), 8 + 40 * 2 + 36), 0u);
}

class OrxMonitoringSelectionTest : public OrxFixture {};

TEST_F(OrxMonitoringSelectionTest, TheConnectedArmIsSelected)
{
    ASSERT_EQ(Prepare(), 0u);
    // The unary plus makes a copy of the field, because the macros take references and a packed
    // field cannot be bound to one.
    EXPECT_EQ(+monitoring.arm.qwArmSecurityId, arm.Config().mother.securityId);
    EXPECT_EQ(+monitoring.arm.qwArmUniqueId, arm.Config().mother.securityIdUid);
    EXPECT_EQ(+monitoring.arm.dwArmModel, static_cast<uint32_t>(ARM_MODEL_KX7));
    EXPECT_EQ(+monitoring.arm.qwComponentIds[6], 0xE000000000000007ull);
    EXPECT_EQ(+monitoring.arm.szArmName[0], 0);
    // Mother board, PIC, Wi-Fi, feature pack, 7 encoders, event, probe and monitoring boards.
    EXPECT_EQ(+monitoring.components.dwCount, 14u);
    // Index 13 is the last of the 14 entries. It is the monitoring board, with the same type 7 and
    // address 26 as in the layout test.
    EXPECT_EQ(+monitoring.components.Components[13].Type, 7u);
    EXPECT_EQ(+monitoring.components.Components[13].Address, 0x1Au);
}

}  // namespace
}  // namespace orxtest
