// The fuzz corpus as a regression test: streams recorded from simulated arms run
// through the same entry as the fuzz target, intact and mutated.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "arm/motherboard/memory_block.h"
#include "arm/motherboard/parts/event_queue.h"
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

// What any stream gives stays within what the link can hold: the direct reply fits
// its 16-byte buffer, at most 200 events wait, every encoder is a board, and a
// memory block is no larger than a block can be.
void ExpectWithinTheLinksBounds(const armfuzz::sScriptOutcome& outcome)
{
    EXPECT_LE(outcome.directReplyLength, 16u);
    EXPECT_LE(outcome.queuedEvents, kMaxEventsQueue);
    EXPECT_LE(outcome.encoders, outcome.boards);
    EXPECT_LE(outcome.probeSpecs.size(), kMaxMemoryBlockSize);
}

// Each recorded stream, replayed, gives what the arm that sent it meant: the same
// outcome as the script run live against that simulated arm, and the arm's own
// boards, firmware and probe specs.
TEST(FuzzCorpusTest, RecordedStreamsGiveWhatTheArmSent)
{
    const auto corpus = Corpus();
    const auto arms = armfuzz::CorpusArms();
    ASSERT_EQ(corpus.size(), arms.size());
    for (const auto& [name, config] : arms) {
        SCOPED_TRACE(name);
        const std::string fileName = name + ".bin";
        const auto file = std::find_if(corpus.begin(), corpus.end(),
                                       [&](const auto& entry) { return entry.first == fileName; });
        ASSERT_NE(file, corpus.end());
        const std::vector<uint8_t>& bytes = file->second;
        const armfuzz::sScriptOutcome outcome = armfuzz::RunFrameScript(bytes.data(), bytes.size());
        EXPECT_EQ(outcome, armfuzz::RunScriptAgainst(config));

        EXPECT_TRUE(outcome.initialised);
        EXPECT_TRUE(outcome.blockRead);
        EXPECT_EQ(outcome.probeSpecs, simarm::FixedTestBlock(3));
        EXPECT_EQ(outcome.boards, config.boards.size() + 1);
        const auto encoders =
            std::count_if(config.boards.begin(), config.boards.end(),
                          [](const auto& board) { return board.type == simarm::SIM_BOARD_ENCODER; });
        EXPECT_EQ(outcome.encoders, static_cast<uint32_t>(encoders));
        EXPECT_EQ(outcome.motherFirmware, config.mother.firmwareMajor * 256u + config.mother.firmwareMinor);
        EXPECT_EQ(outcome.positions > 0, config.eventRate > 0);
    }
}

// Inputs that once broke the link: each must run cleanly, within the link's bounds.
TEST(FuzzCorpusTest, FormerCrashesRunCleanly)
{
    for (const auto& entry : std::filesystem::directory_iterator(KELT_ARM_FUZZ_REGRESSIONS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        SCOPED_TRACE(entry.path().string());
        ExpectWithinTheLinksBounds(armfuzz::RunFrameScript(bytes.data(), bytes.size()));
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
// runs under AddressSanitizer in CI); a cut stream gives no more than the whole
// stream, nothing at all when cut before its first answer, and every outcome stays
// within the link's bounds.
TEST(FuzzCorpusTest, MutatedStreamsAreSurvived)
{
    std::mt19937 random(20240607);
    for (const auto& [name, bytes] : Corpus()) {
        SCOPED_TRACE(name);
        const armfuzz::sScriptOutcome whole = armfuzz::RunFrameScript(bytes.data(), bytes.size());
        EXPECT_EQ(armfuzz::RunFrameScript(bytes.data(), 0), armfuzz::sScriptOutcome{});
        for (std::size_t cut = 0; cut < bytes.size(); cut += 61) {
            SCOPED_TRACE(cut);
            const armfuzz::sScriptOutcome outcome = armfuzz::RunFrameScript(bytes.data(), cut);
            ExpectWithinTheLinksBounds(outcome);
            EXPECT_LE(outcome.positions, whole.positions);
            EXPECT_LE(outcome.boards, whole.boards);
            EXPECT_LE(outcome.initialised, whole.initialised);
        }
        for (int round = 0; round < 40; ++round) {
            std::vector<uint8_t> spoilt = bytes;
            const int changes = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < changes; ++i)
                spoilt[random() % spoilt.size()] = static_cast<uint8_t>(random());
            ExpectWithinTheLinksBounds(armfuzz::RunFrameScript(spoilt.data(), spoilt.size()));
        }
    }
}

}  // namespace
