// The fuzz corpus of the reference file readers, replayed through the same entry
// as the libFuzzer target: every input read (or refused) without a broken rule.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/references/fuzz/reference_files_fuzz_entry.h"
#include "tests/references/reference_test_support.h"

namespace {

TEST(ReferenceFuzzCorpus, EveryInputIsReadOrRefusedCleanly)
{
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(KELT_REFERENCE_FUZZ_CORPUS))
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
            inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const std::string bytes = reftest::ReadBytes(input);
        EXPECT_EQ(ReferenceFilesFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

}  // namespace
