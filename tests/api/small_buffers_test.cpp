/*
 * Checks a pool that keeps released small blocks on lists by rounded size and hands them out
 * again, up to a limit on idle bytes. The first two tests use pools of their own, so they can
 * expect exact idle counts. The last one works on the shared pool from several threads and can
 * only check the upper limit.
 */
#include "api/messages/small_buffers.h"

#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/messages/chunk_buffers.h"

namespace {

using Halvik::KeltService::APIServer::cChunkBuffers;
using Halvik::KeltService::APIServer::cSmallBuffers;

// A block let go is handed out again for a size of the same rounded size only.
TEST(SmallBuffers, ABlockLetGoIsTakenAgainBySizesOfItsGranule)
{
    struct Case {
        const char* what;
        std::size_t size;
        bool reused;
    };
    // 400 is rounded up to 448, and 385 to 448 share that size; 384 and 449 fall just outside it
    // on either side.
    const Case cases[] = {
        {"the same size", 400, true},
        {"a smaller size of the same granule", 385, true},
        {"the next granule", 449, false},
        {"a smaller granule", 384, false},
        {"a block beyond the largest kept", cSmallBuffers::kLargest + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cSmallBuffers pool;
        void* first = pool.Allocate(400);
        pool.Deallocate(first, 400);
        EXPECT_EQ(pool.IdleBytes(), 448u);
        void* next = pool.Allocate(c.size);
        // When the block isn't reused, the pool still holds it, so the allocator can't return the
        // same address by chance.
        EXPECT_EQ(next == first, c.reused);
        pool.Deallocate(next, c.size);
        void* last = pool.Allocate(400);  // what is left on the lists
        pool.Deallocate(last, 400);
    }
}

TEST(SmallBuffers, KeepsAtMostItsIdleBytesAndNoLargeBlock)
{
    cSmallBuffers pool;
    void* large = pool.Allocate(cSmallBuffers::kLargest + 1);
    pool.Deallocate(large, cSmallBuffers::kLargest + 1);
    EXPECT_EQ(pool.IdleBytes(), 0u) << "a large block goes back to the allocator";

    std::vector<void*> held;
    // Three blocks more than the idle limit has room for. The exact match below needs
    // kMaxIdleBytes to be a multiple of kLargest.
    const std::size_t count = cSmallBuffers::kMaxIdleBytes / cSmallBuffers::kLargest + 3;
    // All blocks are held at once before any is released; releasing each in turn would only reuse
    // a single block.
    for (std::size_t i = 0; i < count; ++i) held.push_back(pool.Allocate(cSmallBuffers::kLargest));
    for (void* block : held) pool.Deallocate(block, cSmallBuffers::kLargest);
    EXPECT_EQ(pool.IdleBytes(), cSmallBuffers::kMaxIdleBytes);
    // Drops only the pointers, whose blocks were already given back. Taking as many again empties
    // the lists, and the allocator supplies the rest.
    held.clear();
    for (std::size_t i = 0; i < count; ++i) held.push_back(pool.Allocate(cSmallBuffers::kLargest));
    EXPECT_EQ(pool.IdleBytes(), 0u);
    for (void* block : held) pool.Deallocate(block, cSmallBuffers::kLargest);
}

// The main loop takes message buffers while the senders let theirs go: every
// block is whole and written by one holder at a time.
TEST(SmallBuffers, ChunkBuffersAreTakenAndLetGoInAnyThread)
{
    constexpr std::size_t kSize = 395;
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                const auto held = cChunkBuffers::Shared().Take(kSize);
                // Marks both ends of the buffer, so a block that is too short or has a second
                // holder can show up as a mismatch or under a sanitizer. The buffer is let go at
                // the end of each pass.
                held[0] = static_cast<uint8_t>(i);
                held[kSize - 1] = held[0];
                ASSERT_EQ(held[0], held[kSize - 1]);
            }
        });
    for (std::thread& sender : senders) sender.join();
    EXPECT_LE(cSmallBuffers::Shared().IdleBytes(), cSmallBuffers::kMaxIdleBytes);
}

}  // namespace
