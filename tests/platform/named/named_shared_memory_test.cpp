/*
 * Checks the named memory block and the robust mutex, which are used together with nothing but a
 * name in common between their users. Several handles on one name reach the same bytes or the same
 * lock, and the tests compare what one handle does with what another sees. Threads stand for rival
 * owners within the process, since ownership belongs to a thread, and a PeerProcess stands for an
 * owner that dies. Waits run on a FakeClock, so their timeouts can be checked exactly.
 */
#include "platform/named/named_shared_memory.h"
#include "tests/support/temp_folder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/folders.h"
#include "platform/named/named_robust_mutex.h"
#include "platform/win32_error.h"
#include "tests/platform/peer_process.h"

namespace platform {
namespace {

using testsupport::PeerProcess;

// Copies the bytes out, as the block is raw memory; it must hold at least four bytes.
int32_t ReadInt(const NamedSharedMemory& memory)
{
    int32_t value = 0;
    std::memcpy(&value, memory.Data(), sizeof(value));
    return value;
}

TEST(NamedSharedMemory, IsSharedWhileOpenAndStartsZeroedWhenNobodyHoldsIt)
{
    bool existed = true;
    auto first = NamedSharedMemory::Create("KeltTestMemory", 4, ObjectAccess::KeltGroup, &existed);
    ASSERT_TRUE(first);
    EXPECT_FALSE(existed);
    EXPECT_EQ(GetLastError(), kErrorSuccess);
    EXPECT_EQ(first->Size(), 4u);
    EXPECT_EQ(ReadInt(*first), 0);
    const int32_t level = 30;
    std::memcpy(first->Data(), &level, sizeof(level));

    auto second = NamedSharedMemory::Create("Local\\KeltTestMemory", 4, ObjectAccess::KeltGroup, &existed);
    ASSERT_TRUE(second);
    EXPECT_TRUE(existed);
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
    EXPECT_EQ(ReadInt(*second), 30) << "one block under both spellings of the local name";

    // Closing the handle that made the block must not clear it while another is open.
    first.reset();
    EXPECT_EQ(ReadInt(*second), 30);
    second.reset();
    auto fresh = NamedSharedMemory::Create("KeltTestMemory", 4, ObjectAccess::KeltGroup, &existed);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(existed);
    EXPECT_EQ(ReadInt(*fresh), 0) << "a block nobody holds starts afresh";
}

TEST(NamedSharedMemory, RefusesBadSizesAndNames)
{
    // Kept open for the whole test: the sizes below are judged against a block that somebody
    // holds.
    auto block = NamedSharedMemory::Create("KeltTestSized", 4, ObjectAccess::Owner);
    ASSERT_TRUE(block);
    struct Case {
        const char* name;
        std::size_t size;
        uint32_t error;
    };
    const Case cases[] = {
        {"KeltTestSized", 8, kErrorInvalidParameter},  // larger than the existing block
        {"KeltTestEmpty", 0, kErrorInvalidParameter},
        {"Local\\a/b", 4, kErrorInvalidName},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(NamedSharedMemory::Create(c.name, c.size, ObjectAccess::Owner)) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    // 2 bytes fit in the existing 4, while the 8 asked for above did not.
    EXPECT_TRUE(NamedSharedMemory::Create("KeltTestSized", 2, ObjectAccess::Owner))
        << "a smaller view is fine";
}

TEST(NamedSharedMemory, KeltGroupObjectsAreOpenToTheGroupOnlyOthersToTheOwner)
{
    const auto shared = NamedSharedMemory::Create("KeltTestGroupMemory", 4, ObjectAccess::KeltGroup);
    const auto mutex = NamedRobustMutex::Create("KeltTestGroupMutex", ObjectAccess::KeltGroup);
    const auto own = NamedSharedMemory::Create("KeltTestOwnMemory", 4, ObjectAccess::Owner);
    ASSERT_TRUE(shared && mutex && own);
    const auto folder = RuntimeDir() / "obj" / "local";
    // The lock files need the group's access as well, or another member could not take part in
    // opening the object.
    for (const char* file : {"KeltTestGroupMemory.shm", "KeltTestGroupMemory.shm.lock",
                             "KeltTestGroupMutex.robustmutex", "KeltTestGroupMutex.robustmutex.lock"})
        EXPECT_EQ(testsupport::FilePermissions(folder / file), 0660u) << file;
    EXPECT_EQ(testsupport::FilePermissions(folder / "KeltTestOwnMemory.shm"), 0600u);
}

TEST(NamedRobustMutex, OwnershipIsExclusiveAndAWaitTimesOutOnTheClock)
{
    auto mutex = NamedRobustMutex::Create("KeltTestRobust", ObjectAccess::Owner);
    bool existed = false;
    auto other = NamedRobustMutex::Create("KeltTestRobust", ObjectAccess::Owner, &existed);
    ASSERT_TRUE(mutex && other);
    EXPECT_TRUE(existed);
    FakeClock clock;
    ASSERT_EQ(mutex->Wait(500, clock), 0u);

    // The wait needs a thread of its own, because the main thread already owns the mutex. Joining
    // at once keeps the steps in order, so the 500 ms on the shared clock come from this wait
    // alone.
    std::thread([&] {
        const uint32_t before = clock.TickCount();
        EXPECT_EQ(other->Wait(500, clock), kWaitTimeout);
        EXPECT_EQ(clock.TickCount() - before, 500u);
        EXPECT_FALSE(other->Release()) << "only the owning thread releases";
    }).join();

    ASSERT_TRUE(mutex->Release());
    std::thread([&] {
        EXPECT_EQ(other->Wait(500, clock), 0u);
        EXPECT_TRUE(other->Release());
    }).join();
}

TEST(NamedRobustMutex, AnOwnerThatDiesOwningItIsReportedAsAbandonedOnce)
{
    // Opened before the peer takes it, so the same handle sees the owner alive, then dead.
    auto mutex = NamedRobustMutex::Create("KeltTestAbandoned", ObjectAccess::KeltGroup);
    ASSERT_TRUE(mutex);
    PeerProcess owner({"robustmutex", "KeltTestAbandoned"});
    ASSERT_EQ(owner.ReadLine(), "owned");
    FakeClock clock;
    // While the owner lives this is an ordinary timeout, not an abandoned mutex.
    EXPECT_EQ(mutex->Wait(100, clock), kWaitTimeout);

    owner.Kill();
    // The first wait after the death gets the mutex together with the warning that what it guards
    // may be half changed. It has to be released like any other, and the wait after that returns a
    // plain 0.
    EXPECT_EQ(mutex->Wait(100, clock), kWaitAbandoned);
    ASSERT_TRUE(mutex->Release()) << "the abandoned wait owns it";
    EXPECT_EQ(mutex->Wait(100, clock), 0u) << "and it works normally again";
    EXPECT_TRUE(mutex->Release());
}

}  // namespace
}  // namespace platform
