#pragma once
// Whole files as bytes, for the reference and calibration data-set tests.

#include <filesystem>
#include <string>
#include <string_view>

namespace calibtest {

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace calibtest
