// The fuzz corpus as a regression test: streams recorded from simulated trackers
// run through the same entry as the fuzz target, intact, cut and spoilt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "tests/trackerlink/fuzz/corpus_trackers.h"
#include "tests/trackerlink/fuzz/stream_script.h"

namespace {

std::vector<std::pair<std::string, std::vector<uint8_t>>> Corpus()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const auto& entry : std::filesystem::directory_iterator(KELT_TRACKERLINK_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(entry.path().filename().string(),
                           std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
    }
    return files;
}

TEST(TrackerFuzzCorpusTest, RecordedStreamsRunTheWholeScript)
{
    const auto corpus = Corpus();
    ASSERT_GE(corpus.size(), 6u);
    for (const auto& [name, bytes] : corpus) {
        const trackerfuzz::sScriptOutcome outcome = trackerfuzz::RunStreamScript(bytes.data(), bytes.size());
        EXPECT_EQ(outcome.clear, 0u) << name;
        EXPECT_EQ(outcome.systemStatus, 0u) << name;
        EXPECT_EQ(outcome.configure, 0u) << name;
        EXPECT_EQ(outcome.probeChanged, 0u) << name;
        // Every kind of data packet reached the queue, and the start the button asked for.
        EXPECT_GE(outcome.measurements, 6u) << name;
        if (name == "no_probe_no_lists.bin") {
            EXPECT_EQ(outcome.reflectors, 0u);
            EXPECT_EQ(outcome.tipAdapters, 0u);
        } else {
            EXPECT_EQ(outcome.reflectors, 2u) << name;
            EXPECT_EQ(outcome.tipAdapters, 2u) << name;
        }
        EXPECT_EQ(FuzzTrackerStream(bytes.data(), bytes.size()), 0) << name;
    }
}

// The recorded corpus still matches what the simulated trackers send; regenerate
// it with trackerlink_fuzz_make_corpus when the protocol grows.
TEST(TrackerFuzzCorpusTest, CorpusMatchesTheSimulator)
{
    for (const trackerfuzz::sCorpusTracker& tracker : trackerfuzz::CorpusTrackers()) {
        std::ifstream in(std::filesystem::path(KELT_TRACKERLINK_FUZZ_CORPUS) / (tracker.name + ".bin"),
                         std::ios::binary);
        const std::vector<uint8_t> stored(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(trackerfuzz::RecordTrackerStream(tracker.config, tracker.cut), stored) << tracker.name;
    }
}

// Cut and spoilt streams: every packet may lie about its size, type, counts and
// totals. Nothing may crash, hang or read past a buffer (the suite runs under
// AddressSanitizer in CI).
TEST(TrackerFuzzCorpusTest, MutatedStreamsAreSurvived)
{
    std::mt19937 random(20240612);
    for (const auto& [name, bytes] : Corpus()) {
        for (std::size_t cut = 0; cut < bytes.size(); cut += 151) FuzzTrackerStream(bytes.data(), cut);
        for (int round = 0; round < 30; ++round) {
            std::vector<uint8_t> spoilt = bytes;
            const int changes = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < changes; ++i)
                spoilt[random() % spoilt.size()] = static_cast<uint8_t>(random());
            FuzzTrackerStream(spoilt.data(), spoilt.size());
        }
    }
    SUCCEED();
}

}  // namespace
