/*
 * Checks that AdaptiveMutex works with the standard lock guards and keeps other threads out, both
 * when they block on it and when they only try.
 */
#include "platform/adaptive_mutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Threads that add to a plain counter under the lock lose no addition.
TEST(AdaptiveMutex, LetsOneThreadInAtATime)
{
    AdaptiveMutex mutex;
    long counter = 0;
    constexpr int kThreads = 4;
    constexpr int kAdditions = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kAdditions; ++i) {
                std::lock_guard lock(mutex);
                ++counter;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counter, long{kThreads} * kAdditions);
}

TEST(AdaptiveMutex, TryLockFailsWhileAnotherThreadHoldsIt)
{
    AdaptiveMutex mutex;
    std::unique_lock held(mutex);
    // Starts as true, so only a try that really failed satisfies the first check.
    bool taken = true;
    // A thread must not try a mutex it already holds, hence the second thread; join() orders its
    // write before the read.
    std::thread([&] { taken = mutex.try_lock(); }).join();
    EXPECT_FALSE(taken);
    held.unlock();
    std::thread([&] {
        taken = mutex.try_lock();
        if (taken) mutex.unlock();
    }).join();
    EXPECT_TRUE(taken);
}

}  // namespace
}  // namespace platform
