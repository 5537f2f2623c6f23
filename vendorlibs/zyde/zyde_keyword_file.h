#pragma once
// The keyword files of the armspecs library: the armspecs file and the probe
// files. A keyword counts when the upper-cased line holds it anywhere; a value is
// the text after the line's last blank (0 when it is no number).

#include <filesystem>
#include <map>
#include <optional>
#include <string>

struct sZydeArmspecsFile {
    std::string header;  // the lines before "$$", each with its line feed
    std::map<std::string, double> values;
};

enum class eZydeProbeKind { None, Ball, Beam, TouchTrigger };

struct sZydeProbeFile {
    std::string name;
    eZydeProbeKind type = eZydeProbeKind::None;
    int oldType = 0;  // 1 hard probe, 2 tube probe, 2048 touch-trigger probe, 0 none
    std::map<std::string, double> values;
    double Value(const std::string& keyword) const;
};

std::optional<sZydeArmspecsFile> ReadZydeArmspecsFile(const std::filesystem::path& path);
// "probe.<idText>" of the folder, its name compared without regard to case; none
// when missing, unreadable or with a "NAME" line that carries no name. A file
// without a "NAME" line (as a probe's one-wire memory gives it) has an empty name.
std::optional<sZydeProbeFile> ReadZydeProbeFile(const std::filesystem::path& folder,
                                                const std::string& idText);
