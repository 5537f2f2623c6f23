#pragma once
// Replays a fuzz corpus through its fuzz entry: every input of the folder, in name
// order, must be read or refused without a broken rule.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/references/file_bytes.h"

namespace reftest {

using FuzzEntry = int (*)(const uint8_t* data, std::size_t size);

inline void ReplayFuzzCorpus(const std::filesystem::path& folder, FuzzEntry entry)
{
    std::vector<std::filesystem::path> inputs;
    for (const auto& file : std::filesystem::directory_iterator(folder))
        if (file.is_regular_file() && file.path().filename().string().front() != '.')
            inputs.push_back(file.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const std::string bytes = calibtest::ReadFileBytes(input);
        EXPECT_EQ(entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

}  // namespace reftest
