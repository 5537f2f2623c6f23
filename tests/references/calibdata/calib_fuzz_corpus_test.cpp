// The fuzz corpus of the data-set readers, replayed through the same entry as the
// libFuzzer target: every input once read (or refused) without a broken rule, the
// seed files read as their bodies allow, and some inputs refused by every reading.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/references/fuzz/calib_data_set_fuzz_entry.h"
#include "tests/references/fuzz_corpus_replay.h"

namespace {

constexpr uint32_t kEveryReading = 0xF;
constexpr uint32_t kNotValidOnly = 0x3;  // the two readings that keep invalid lines

TEST(CalibFuzzCorpus, EveryInputIsReadOrRefusedCleanly)
{
    const auto outcomes = reftest::ReplayFuzzCorpus(KELT_CALIB_FUZZ_CORPUS, CalibDataSetFuzzOne);
    const std::pair<const char*, uint32_t> seeds[] = {
        {"binary_v1", kNotValidOnly},  {"binary_v2", kNotValidOnly}, {"binary_v3", kNotValidOnly},
        {"binary_v4", kNotValidOnly},  {"binary_v5", kNotValidOnly}, {"binary_v6", kEveryReading},
        {"by_content", kEveryReading}, {"text_body", kEveryReading},
    };
    for (const auto& [name, read] : seeds) {
        ASSERT_TRUE(outcomes.contains(name)) << name;
        EXPECT_EQ(outcomes.at(name), read) << name;
    }
    EXPECT_TRUE(std::any_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.second == 0; }))
        << "some inputs are refused by every reading";
}

}  // namespace
