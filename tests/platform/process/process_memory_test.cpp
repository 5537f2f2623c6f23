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

}  // namespace
