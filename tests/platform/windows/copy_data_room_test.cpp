#include "platform/windows/copy_data_room.h"

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows/window_registry.h"

namespace {

using namespace platform::detail;

constexpr std::size_t kStripeBytes = 384 * 1024;

// Room taken for a copy-data block of `bytes` and let go at once; where it was.
const std::byte* TakeAndLetGo(std::size_t bytes)
{
    CopyDataBytes block;
    block.reserve(bytes);
    return block.data();
}

// The next block of the size of one let go is read where the last one was, so its
// pages are not faulted in again; blocks that size or larger are kept, small ones not.
TEST(CopyDataRoomTest, TheNextLargeBlockOfASizeTakesTheRoomOfTheLast)
{
    const std::size_t kept = KeptCopyDataRooms();
    ASSERT_LT(kept, kMaxKeptRooms);
    const std::byte* first = TakeAndLetGo(kStripeBytes);
    EXPECT_EQ(KeptCopyDataRooms(), kept + 1);
    EXPECT_EQ(TakeAndLetGo(kStripeBytes), first);
    EXPECT_EQ(KeptCopyDataRooms(), kept + 1);

    TakeAndLetGo(kKeptRoomFrom - 1);
    EXPECT_EQ(KeptCopyDataRooms(), kept + 1);
}

// Stripes differ by a few points: a block takes the room that one a little larger
// or smaller left, and the room kept last goes to the size asked for now, however
// many blocks of other sizes were kept before.
TEST(CopyDataRoomTest, NearbySizesShareRoomAndTheNewestSizeIsKept)
{
    for (std::size_t other = 0; other < kMaxKeptRooms; ++other)
        TakeAndLetGo(128 * 1024 + other * kKeptRoomFrom);
    const std::byte* first = TakeAndLetGo(384'324);
    EXPECT_EQ(TakeAndLetGo(384'036), first);
    EXPECT_EQ(TakeAndLetGo(384'400), first);
}

// However many large blocks are let go at once, at most kMaxKeptRooms of at most
// kMaxKeptRoomBytes together wait for reuse; a block larger than that is never kept.
TEST(CopyDataRoomTest, KeptRoomIsBounded)
{
    for (const std::size_t bytes : {kStripeBytes, std::size_t{1024 * 1024}, kMaxKeptRoomBytes + 1}) {
        SCOPED_TRACE(bytes);
        {
            std::vector<CopyDataBytes> blocks(12);
            for (CopyDataBytes& block : blocks) block.reserve(bytes);
        }
        EXPECT_LE(KeptCopyDataRooms(), kMaxKeptRooms);
        EXPECT_LE(KeptCopyDataRoomBytes(), kMaxKeptRoomBytes);
        EXPECT_GT(KeptCopyDataRooms(), 0u);
    }
}

}  // namespace
