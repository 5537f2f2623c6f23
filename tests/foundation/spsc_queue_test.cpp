/*
 * Tests cSpscQueue for order and for the release of its values, first within one thread and then
 * with one thread pushing while another takes.
 */
#include "foundation/spsc_queue.h"

#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Values go out in their order across segments, and each is let go when taken
// or with the queue.
TEST(SpscQueue, KeepsOrderAcrossSegmentsAndLetsEveryValueGo)
{
    auto counted = std::make_shared<int>(0);
    {
        cSpscQueue<std::shared_ptr<int>, 4> queue;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 10; ++i) queue.Push(std::make_shared<int>(round * 10 + i));
            EXPECT_EQ(queue.Size(), 10u);
            for (int i = 0; i < 10; ++i) {
                ASSERT_EQ(*queue.Front(), round * 10 + i);
                queue.Pop();
            }
            EXPECT_TRUE(queue.Empty());
        }
        // Nine stored copies and the local pointer make 10. Pop must destroy its copy at once,
        // which gives 9, and the queue's destructor drops the other eight.
        for (int i = 0; i < 9; ++i) queue.Push(counted);
        EXPECT_EQ(counted.use_count(), 10);
        queue.Pop();
        EXPECT_EQ(counted.use_count(), 9);
    }
    EXPECT_EQ(counted.use_count(), 1);
}

TEST(SpscQueue, ATakerInAnotherThreadGetsEveryValueInOrder)
{
    constexpr int kValues = 100000;
    cSpscQueue<int, 16> queue;
    std::thread producer([&] {
        for (int i = 0; i < kValues; ++i) queue.Push(i);
    });
    int next = 0;
    while (next < kValues) {
        // Front is read only after Empty has said no; this thread alone takes, and the producer
        // alone pushes.
        if (queue.Empty()) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(queue.Front(), next);
        queue.Pop();
        ++next;
    }
    producer.join();
    // After the join nothing more can be pushed, so this answer is final.
    EXPECT_TRUE(queue.Empty());
}

}  // namespace
