// The fuzz corpus of the reference file readers, replayed through the same entry
// as the libFuzzer target: every input read (or refused) without a broken rule,
// the seed files read by the readers of their kind, and some inputs refused by
// every reader.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/references/fuzz/reference_files_fuzz_entry.h"
#include "tests/references/fuzz_corpus_replay.h"

namespace {

constexpr uint32_t kLocators =
    FUZZ_READ_GRID_LOCATOR | FUZZ_READ_SPACE_LOCATOR | FUZZ_READ_TOOL_LOCATOR | FUZZ_READ_PART_LOCATOR;

TEST(ReferenceFuzzCorpus, EveryInputIsReadOrRefusedCleanly)
{
    const auto outcomes = reftest::ReplayFuzzCorpus(KELT_REFERENCE_FUZZ_CORPUS, ReferenceFilesFuzzOne);
    const std::pair<const char*, uint32_t> seeds[] = {
        {"DemoGrid.vaq", kLocators | FUZZ_READ_HOLDER_TEXT},
        {"PartLocator.vaq", kLocators | FUZZ_READ_HOLDER_TEXT},
        {"RegularGrid.vaq", kLocators | FUZZ_READ_HOLDER_TEXT},
        {"Space.vaq", kLocators | FUZZ_READ_HOLDER_TEXT},
        {"Tool.vaq", kLocators | FUZZ_READ_HOLDER_TEXT},
        {"DemoLeapfrog.leap", FUZZ_READ_LEAPFROG | FUZZ_READ_HOLDER_TEXT},
        {"TempLeap.leap", FUZZ_READ_LEAPFROG | FUZZ_READ_HOLDER_TEXT},
        {"holder_text.txt", kLocators | FUZZ_READ_HOLDER_TEXT},
        {"holder_block_of_another_kind.txt", kLocators | FUZZ_READ_HOLDER_TEXT},
        {"temp_refs.txt", FUZZ_READ_LEAPFROG | FUZZ_READ_HOLDER_TEXT | FUZZ_READ_TEMPORARY},
    };
    for (const auto& [name, read] : seeds) {
        ASSERT_TRUE(outcomes.contains(name)) << name;
        EXPECT_EQ(outcomes.at(name), read) << name;
    }
    EXPECT_TRUE(std::any_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.second == 0; }))
        << "some inputs are refused by every reader";
}

}  // namespace
