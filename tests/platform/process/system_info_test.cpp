/*
 * Asks the running machine about itself, so the expectations are lower bounds and a cross-check
 * with the kernel instead of fixed values.
 */
#include <gmock/gmock.h>

#include <net/if.h>

#include "platform/process/system_info.h"

namespace {

using testing::Not;
using testing::StartsWith;

TEST(SystemInfoTest, TheAdaptersAreTheInterfacesOtherThanLoopback)
{
    // The old entry must be gone after the call: were it kept at the front, the interface lookup
    // below would fail for "stale".
    std::vector<std::string> adapters{"stale"};
    ASSERT_EQ(platform::GetNetworkAdapterDescriptions(adapters), 0u);
    for (const std::string& adapter : adapters) EXPECT_THAT(adapter, Not(StartsWith("lo")));
    // With no interface but loopback the list is empty, and front() needs an element.
    if (adapters.empty()) return;
    // Each one starts with the name of an interface the kernel knows.
    const std::string name = adapters.front().substr(0, adapters.front().find(' '));
    EXPECT_NE(if_nametoindex(name.c_str()), 0u) << adapters.front();
}

TEST(SystemInfoTest, TheMachineTellsItsKernelProcessorsAndMemory)
{
    EXPECT_FALSE(platform::KernelRelease().empty());
    EXPECT_FALSE(platform::MachineType().empty());
    EXPECT_GE(platform::LogicalProcessorCount(), 1u);
    EXPECT_GE(platform::PhysicalProcessorCount(), 1u);
    const auto memory = platform::TotalPhysicalMemoryBytes();
    ASSERT_TRUE(memory.has_value());
    EXPECT_GT(*memory, 1u << 20);
}

}  // namespace
