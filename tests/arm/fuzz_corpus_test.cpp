// The fuzz corpus as a regression test: streams recorded from simulated arms run
// through the same entry as the fuzz target, intact and mutated.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "sim/arm/sim_arm_config.h"
#include "tests/arm/fuzz/frame_script.h"

namespace {

std::vector<std::pair<std::string, std::vector<uint8_t>>> Corpus()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const auto& entry : std::filesystem::directory_iterator(KELT_ARM_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(entry.path().filename().string(),
                           std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
    }
    return files;
}

TEST(FuzzCorpusTest, RecordedStreamsRunTheWholeScript)
{
    const auto corpus = Corpus();
    ASSERT_GE(corpus.size(), 5u);
    for (const auto& [name, bytes] : corpus) {
        const armfuzz::sScriptOutcome outcome = armfuzz::RunFrameScript(bytes.data(), bytes.size());
        EXPECT_TRUE(outcome.initialised) << name;
        EXPECT_TRUE(outcome.blockRead) << name;
        if (name == "moving_arm_events.bin") {
            EXPECT_GT(outcome.positions, 0u);
        }
        EXPECT_EQ(FuzzMotherboardFrames(bytes.data(), bytes.size()), 0) << name;
    }
}

// The recorded corpus still matches what the simulated arm sends; regenerate it
// with arm_fuzz_make_corpus when the protocol grows.
TEST(FuzzCorpusTest, CorpusMatchesTheSimulator)
{
    std::ifstream in(std::filesystem::path(KELT_ARM_FUZZ_CORPUS) / "seven_axis_v2.bin", std::ios::binary);
    const std::vector<uint8_t> stored(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(armfuzz::RecordArmStream(simarm::DefaultSimArmConfig()), stored);
}

// Cut and spoilt streams: every frame the reader meets may lie about its length,
// letter, counts and versions. Nothing may crash or read past a buffer (the suite
// runs under AddressSanitizer in CI).
TEST(FuzzCorpusTest, MutatedStreamsAreSurvived)
{
    std::mt19937 random(20240607);
    for (const auto& [name, bytes] : Corpus()) {
        for (std::size_t cut = 0; cut < bytes.size(); cut += 61) FuzzMotherboardFrames(bytes.data(), cut);
        for (int round = 0; round < 40; ++round) {
            std::vector<uint8_t> spoilt = bytes;
            const int changes = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < changes; ++i)
                spoilt[random() % spoilt.size()] = static_cast<uint8_t>(random());
            FuzzMotherboardFrames(spoilt.data(), spoilt.size());
        }
    }
    SUCCEED();
}

}  // namespace
