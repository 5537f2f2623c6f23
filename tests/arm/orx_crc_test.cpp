#include "arm/transport/orx_crc.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "sim/arm/sim_wire.h"

namespace {

std::span<const uint8_t> Text(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(OrxCrcTest, CheckValuesOfThePublishedAlgorithms)
{
    EXPECT_EQ(ComputeCrc8(Text("123456789")), 0xA1);
    EXPECT_EQ(ComputeCrc8({}), 0x00);
    EXPECT_EQ(ComputeCrc16Aug(Text("123456789")), 0xE5CC);
    EXPECT_EQ(simarm::Crc8(Text("123456789")), 0xA1);
    EXPECT_EQ(simarm::Crc16Aug(Text("123456789")), 0xE5CC);
}

// The simulator computes both sums another way (bitwise on the augmented message);
// the two must agree on any data, or the link tests would prove nothing.
TEST(OrxCrcTest, HostAndSimulatorAgreeOnRandomData)
{
    std::mt19937 random(7);
    for (std::size_t size : {1u, 2u, 31u, 32u, 57u, 224u, 1500u}) {
        std::vector<uint8_t> data(size);
        for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
        EXPECT_EQ(ComputeCrc8(data), simarm::Crc8(data)) << size;
        EXPECT_EQ(ComputeCrc16Aug(data), simarm::Crc16Aug(data)) << size;
    }
}

}  // namespace
