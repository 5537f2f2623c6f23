#pragma once
// Inside the armspecs library: the suite folder it has open.

#include <filesystem>
#include <optional>

// None while no folder is open.
std::optional<std::filesystem::path> ZydeSuiteFolder();
