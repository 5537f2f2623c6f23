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
#include "trackerlink/mx_api.h"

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
// AddressSanitizer in CI); a stream without answers fails the first step, a cut
// stream gives no more than the whole stream, and no list grows past the totals
// the link accepts.
TEST(TrackerFuzzCorpusTest, MutatedStreamsAreSurvived)
{
    constexpr std::size_t kMaxListItems = cMXAPI::kMaxListItems;
    std::mt19937 random(20240612);
    for (const auto& [name, bytes] : Corpus()) {
        SCOPED_TRACE(name);
        const trackerfuzz::sScriptOutcome whole = trackerfuzz::RunStreamScript(bytes.data(), bytes.size());
        EXPECT_NE(trackerfuzz::RunStreamScript(bytes.data(), 1).clear, 0u);
        for (std::size_t cut = 0; cut < bytes.size(); cut += 151) {
            SCOPED_TRACE(cut);
            const trackerfuzz::sScriptOutcome outcome = trackerfuzz::RunStreamScript(bytes.data(), cut);
            EXPECT_LE(outcome.measurements, whole.measurements);
            EXPECT_LE(outcome.reflectors, whole.reflectors);
            EXPECT_LE(outcome.tipAdapters, whole.tipAdapters);
        }
        for (int round = 0; round < 30; ++round) {
            std::vector<uint8_t> spoilt = bytes;
            const int changes = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < changes; ++i)
                spoilt[random() % spoilt.size()] = static_cast<uint8_t>(random());
            const trackerfuzz::sScriptOutcome outcome =
                trackerfuzz::RunStreamScript(spoilt.data(), spoilt.size());
            EXPECT_LE(outcome.reflectors, kMaxListItems);
            EXPECT_LE(outcome.tipAdapters, kMaxListItems);
        }
    }
}

}  // namespace
