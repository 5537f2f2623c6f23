// What a scanner combination writes reaches the clients at the offsets they
// read: the position record of chunk 5000 and the stripe of chunk 5011.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "api/messages/chunk.h"
#include "api/messages/chunk_types.h"
#include "movers/machine_state.h"
#include "scanners/scanner_position.h"

namespace {

using namespace Halvik::KeltService::APIServer;

// The test below copies one record over the other with memcpy, which needs equal sizes. Equal
// sizes don't prove equal field offsets; the expectations on single fields do that.
static_assert(sizeof(sScannerPositionRecord) == sizeof(sPositionRecord));
static_assert(sizeof(sScannerPose) == sizeof(sSolvedPose));

// Copies the value out because packed fields may lie at offsets unaligned for T. The range isn't
// checked: offset + sizeof(T) must not exceed the payload's size.
template <class T>
T At(const std::vector<uint8_t>& payload, std::size_t offset)
{
    T value{};
    std::memcpy(&value, payload.data() + offset, sizeof(T));
    return value;
}

TEST(ScannerChunkLayoutTest, CombinedPositionRecordReachesChunk5000AtItsGoldenOffsets)
{
    auto state = std::make_unique<sMachineState>();
    state->Reset();
    auto position = std::make_unique<sScannerPositionRecord>();
    // Clears padding too, so every byte of the record that is copied below has a known value.
    std::memset(position.get(), 0, sizeof(sScannerPositionRecord));
    position->ArmBlockCount = 3;
    position->SData.CombinationKind = 3;
    position->PoseCount = 2;
    // The second pose is used because its place depends on the size of a pose, which the first one
    // would not test.
    position->Poses[1].TimeStamp = 77;
    position->CurrentPose.Valid = 1;
    position->CurrentPose.Translation[0] = 1.5;
    position->ProbeFrame[0] = 2.5;
    position->ExtraPose.bPresent = 1;
    position->Flags = kPositionHasScannerPose;
    position->PositionWord = 0xABCD;
    std::memcpy(&state->Position, position.get(), sizeof(sPositionRecord));

    // The mover's own names for the same bytes (read by value: the record is packed).
    EXPECT_EQ(+state->Position.stStripePose2.dwTimeStamp, 77u);
    EXPECT_EQ(+state->Position.stCurrentPose.dwSolved, 1u);
    EXPECT_EQ(+state->Position.stCurrentPose.dPosition[0], 1.5);
    EXPECT_EQ(+state->Position.dProbePosition[0], 2.5);
    EXPECT_EQ(+state->Position.bLaserTrackingPose, 1);
    // The scanner side set kPositionHasScannerPose, so this holds only while both constants have
    // the same value; the clients read it as 1.
    EXPECT_EQ(+state->Position.dwPositionFlags, kPositionValid);
    EXPECT_EQ(+state->Position.dwAcquisitionWord, 0xABCDu);

    cChunk chunk;
    chunk.Bind(KELTCI_PRIV_POSITION, state.get());
    ASSERT_TRUE(chunk.GenerateChunk(true));
    const std::vector<uint8_t> payload(chunk.Payload().begin(), chunk.Payload().end());
    // Asserted before the reads below, the last of which ends at byte 22496.
    ASSERT_EQ(payload.size(), 22544u);
    EXPECT_EQ(At<int32_t>(payload, 0), 3);
    EXPECT_EQ(At<int32_t>(payload, 8584 + 12), 3);
    EXPECT_EQ(At<int32_t>(payload, 8736), 2);
    // Poses start at 8740 and take 1128 bytes each, with the time stamp 1124 bytes in, so the
    // second one's stamp is at 10992.
    EXPECT_EQ(At<uint32_t>(payload, 8740 + 1128 + 1124), 77u);
    // 21148 is 8740 + 11 * 1128. One more pose of 1128 bytes leads to 22276, where the probe frame
    // starts.
    EXPECT_EQ(At<uint8_t>(payload, 21148), 1);
    EXPECT_EQ(At<double>(payload, 21148 + 1028), 1.5);
    EXPECT_EQ(At<double>(payload, 22276), 2.5);
    EXPECT_EQ(At<uint8_t>(payload, 22372), 1);
    EXPECT_EQ(At<uint32_t>(payload, 22472), 1u);
    EXPECT_EQ(At<uint32_t>(payload, 22492), 0xABCDu);
}

TEST(ScannerChunkLayoutTest, StripeHeaderOf64BytesHeadsChunk5011)
{
    auto state = std::make_unique<sMachineState>();
    state->Reset();
    state->ScannerHeader = sScannerDataHeader{2, 1, 0.25f, 9, {1, 2, 3, 4, 5, 6}};
    state->ScannerLines[1] = sScannerLine{.dXYZ = {7, 8, 9}, .dIJK = {}, .nValid = 1};
    cChunk chunk;
    chunk.Bind(KELTCI_PRIV_SCANNER_DATA, state.get());
    ASSERT_TRUE(chunk.MakePrivScannerData());
    const std::vector<uint8_t> payload(chunk.Payload().begin(), chunk.Payload().end());
    EXPECT_EQ(At<uint32_t>(payload, 0), 2u);
    EXPECT_EQ(At<float>(payload, 8), 0.25f);
    EXPECT_EQ(At<uint32_t>(payload, 12), 9u);
    // The sixth double starts at 56 and ends at 64, where the lines begin.
    EXPECT_EQ(At<double>(payload, 16 + 5 * 8), 6.0);
    EXPECT_EQ(At<double>(payload, 64 + 52 + 16), 9.0);
    EXPECT_EQ(At<int32_t>(payload, 64 + 52 + 48), 1);
}

}  // namespace
