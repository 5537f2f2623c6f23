// The probe lists of the Tavero mover: the reference probes that make the
// armspecs valid, the probe files of "armdata" and "armdata.s6x", and the list
// entries and model components built from them. Everything here runs under the
// model lock.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/text/decimal_text.h"
#include "legacyarms/tavero.h"
#include "legacyarms/tavero_folder_search.h"
#include "legacyarms/tavero_keyword_lines.h"
#include "legacyarms/tavero_tab_files.h"
#include "legacyarms/tavero_values.h"
#include "platform/text.h"

namespace {

constexpr ResultCode kNoReference = 0x25145E00;
constexpr ResultCode kReadFailed = 0x25145E42;
constexpr ResultCode kNoSuiteFolder = 0x25145E1B;
constexpr std::size_t kOneWireIdChars = 16;
// Divides the two id kinds in ListProbeFiles: 1-Wire ids start here, plain numbers end here, and
// 100 itself passes either test.
constexpr uint64_t kFirstOneWireId = 100;

// What a reference probe is recognised by.
struct sReferenceValues {
    // The defaults are chosen to miss the reference test: a file lacking PCOD, PDIA or PLTH keeps
    // -1, 0 or 100 where 1, 15 and less than 60 are required.
    bool bCalibrated = false;
    bool bBall = false;
    int16_t nPcod = -1, nPloc = -1, nPdia = 0;
    double dPlth = 100;
};

bool ReadReferenceValues(const std::string& path, sReferenceValues& values)
{
    std::vector<std::string> lines;
    if (!ReadUpperCaseKeywordLines(path, lines)) return false;
    bool corrupt = false;
    const auto integer = [&](const std::string& line) {
        int64_t value = 0;
        // Remembers the first bad integer and carries on. Once `corrupt` is set, the short circuit
        // skips further conversions and gives 0, which does no harm because the function then
        // returns false.
        corrupt = corrupt || !KeywordValueToInteger(KeywordLineValue(line), value);
        return static_cast<int16_t>(value);
    };
    for (const std::string& line : lines) {
        // Stands apart from the chain below, so a result line is noted whatever else it holds.
        if (line.find("RESULT=") != std::string::npos) values.bCalibrated = true;
        if (line.find("BALL") != std::string::npos)
            values.bBall = true;
        else if (line.find("PCOD") != std::string::npos)
            values.nPcod = integer(line);
        else if (line.find("PDIA") != std::string::npos)
            values.nPdia = integer(line);
        else if (line.find("PLOC") != std::string::npos)
            values.nPloc = integer(line);
        else if (line.find("PLTH") != std::string::npos)
            values.dPlth = KeywordLineValue(line);
    }
    if (corrupt) LogInfo("Probe file is corrupt: %s", path);
    return !corrupt;
}

// The id a probe id text stands for: 16 hexadecimal digits, else a decimal number.
uint64_t ProbeIdOfText(const std::string& idText)
{
    // The length alone decides the base: "12" is decimal 12, while a 16-character text is read as
    // hexadecimal.
    if (idText.size() == kOneWireIdChars) return ParseHexProbeId(idText);
    // Going through a signed 64-bit value extends the sign, so "-1" becomes an id that
    // ProbeIdTextOf turns back into "-1".
    return static_cast<uint64_t>(static_cast<int64_t>(DecimalTextToLong(idText)));
}

// Replaces the first entry of `list` with the id of `entry`.
template <class Entry>
bool ReplaceEntry(std::vector<Entry>& list, const Entry& entry)
{
    // Compares ids only, so the caller must have put the file name's id into the entry in place of
    // its PCOD.
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const Entry& e) { return e.Info.qwProbeId == entry.Info.qwProbeId; });
    if (found == list.end()) return false;
    *found = entry;
    return true;
}

void NameEntries(sTaveroProbeEntryW& wide, sTaveroProbeEntryA& narrow, const char* name)
{
    platform::WriteUtf16Field(name, std::as_writable_bytes(std::span(wide.Info.wszProbeName)));
    platform::WriteAnsiField(name, std::as_writable_bytes(std::span(narrow.Info.szProbeName)));
}

}  // namespace

std::string CTavero::ArmdataFolder() const
{
    // No separator is added, so m_strSuiteFolder has to end in a backslash.
    return m_strSuiteFolder + "armdata\\";
}

bool CTavero::GetProbeIdTextFromFileName(const std::string& fileName, std::string& idText) const
{
    // Makes the match independent of case and returns the id text in upper case. The prefix may
    // stand anywhere in the name, not just at its start.
    const std::string upper = platform::ToUpperAscii(fileName);
    constexpr std::string_view kPrefix = "PROBE.";
    const std::size_t at = upper.find(kPrefix);
    if (at == std::string::npos) return false;
    idText = upper.substr(at + kPrefix.size());
    // One or two characters are accepted in either mode, 16 only with 1-Wire on; "probe.123" is
    // refused. idText is already overwritten when the result is false.
    return (m_nOneWire != 0 && idText.size() == kOneWireIdChars) || idText.size() == 1 || idText.size() == 2;
}

// Returns 0 once the arm has the references it needs: two for a 7-axis arm without 1-Wire,
// otherwise one. The ids and texts found are left in the members for ListProbeFiles.
ResultCode CTavero::FindReferenceProbes()
{
    if (m_strSuiteFolder.empty()) return kNoSuiteFolder;
    const std::string folder = ArmdataFolder();
    const sTaveroFolderSearch search = SearchTaveroFolder(folder);
    if (!search.bStarted) return kNoReference;
    // Found again on every search, so that a reference probe that is gone is not kept.
    m_qwReferenceProbe1 = m_qwReferenceProbe2 = 0;
    const bool sevenAxes = m_dwAxes == 7;
    for (const std::string& name : search.names) {
        std::string idText;
        if (!GetProbeIdTextFromFileName(name, idText)) continue;
        sReferenceValues values;
        // One unreadable or corrupt probe file ends the whole search, even if a valid reference
        // would follow it.
        if (!ReadReferenceValues(folder + name, values)) return kReadFailed;
        // A reference is an uncalibrated ball probe with diameter 15, code 1 and a length below
        // 60. Writing the length test as a negated "less than" also turns away a value that is not
        // a number.
        if (values.bCalibrated || !values.bBall || values.nPdia != 15 || values.nPcod != 1 ||
            !(values.dPlth < 60))
            continue;
        const uint64_t id = ProbeIdOfText(idText);
        if (m_nOneWire != 0) {
            // A 6-axis arm's reference sits at location 1, a 7-axis arm's at 0.
            if (idText.size() != kOneWireIdChars || values.nPloc != (sevenAxes ? 0 : 1)) continue;
            m_qwReferenceProbe1 = id;
            // Setting both texts together also clears a second one left from an earlier search.
            m_ListedReferenceTexts = {idText, ""};
            return 0;
        }
        // Without 1-Wire a 6-axis arm takes the first match and does not look at its location.
        if (!sevenAxes) {
            m_qwReferenceProbe1 = id;
            m_ListedReferenceTexts = {idText, ""};
            return 0;
        }
        // A 7-axis arm needs one reference at location 0 and one at location 1. Until both are
        // found, a later file for the same location replaces the earlier one.
        if (values.nPloc == 0) {
            m_qwReferenceProbe1 = id;
            m_ListedReferenceTexts[0] = idText;
        } else if (values.nPloc == 1) {
            m_qwReferenceProbe2 = id;
            m_ListedReferenceTexts[1] = idText;
        }
        if (m_qwReferenceProbe1 != 0 && m_qwReferenceProbe2 != 0) return 0;
    }
    // Also reached when a 7-axis arm has just one of its two references, which still counts as
    // none.
    return search.bEndedNormally ? kNoReference : kReadFailed;
}

ResultCode CTavero::ListProbeFiles()
{
    // Any failure raises here, so the codes of FindReferenceProbes do not reach the caller.
    if (FindReferenceProbes() != 0) RaiseError("Armspecs is not valid: cannot find reference probe(s)");
    if (m_strSuiteFolder.empty()) return kNoSuiteFolder;

    m_ListedProbes.clear();
    const sTaveroFolderSearch armdata = SearchTaveroFolder(ArmdataFolder());
    // A missing folder is tolerated and leaves the list empty; any other failure to start the
    // search is an error.
    if (!armdata.bStarted && !IsMissingFolderError(armdata.dwStartError)) return kNoSuiteFolder;
    if (armdata.bStarted) {
        // The references go in first because LoadProbeFiles treats index 0 as the center reference
        // probe. They skip the range test below, and the loop leaves them out so that they are not
        // listed twice.
        m_ListedProbes.push_back({m_qwReferenceProbe1, m_ListedReferenceTexts[0]});
        if (m_qwReferenceProbe2 != 0)
            m_ListedProbes.push_back({m_qwReferenceProbe2, m_ListedReferenceTexts[1]});
        for (const std::string& name : armdata.names) {
            std::string idText;
            if (!GetProbeIdTextFromFileName(name, idText)) continue;
            const uint64_t id = ProbeIdOfText(idText);
            // With 1-Wire on, "probe.12" is dropped because its id 12 is below 100; with it off,
            // the same file is kept.
            const bool inRange = m_nOneWire != 0 ? id >= kFirstOneWireId : id <= kFirstOneWireId;
            if (inRange && id != m_qwReferenceProbe1 && id != m_qwReferenceProbe2)
                m_ListedProbes.push_back({id, idText});
        }
        // Checked after the loop, so the list may be partly filled when this fails.
        if (!armdata.bEndedNormally) return kReadFailed;
    }

    m_BackedUpIds.clear();
    const sTaveroFolderSearch backup = SearchTaveroFolder(m_strSuiteFolder + "armdata.s6x\\");
    // No backup folder holds no backed-up probe.
    if (!backup.bStarted) return IsMissingFolderError(backup.dwStartError) ? 0 : kNoSuiteFolder;
    for (const std::string& name : backup.names) {
        std::string idText;
        // Backed-up ids are taken without the range and reference tests used for the main list.
        if (GetProbeIdTextFromFileName(name, idText)) m_BackedUpIds.push_back(ProbeIdOfText(idText));
    }
    return backup.bEndedNormally ? 0 : kReadFailed;
}

ResultCode CTavero::LoadProbeFiles()
{
    if (const ResultCode listed = ListProbeFiles(); listed != 0) return listed;
    m_ProbesW.clear();
    m_ProbesA.clear();
    // Runs by index because the first listed probe gets special treatment. A skipped file still
    // uses up its index, so no other probe takes the reference's place.
    for (std::size_t i = 0; i < m_ListedProbes.size(); ++i) {
        const auto& [id, idText] = m_ListedProbes[i];
        const std::string path = ArmdataFolder() + "probe." + idText;
        std::string tab;
        if (!ConvertProbeFileToTabFile(path, tab)) {
            LogInfo("Failed to convert the WinKelt probe file: %s to Kelt format.", path);
            continue;
        }
        // Lives until the end of this pass, so the tab file is still there for
        // UpdateSpecsBlobWithProbeFile, and the `continue` below is covered too.
        const cTaveroTemporaryFile removeTab(tab);
        sTaveroProbeEntryW wide = PreparedProbeEntryW();
        sTaveroProbeEntryA narrow = PreparedProbeEntryA();
        // Both forms must succeed before either is stored, which keeps m_ProbesW and m_ProbesA in
        // step, index by index. A file with PCOD 0 is skipped here as well.
        if (!ReadProbeEntryW(path, wide) || !ReadProbeEntryA(path, narrow)) continue;
        // A reference file has no result line, so its result reads as -1. Setting it to 0 keeps
        // the next test from renaming it "Probe not calibrated"; the two steps must stay in this
        // order.
        if (i == 0) {
            NameEntries(wide, narrow, "Center reference probe");
            taveroentry::PutResult(wide.Info.dwProbeWord, 0);
            taveroentry::PutResult(narrow.Info.dwProbeWord, 0);
        }
        // Separates the -1 of a missing result from real results, with a margin so that 0 and tiny
        // negative values count as calibrated.
        if (taveroentry::GetResult(wide.Info.dwProbeWord) < -0.1f)
            NameEntries(wide, narrow, "Probe not calibrated");
        // The readers put the file's PCOD here. The lists are searched by the id from the file
        // name, so it is replaced before the entries are stored.
        wide.Info.qwProbeId = id;
        narrow.Info.qwProbeId = id;
        m_ProbesW.push_back(wide);
        m_ProbesA.push_back(narrow);
        // Comes after the entries were added, so a failure raises with this probe already in both
        // lists.
        if (const ResultCode code = UpdateSpecsBlobWithProbeFile(tab, id); code != 0)
            RaiseError("UpdateSpecsBlobWithProbeFile -> 0x%lx (%s)", code, GetErrorText(code));
    }
    return 0;
}

// Updates a probe that is already listed and does not add one; an unknown id gives false.
bool CTavero::RefreshProbeEntries(uint64_t id)
{
    const std::string path = GetProbeFilePath(id);
    sTaveroProbeEntryW wide = PreparedProbeEntryW();
    if (!ReadProbeEntryW(path, wide)) {
        LogInfo("Failed to open the probe file: %s.", path);
        return false;
    }
    wide.Info.qwProbeId = id;
    if (!ReplaceEntry(m_ProbesW, wide)) return false;
    // Done after the replacement, so an id that is not listed leaves the current probe's name
    // unchanged.
    m_CurrentProbe.strProbeName =
        platform::ReadUtf16Field(std::as_bytes(std::span<const char16_t>(wide.Info.wszProbeName)));
    sTaveroProbeEntryA narrow = PreparedProbeEntryA();
    ReadProbeEntryA(path, narrow);
    narrow.Info.qwProbeId = id;
    return ReplaceEntry(m_ProbesA, narrow);
}

std::string CTavero::GetProbeFilePath(uint64_t id) const
{
    return ArmdataFolder() + "probe." + ProbeIdTextOf(id);
}

std::string CTavero::ProbeIdTextOf(uint64_t id) const
{
    if (m_nOneWire != 0) {
        // Sixteen digits and the terminating zero.
        char text[17];
        // The leading zeros matter: id 26 becomes "000000000000001A", and ProbeIdOfText reads a
        // text as hexadecimal only at exactly 16 characters.
        std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(id));
        return text;
    }
    // Signed to mirror ProbeIdOfText, so that a decimal id text survives the way to a number and
    // back.
    return std::to_string(static_cast<int64_t>(id));
}
