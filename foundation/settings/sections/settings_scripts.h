#pragma once
// The Scripts area ("Software\Halvik\Kelt\Scripts"): the certification scripts,
// each in a numbered sub-key (0, 1 ...) holding Description and ScriptName.

#include <cstddef>
#include <string>
#include <vector>

inline constexpr std::size_t kMaxScripts = 32;

struct sScriptSettings {
    std::string sDescription;
    std::string sScriptName;

    bool operator==(const sScriptSettings&) const = default;
};

// One script: "Certification", "Certification\ISO 10360 Step Bar.sc".
std::vector<sScriptSettings> DefaultScripts();
