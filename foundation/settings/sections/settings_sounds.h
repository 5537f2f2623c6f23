#pragma once
// The Sounds area ("Software\Halvik\Kelt\Sounds"): file names of the sounds the
// system plays.

#include <string>

struct sSoundSettings {
    std::string sAxisReset = "Infobulle.wav";
    std::string sArmReset = "clickerx.wav";
    std::string sWarning = "warning.wav";
    std::string sDefault = "Default sound.wav";

    bool operator==(const sSoundSettings&) const = default;
};
