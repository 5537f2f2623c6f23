// Speed of the memory-block CRC against a plain table-driven CRC of the same
// polynomial and initial value, and against the simulator's bit-by-bit one.
// Prints MB/s of each and the ratio to the table-driven baseline.

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "arm/transport/orx_crc.h"
#include "bench/support/ratio_main.h"
#include "sim/arm/sim_wire.h"

namespace {

// Times three CRC-16 routines over one shared pseudo-random block, then turns the times into
// throughput. Each benchmark passes its routine to RunCrc, so the loop and the input are the same
// for all three. main hands PrintRatios to the benchmark runner, and PrintRatios finds each time
// by its benchmark function's name, so renaming a function means changing its string there too.
constexpr std::size_t kBlockBytes = 0x20000;

// The textbook MSB-first table loop, table built at start.
class PlainTableCrc16 {
public:
    PlainTableCrc16()
    {
        for (unsigned value = 0; value < 256; ++value) {
            unsigned crc = value << 8;
            // Bits shifted above bit 15 stay in the wider unsigned but never reach the 0x8000
            // test, and the cast below drops them. For value 1, seven shifts take 0x0100 to
            // 0x8000, the eighth gives 0x11021, and 0x1021 is stored.
            for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
            m_table[value] = static_cast<uint16_t>(crc);
        }
    }
    uint16_t operator()(std::span<const uint8_t> bytes) const
    {
        uint16_t crc = 0x1D0F;
        // The 16-bit crc keeps the index within 0 to 255: a first byte of 0 picks entry 0x1D.
        for (uint8_t byte : bytes) crc = static_cast<uint16_t>((crc << 8) ^ m_table[(crc >> 8) ^ byte]);
        return crc;
    }

private:
    std::array<uint16_t, 256> m_table{};
};

const std::vector<uint8_t>& Block()
{
    // Built once, on the first call; the fixed seed gives the same bytes in every run.
    static const std::vector<uint8_t> block = [] {
        std::vector<uint8_t> bytes(kBlockBytes);
        uint32_t x = 12345;
        for (uint8_t& byte : bytes) {
            x = x * 1103515245u + 12345u;
            byte = static_cast<uint8_t>(x >> 16);
        }
        return bytes;
    }();
    return block;
}

template <class Crc>
void RunCrc(benchmark::State& state, const Crc& crc)
{
    const std::vector<uint8_t>& block = Block();
    // Keeps the compiler from dropping a CRC whose result is otherwise unused.
    for (auto _ : state) benchmark::DoNotOptimize(crc(block));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}

void Kelt_Crc16(benchmark::State& state)
{
    RunCrc(state, [](std::span<const uint8_t> b) { return ComputeCrc16Aug(b); });
}
void Table_Crc16(benchmark::State& state)
{
    RunCrc(state, PlainTableCrc16());
}
void BitByBit_Crc16(benchmark::State& state)
{
    RunCrc(state, [](std::span<const uint8_t> b) { return simarm::Crc16Aug(b); });
}

BENCHMARK(Kelt_Crc16)->Unit(benchmark::kMicrosecond);
BENCHMARK(Table_Crc16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BitByBit_Crc16)->Unit(benchmark::kMicrosecond);

void PrintRatios(const benchsupport::RunTimes& microseconds)
{
    const auto megabytesPerSecond = [&](const char* name) {
        const auto it = microseconds.find(name);
        // Bytes per microsecond equal MB/s: 131,072 bytes in 100 microseconds give about 1,311. A
        // benchmark that has no time gives 0.
        return it == microseconds.end() ? 0.0 : static_cast<double>(kBlockBytes) / it->second;
    };
    const double kelt = megabytesPerSecond("Kelt_Crc16");
    const double table = megabytesPerSecond("Table_Crc16");
    const double bitByBit = megabytesPerSecond("BitByBit_Crc16");
    std::printf("\nmemory-block CRC MB/s: kelt %.0f, table baseline %.0f, bit by bit %.0f\n", kelt, table,
                bitByBit);
    if (table > 0) std::printf("ratio kelt / table baseline: %.2f (goal >= 0.8)\n", kelt / table);
}

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunAndPrintRatios(argc, argv, PrintRatios);
}
