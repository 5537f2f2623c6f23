// Readers of the keyword probe files: the probe header, the calibration result
// and the value records. Each reader tests its keywords in a fixed order; the
// first one the upper-cased line holds decides the line.

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/log/log.h"
#include "legacyarms/tavero.h"
#include "legacyarms/tavero_keyword_lines.h"

namespace {

bool Holds(const std::string& line, const char* keyword)
{
    return line.find(keyword) != std::string::npos;
}

bool StartsWithProbe(std::string_view fileName)
{
    constexpr std::string_view kPrefix = "PROBE";
    if (fileName.size() < kPrefix.size()) return false;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // ANSI letters above 127 can be. No dot is required after the prefix, so "probe12" passes as
    // well.
    for (std::size_t i = 0; i < kPrefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(fileName[i])) != kPrefix[i]) return false;
    return true;
}

// The probe id text of a probe file name: its extension without the leading dots.
std::string_view IdTextOfFileName(std::string_view fileName)
{
    const std::size_t dot = fileName.find('.');
    if (dot == std::string_view::npos) return {};
    std::string_view id = fileName.substr(dot);
    // With nothing but dots the search returns npos, and min turns that into the whole length, so
    // "probe.." yields an empty id. "probe..12" yields "12".
    id.remove_prefix(std::min(id.find_first_not_of('.'), id.size()));
    return id;
}

// Fills the fields that follow from the probe type once the file was read.
void FinishHeader(sTaveroProbeHeader& header, bool named)
{
    struct TypeFields {
        uint8_t type, event, dataPerEvent;
        const char* defaultName;
    };
    static constexpr TypeFields kTypes[] = {
        {kTaveroProbeTypeBall, 0x20, 8, "Ball Probe"},
        {kTaveroProbeTypeBeam, 0x23, 1, "NC Probe"},
        {kTaveroProbeTypeTouchTrigger, 0x21, 1, "Touch Trigger Probe"},
    };
    // A type without a row, such as kTaveroProbeTypeNone, leaves the event fields and the
    // description as they were.
    for (const TypeFields& fields : kTypes) {
        if (fields.type != header.Type) continue;
        header.EventManagement = fields.event;
        header.NumberOfDataPerEvent = fields.dataPerEvent;
        if (!named)
            std::strncpy(header.Description.data(), fields.defaultName, header.Description.size() - 1);
    }
    // Set only after the whole file was read; when ReadProbeHeader fails, the flag keeps what the
    // caller passed in.
    header.valid = 1;
    header.DelayBetweenReadings = 0;
}

// Reads the values of `keywords`, tested in their order, into `values`.
template <class Values>
bool ReadValues(const std::string& path, Values& values,
                const std::vector<std::pair<const char*, float Values::*>>& keywords)
{
    // Members whose keyword does not occur keep the caller's values, so `values` should hold its
    // defaults beforehand.
    std::vector<std::string> lines;
    if (!ReadUpperCaseKeywordLines(path, lines)) return false;
    for (const std::string& line : lines) {
        for (const auto& [keyword, member] : keywords) {
            if (!Holds(line, keyword)) continue;
            values.*member = static_cast<float>(KeywordLineValue(line));
            // Ends the keyword search for this line, so a line sets at most one member and the
            // order of `keywords` decides which.
            break;
        }
    }
    return true;
}

}  // namespace

// A file name that does not start with "PROBE" fails before the header is touched. Later failures
// leave it partly changed, since the version, type and category are set before the file is read.
bool CTavero::ReadProbeHeader(const std::string& path, sTaveroProbeHeader& header)
{
    const std::string_view fileName = FileNameOfPath(path);
    if (!StartsWithProbe(fileName)) return false;
    header.Version = 1;
    header.Type = kTaveroProbeTypeNone;
    // Tells long ids from short ones: "probe.12" gives 0, a 16-digit id gives 1.
    header.ProbeManagementCategory = IdTextOfFileName(fileName).size() > 2 ? 1 : 0;

    std::vector<std::string> lines;
    if (!ReadUpperCaseKeywordLines(path, lines)) return false;
    bool named = false;
    for (const std::string& line : lines) {
        // Has to stay the first test: a name like "BALL PROBE" or "NC BEAM" would otherwise set
        // the type and be lost as a name.
        if (Holds(line, "NAME")) {
            const std::string name = KeywordLineName(line);
            if (name.empty()) {
                LogInfo("Probe file is corrupt: %s", path);
                return false;
            }
            // Cleared first so that a shorter name leaves no tail of the old one; copying at most
            // size - 1 characters keeps a terminating zero.
            header.Description.fill(0);
            name.copy(header.Description.data(), header.Description.size() - 1);
            named = true;
        } else if (Holds(line, "TRIGGER-OFF")) {
            header.Type = kTaveroProbeTypeTouchTrigger;
        } else if (Holds(line, "BEAM")) {
            header.Type = kTaveroProbeTypeBeam;
        } else if (Holds(line, "BALL")) {
            header.Type = kTaveroProbeTypeBall;
        } else if (Holds(line, "PCOD") || Holds(line, "PLOC")) {
            int64_t value = 0;
            if (!KeywordValueToInteger(KeywordLineValue(line), value)) {
                LogInfo("Probe file is corrupt: %s", path);
                return false;
            }
            (Holds(line, "PCOD") ? header.PCOD : header.PLOC) = static_cast<uint8_t>(value);
        }
    }
    // Runs after the loop because the default description depends on the final type and on whether
    // a "NAME" line was seen.
    FinishHeader(header, named);
    return true;
}

bool CTavero::ReadProbeResult(const std::string& path, sTaveroProbeHeader& header, double& result,
                              std::string& lastCalLine)
{
    // Both outputs are reset before anything can fail, so -1 and an empty line mean that nothing
    // was found.
    result = -1;
    lastCalLine.clear();
    // The file is read twice, once for the header and once for the result, and a header that fails
    // ends the call.
    if (!ReadProbeHeader(path, header)) return false;
    std::vector<std::string> lines;
    if (!ReadUpperCaseKeywordLines(path, lines)) return false;
    for (const std::string& line : lines) {
        if (Holds(line, "RESULT")) {
            result = KeywordLineValue(line);
        } else if (Holds(line, "LASTCAL")) {
            lastCalLine = line;
            // The search stops at the first "LASTCAL" line, so a result is taken only from the
            // lines above it. The writers that work from specs put the result first.
            break;
        }
    }
    return true;
}

bool CTavero::ReadContactProbeValues(const std::string& path, sContactProbeValues& values)
{
    using V = sContactProbeValues;
    // The length goes to Dz and the two tip offsets to Dx and Dy, the same pairing
    // WriteContactProbeFile uses.
    return ReadValues(path, values,
                      {{"PLTH", &V::Dz}, {"PTMX", &V::Dx}, {"PTMY", &V::Dy}, {"PDIA", &V::Diameter}});
}

bool CTavero::ReadNonContactProbeValues(const std::string& path, sNonContactProbeValues& values)
{
    // Built from the shared name table, whose order thereby becomes the order in which the
    // keywords are tested.
    std::vector<std::pair<const char*, float sNonContactProbeValues::*>> keywords;
    for (const sNonContactValueName& name : kNonContactValueNames)
        keywords.emplace_back(name.keyword, name.member);
    return ReadValues(path, values, keywords);
}

bool CTavero::IsKeywordProbeText(std::string_view text)
{
    // The text is searched as it stands, so keywords in lower case do not count, unlike in the
    // readers, which upper-case their lines.
    return text.find("PCOD") != std::string_view::npos && text.find("PLTH") != std::string_view::npos;
}
