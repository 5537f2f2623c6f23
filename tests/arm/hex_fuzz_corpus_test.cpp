// The Intel HEX fuzz corpus as a regression test: each file runs through the fuzz
// entry as it stands, cut short and spoilt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <vector>

#include "tests/arm/hex_fuzz/hex_fuzz.h"

namespace {

std::map<std::string, std::vector<uint8_t>> HexCorpus()
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(KELT_ARM_HEX_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
    }
    return files;
}

TEST(HexFuzzCorpusTest, CorpusFilesAreAcceptedOrRefusedAsTheirNamesSay)
{
    const std::map<std::string, std::size_t> expected = {
        {"compact.hex", 200},         {"spaced.hex", 200},     {"loader_and_high.hex", 340},
        {"extended_records.hex", 50}, {"lf_endings.hex", 64},  {"top_of_image.hex", 16},
        {"lowercase.hex", 48},        {"bad_checksum.hex", 0}, {"no_end.hex", 0},
        {"overflow.hex", 0},
    };
    const auto corpus = HexCorpus();
    ASSERT_EQ(corpus.size(), expected.size());
    for (const auto& [name, bytes] : corpus) {
        std::size_t accepted = 99;
        FuzzIntelHex(bytes.data(), bytes.size(), &accepted);  // aborts on a result out of bounds
        EXPECT_EQ(accepted, expected.at(name)) << name;
    }
}

// Nothing may crash or read past a buffer (the suite runs under AddressSanitizer).
TEST(HexFuzzCorpusTest, CutAndSpoiltFilesAreSurvived)
{
    std::mt19937 random(20240611);
    for (const auto& [name, bytes] : HexCorpus()) {
        for (std::size_t cut = 0; cut < bytes.size(); cut += 7) FuzzIntelHex(bytes.data(), cut);
        for (int round = 0; round < 200; ++round) {
            std::vector<uint8_t> spoilt = bytes;
            const int changes = 1 + static_cast<int>(random() % 6);
            for (int i = 0; i < changes; ++i) {
                const std::size_t at = random() % spoilt.size();
                // Mostly characters of the format, so the loader gets past its first checks.
                static constexpr char kAlphabet[] = "0123456789ABCDEFabcdef: \r\n";
                spoilt[at] = random() % 4 == 0
                                 ? static_cast<uint8_t>(random())
                                 : static_cast<uint8_t>(kAlphabet[random() % (sizeof kAlphabet - 1)]);
            }
            FuzzIntelHex(spoilt.data(), spoilt.size());
        }
    }
}

}  // namespace
