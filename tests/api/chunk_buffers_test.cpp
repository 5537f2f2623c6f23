/*
 * Checks how cChunkBuffers recycles message buffers: Take hands out a shared buffer, and once its
 * last holder lets go it is either kept idle for a later Take or dropped. The tests watch this
 * through the buffer's address and IdleCount, then let buffers go from several threads and after
 * the keeper's end.
 */
#include "api/messages/chunk_buffers.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Halvik::KeltService::APIServer::cChunkBuffers;

constexpr std::size_t kStripe = 384 * 1024;

TEST(ChunkBuffers, ABufferLetGoIsWrittenAgainByTheNextMessageItHolds)
{
    cChunkBuffers buffers;
    const uint8_t* first = nullptr;
    {
        const auto held = buffers.Take(kStripe);
        first = held.get();
        const auto copy = held;  // a second holder: the buffer waits for both
    }
    EXPECT_EQ(buffers.IdleCount(), 1u);
    struct Case {
        const char* what;
        std::size_t size;
        bool reused;
    };
    const Case cases[] = {
        {"the same size", kStripe, true},
        {"a smaller message", kStripe - 4000, true},
        {"a larger message", kStripe + 1, false},
    };
    for (const Case& c : cases) {
        const auto taken = buffers.Take(c.size);
        EXPECT_EQ(taken.get() == first, c.reused) << c.what;
    }
}

TEST(ChunkBuffers, KeepsFewAndOnlyLargeBuffers)
{
    cChunkBuffers buffers;
    buffers.Take(cChunkBuffers::kSmallestKept - 1).reset();
    EXPECT_EQ(buffers.IdleCount(), 0u) << "a small buffer is not kept here";

    std::vector<std::shared_ptr<uint8_t[]>> held;
    // All are held at once, since a buffer let go inside the loop could serve the next Take and
    // the idle limit would never be passed.
    for (std::size_t i = 0; i < cChunkBuffers::kMaxIdle + 2; ++i) held.push_back(buffers.Take(kStripe));
    held.clear();
    EXPECT_EQ(buffers.IdleCount(), cChunkBuffers::kMaxIdle);

    cChunkBuffers large;
    // Two of these exceed the byte limit by at least one byte: for a limit of 100, 51 + 51 = 102.
    // Only the first one let go can then stay.
    const std::size_t half = cChunkBuffers::kMaxIdleBytes / 2 + 1;
    held = {large.Take(half), large.Take(half)};
    held.clear();
    EXPECT_EQ(large.IdleCount(), 1u) << "the idle bytes are bounded";
}

// The clients' senders let the buffers go in their own threads, some after the
// buffers' keeper is gone.
TEST(ChunkBuffers, BuffersMayBeLetGoInAnyThreadAndOutliveTheirKeeper)
{
    std::vector<std::shared_ptr<uint8_t[]>> late;
    {
        cChunkBuffers buffers;
        std::vector<std::thread> senders;
        for (int t = 0; t < 4; ++t) {
            senders.emplace_back([&buffers] {
                for (int i = 0; i < 200; ++i) {
                    const auto held = buffers.Take(kStripe);
                    // Writing both ends touches the full length, so a buffer handed to two threads
                    // at once would be a data race that a thread sanitizer can report.
                    held[0] = static_cast<uint8_t>(i);
                    held[kStripe - 1] = held[0];
                }
            });
        }
        for (std::thread& sender : senders) sender.join();
        EXPECT_LE(buffers.IdleCount(), cChunkBuffers::kMaxIdle);
        late.push_back(buffers.Take(kStripe));
    }
    // The keeper is gone here: the memory must still be writable to its last byte, and the clear
    // below must release it without the keeper.
    late[0][kStripe - 1] = 1;
    late.clear();
}

}  // namespace
