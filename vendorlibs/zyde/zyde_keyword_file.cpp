/*
 * Parses the armspecs file and the probe files line by line into keyword-to-number maps, sharing
 * the small text helpers above the readers. Armspecs lines are keyed by their first word, whereas
 * probe lines are searched for known keywords in a fixed order of precedence. Both readers return
 * none when the file can't be opened.
 */
#include "vendorlibs/zyde/zyde_keyword_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace {

std::string Upper(std::string text)
{
    // The unsigned char parameter matters: toupper is undefined for negative values other than
    // EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    // Blank text has to leave here, since substr would throw on npos.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// "PLTH 12.5" gives 12.5, but "PLTH 12.5 mm" gives 0 because the last word is "mm". A number with
// a unit attached, as in "12.5mm", still reads as 12.5.
double LastValue(const std::string& line)
{
    const std::string trimmed = Trim(line);
    const auto blank = trimmed.find_last_of(" \t");
    const std::string text = blank == std::string::npos ? trimmed : trimmed.substr(blank + 1);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? 0.0 : value;
}

std::string FirstWord(const std::string& line)
{
    const std::string trimmed = Trim(line);
    return Upper(trimmed.substr(0, trimmed.find_first_of(" \t")));
}

}  // namespace

double sZydeProbeFile::Value(const std::string& keyword) const
{
    const auto found = values.find(keyword);
    return found == values.end() ? 0.0 : found->second;
}

std::optional<sZydeArmspecsFile> ReadZydeArmspecsFile(const std::filesystem::path& path)
{
    std::ifstream file(path);
    if (!file) return std::nullopt;
    sZydeArmspecsFile armspecs;
    bool inHeader = true;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (inHeader) {
            // Without a "$$" line the whole file ends up in the header and the values stay empty,
            // which still counts as a successful read.
            if (Trim(line) == "$$")
                inHeader = false;
            else
                armspecs.header += line + "\n";
            continue;
        }
        const std::string keyword = FirstWord(line);
        // A repeated keyword keeps its last value.
        if (!keyword.empty()) armspecs.values[keyword] = LastValue(line);
    }
    return armspecs;
}

std::optional<sZydeProbeFile> ReadZydeProbeFile(const std::filesystem::path& folder,
                                                const std::string& idText)
{
    const std::string wanted = Upper("probe." + idText);
    std::error_code ec;
    std::filesystem::path path;
    // Passing ec makes a folder that can't be opened yield no entries instead of throwing. If
    // several names differ only in case, the last one visited is taken, and that order is
    // unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && Upper(entry.path().filename().string()) == wanted)
            path = entry.path();
    if (path.empty()) return std::nullopt;
    std::ifstream file(path);
    if (!file) return std::nullopt;
    static const std::array<const char*, 19> valueKeywords = {
        "PCOD", "PLOC", "PLTH", "PDIA", "PTMX", "PTMY", "BMDR", "B1MX", "B2MX", "B1MY",
        "B2MY", "B1MZ", "B2MZ", "B1RX", "B2RX", "B1RY", "B2RY", "B1RZ", "B2RZ"};
    sZydeProbeFile probe;
    bool emptyName = false;
    std::string line;
    while (std::getline(file, line)) {
        const std::string upper = Upper(line);
        // Tested first, so a name that contains "BALL" or "BEAM" doesn't change the probe type.
        // The name comes from the original line to keep its case: "NAME Ball 6" gives "Ball 6".
        if (upper.find("NAME") != std::string::npos) {
            const std::string trimmed = Trim(line);
            const auto blank = trimmed.find_first_of(" \t");
            probe.name = blank == std::string::npos ? std::string() : Trim(trimmed.substr(blank + 1));
            emptyName = probe.name.empty();
        } else if (upper.find("TRIGGER-OFF") != std::string::npos) {
            probe.type = eZydeProbeKind::TouchTrigger;
            probe.oldType = 2048;
        } else if (upper.find("BEAM") != std::string::npos) {
            probe.type = eZydeProbeKind::Beam;
            probe.oldType = 2;
        } else if (upper.find("BALL") != std::string::npos) {
            probe.type = eZydeProbeKind::Ball;
            probe.oldType = 1;
        } else {
            // The first keyword of the list found in the line takes the value, so a line sets at
            // most one.
            for (const char* keyword : valueKeywords)
                if (upper.find(keyword) != std::string::npos) {
                    probe.values[keyword] = LastValue(line);
                    break;
                }
        }
    }
    // Reflects the last "NAME" line, so a later one with a name makes up for an earlier empty one.
    if (emptyName) return std::nullopt;
    return probe;
}
