#include "platform/process/process_memory.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/peer_process.h"
#include "tests/support/sanitizers.h"

namespace {

// Each new thread takes an allocator arena of its own; under the limit they share.
TEST(ProcessMemoryTest, ThreadsShareTheArenasTheProcessAllows)
{
#if defined(KELT_TEST_ASAN) || defined(KELT_TEST_TSAN)
    GTEST_SKIP() << "the sanitizers bring an allocator of their own";
#endif
    testsupport::PeerProcess unlimited({"arenas", "0"});
    const std::string without = unlimited.ReadLine();
    testsupport::PeerProcess limited({"arenas", "2"});
    EXPECT_EQ(limited.ReadLine(), "arenas 2");
    EXPECT_NE(without, "arenas 2") << "eight threads take arenas of their own";
}

// Blocks of some hundred kilobytes freed and allocated again reuse their pages
// instead of faulting new ones in each round.
TEST(ProcessMemoryTest, FreedBlocksAreReusedWithoutNewPageFaults)
{
#if defined(KELT_TEST_ASAN) || defined(KELT_TEST_TSAN)
    GTEST_SKIP() << "the sanitizers bring an allocator of their own";
#endif
    const auto faults = [](const char* keep) {
        testsupport::PeerProcess peer({"reuse", keep});
        const std::string line = peer.ReadLine();
        EXPECT_EQ(line.rfind("faults ", 0), 0u) << line;
        return line.size() > 7 ? std::stol(line.substr(7)) : -1;
    };
    const long kept = faults("1");
    const long given = faults("0");
    // Four rounds of eight blocks of 100 pages: 3,200 faults when none is reused.
    EXPECT_LT(kept, 100);
    EXPECT_GT(given, 1000);
}

}  // namespace
