#pragma once
// Replays a fuzz corpus through its fuzz entry: every input of the folder, in name
// order, is read or refused without a broken rule (a broken rule aborts), and the
// entry tells what read it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/references/file_bytes.h"

namespace reftest {

using FuzzEntry = uint32_t (*)(const uint8_t* data, std::size_t size);

// What the entry gave for each input, by file name.
inline std::map<std::string, uint32_t> ReplayFuzzCorpus(const std::filesystem::path& folder, FuzzEntry entry)
{
    std::vector<std::filesystem::path> inputs;
    for (const auto& file : std::filesystem::directory_iterator(folder))
        if (file.is_regular_file() && file.path().filename().string().front() != '.')
            inputs.push_back(file.path());
    std::sort(inputs.begin(), inputs.end());
    std::map<std::string, uint32_t> outcomes;
    for (const auto& input : inputs) {
        const std::string bytes = calibtest::ReadFileBytes(input);
        outcomes[input.filename().string()] =
            entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    return outcomes;
}

}  // namespace reftest
