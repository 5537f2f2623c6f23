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

// Known inputs and their sums, the edges of a table-driven loop included: no
// byte, one byte, every byte value, and long runs of all-zero and all-one bytes.
TEST(OrxCrcTest, KnownInputsGiveTheirCheckValues)
{
    std::vector<uint8_t> everyValue(256);
    for (std::size_t i = 0; i < everyValue.size(); ++i) everyValue[i] = static_cast<uint8_t>(i);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint16_t crc16;
        uint8_t crc8;
    };
    const Case cases[] = {
        {"empty", {}, 0x1D0F, 0x00},
        {"A", {'A'}, 0x9479, 0x18},
        {"123456789", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0xE5CC, 0xA1},
        {"0..255", everyValue, 0x3C8E, 0x18},
        {"1500 x 00", std::vector<uint8_t>(1500, 0x00), 0x298F, 0x00},
        {"1500 x FF", std::vector<uint8_t>(1500, 0xFF), 0xCEDF, 0x0C},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeCrc16Aug(c.bytes), c.crc16) << c.name;
        EXPECT_EQ(ComputeCrc8(c.bytes), c.crc8) << c.name;
    }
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
