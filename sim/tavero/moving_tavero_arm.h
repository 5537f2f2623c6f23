#pragma once
// The scripted Tavero arm of the demo runs and the server tests: every axis reset,
// its joints moving slowly inside their range, no probe. The environment variable
// KELT_TAVERO_ARM, when set, names its serial number; the server program then
// makes it the arm behind the older arm's library (SetTaveroArmDevice).

#include <memory>
#include <string>

#include "sim/tavero/scripted_tavero_arm.h"

inline constexpr const char* kTaveroArmVariable = "KELT_TAVERO_ARM";

std::shared_ptr<cScriptedTaveroArm> MakeMovingTaveroArm(const std::string& serialNumber);
// Installs the moving arm when the environment names one; true when it did.
bool InstallTaveroArmFromEnvironment();
