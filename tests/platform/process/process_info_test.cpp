#include "platform/process/process_info.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

// The kernel's id of the calling thread: /proc/thread-self names "<pid>/task/<tid>".
uint32_t KernelThreadId()
{
    const std::string link = std::filesystem::read_symlink("/proc/thread-self").string();
    return static_cast<uint32_t>(std::stoul(link.substr(link.rfind('/') + 1)));
}

// Forks; true when the child's CurrentThreadId is its own process id (the one
// thread of a forked child is its main thread), not `parentId`.
bool ForkedChildReadsItsOwnId(uint32_t parentId)
{
    const pid_t child = fork();
    if (child == 0) {
        const uint32_t id = platform::CurrentThreadId();
        _exit(id == static_cast<uint32_t>(getpid()) && id != parentId ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ProcessInfoTest, EachThreadGetsItsOwnKernelIdOnEveryCall)
{
    const uint32_t mine = platform::CurrentThreadId();
    EXPECT_EQ(mine, KernelThreadId());
    EXPECT_EQ(platform::CurrentThreadId(), mine);
    uint32_t other = 0, otherKernel = 0, otherAgain = 0;
    std::thread([&] {
        other = platform::CurrentThreadId();
        otherKernel = KernelThreadId();
        otherAgain = platform::CurrentThreadId();
    }).join();
    EXPECT_NE(other, mine);
    EXPECT_EQ(other, otherKernel);
    EXPECT_EQ(otherAgain, other);
    EXPECT_EQ(platform::CurrentThreadId(), mine);
}

// A thread that has read its id, then forks: the child's thread has another id.
TEST(ProcessInfoTest, TheChildOfAForkReadsItsOwnThreadId)
{
    EXPECT_TRUE(ForkedChildReadsItsOwnId(platform::CurrentThreadId()));
    bool fromSecondThread = false;
    std::thread([&] { fromSecondThread = ForkedChildReadsItsOwnId(platform::CurrentThreadId()); }).join();
    EXPECT_TRUE(fromSecondThread);
    EXPECT_EQ(platform::CurrentThreadId(), KernelThreadId());
}

}  // namespace
