#pragma once
// The scripted Quolla arm of the demo runs and the server tests: six axes, a
// contact probe, the tip moving slowly on a circle. The environment variable
// KELT_QUOLLA_ARM, when set, names its serial number (decimal); the server
// program then puts it behind the arm library found at the path it gives.

#include <filesystem>
#include <memory>

#include "sim/quolla/scripted_quolla_arm.h"

inline constexpr const char* kQuollaArmVariable = "KELT_QUOLLA_ARM";

std::shared_ptr<cScriptedQuollaArm> MakeMovingQuollaArm(uint32_t serialNumber);
// Installs the moving arm behind the library at `libraryPath` when the
// environment names one; true when it did. The library stays loaded for the process.
bool InstallQuollaArmFromEnvironment(const std::filesystem::path& libraryPath);
