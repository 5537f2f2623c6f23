// Probe files in the tab format of the kinematic model library, the conversions
// from and to the keyword format and the dump of a probe component.

#include "legacyarms/tavero_tab_files.h"

#include <cstring>
#include <utility>
#include <vector>

#include "foundation/error_raising.h"
#include "foundation/files/base_file.h"
#include "foundation/files/text_file.h"
#include "foundation/log/log.h"
#include "foundation/text/decimal_text.h"
#include "foundation/text/text_format.h"
#include "legacyarms/tavero.h"
#include "legacyarms/tavero_keyword_lines.h"
#include "movers/kinetra_kinematics.h"
#include "platform/folders.h"
#include "platform/io/file_handle.h"
#include "platform/text.h"
#include "platform/win32_error.h"

namespace {

// The header lines every tab file starts with.
std::string TabHeaderLines(const sTaveroProbeHeader& header)
{
    // The values are held as int because the one-byte header fields have to match %d and be
    // written as numbers, not as characters.
    const std::pair<const char*, int> kFields[] = {
        {"Version", header.Version},
        {"Type", header.Type},
        {"ProbeManagementCategory", header.ProbeManagementCategory},
        {"EventManagement", header.EventManagement},
        {"NumberOfDataPerEvent", header.NumberOfDataPerEvent},
        {"DelayBetweenReadings", header.DelayBetweenReadings},
        {"PCOD", header.PCOD},
        {"PLOC", header.PLOC},
    };
    std::string text;
    for (const auto& [key, value] : kFields) text += FormatWStringNumbers("%s\t%d\n", key, value);
    // strnlen stops at the end of the array when the description has no terminator.
    // ProbeFileLineName then keeps the name to a single line, since a line break in it would start
    // a new entry in the file.
    const std::string description = ProbeFileLineName(std::string_view(
        header.Description.data(), strnlen(header.Description.data(), header.Description.size())));
    return text + "Description\t" + description + "\n";
}

std::string TabValueLines(std::initializer_list<std::pair<const char*, float>> values)
{
    std::string text;
    for (const auto& [key, value] : values)
        text += FormatWStringNumbers("%s\t%f\n", key, static_cast<double>(value));
    return text;
}

// The value of a tab line: the text after its last separator.
std::string_view TabValue(std::string_view line, char separator)
{
    // "PLOC\t3" with a tab as separator gives "3". A line without the separator is returned whole.
    const std::size_t at = line.rfind(separator);
    return at == std::string_view::npos ? line : line.substr(at + 1);
}

// Reads a tab file: `PCOD` and `PLOC` into the integers, the keys of `values`
// (searched in their order, case respected) into the record.
template <class Values>
bool ReadTabValues(const std::string& path, char separator, int32_t& pcod, int32_t& ploc, Values& values,
                   const std::vector<std::pair<const char*, float Values::*>>& keys)
{
    // A key counts when it occurs anywhere in the line, not just at its start. PCOD and PLOC are
    // tried first, then the keys in list order, and a line fills one target at most. When a key
    // occurs on several lines, the last one wins.
    std::vector<std::string> pieces;
    if (!ReadLinePieces(path, pieces)) return false;
    for (const std::string& piece : pieces) {
        // A piece may still hold its line end. It is cut at the first newline, or kept whole when
        // there is none, before the blanks are trimmed.
        const std::string_view line =
            platform::TrimBlanks(std::string_view(piece).substr(0, piece.find('\n')));
        const std::string value(TabValue(line, separator));
        if (line.find("PCOD") != std::string_view::npos) {
            pcod = DecimalTextToLong(value);
            continue;
        }
        if (line.find("PLOC") != std::string_view::npos) {
            ploc = DecimalTextToLong(value);
            continue;
        }
        for (const auto& [key, member] : keys) {
            if (line.find(key) == std::string_view::npos) continue;
            values.*member = static_cast<float>(DecimalTextToDouble(value));
            break;
        }
    }
    // True means that the file could be read, not that the keys were found. Targets without a line
    // keep what the caller put in them.
    return true;
}

// The folder of the temporary files, only the service's user may write in it.
std::filesystem::path TemporaryFolder()
{
    return platform::RuntimeDir() / "tavero";
}

}  // namespace

// Creates a new file and hands its name to the caller, who then has to delete it. The path is set
// only on success. The file is left without content; the tab writers fill it later through its
// path.
bool CreateTaveroTemporaryFile(std::string& path)
{
    const std::filesystem::path folder = TemporaryFolder();
    // EnsureFolder may find a folder that already exists, so the mode given here is not enough and
    // the owner is checked too. A non-empty text from the check means a problem, and then no file
    // is created.
    if (!platform::EnsureFolder(folder, 0700) ||
        !platform::FolderTrustProblem(folder, platform::FolderTrust::Owner).empty())
        return false;
    platform::FileHandle file;
    std::filesystem::path created;
    if (!file.CreatePrivate(folder, "probe", created)) return false;
    path = created.string();
    return true;
}

cTaveroTemporaryFile::~cTaveroTemporaryFile()
{
    // An empty path stands for no file, which lets callers set up the object even when no tab file
    // was made.
    if (!m_path.empty()) platform::DeleteFile(m_path);
}

bool CTavero::WriteContactProbeTabFile(const std::string& path, const sTaveroProbeHeader& header,
                                       const sContactProbeValues& values)
{
    return WriteTextFile(path, TabHeaderLines(header) + TabValueLines({{"Dx", values.Dx},
                                                                       {"Dy", values.Dy},
                                                                       {"Dz", values.Dz},
                                                                       {"Diameter", values.Diameter}}));
}

bool CTavero::WriteNonContactProbeTabFile(const std::string& path, const sTaveroProbeHeader& header,
                                          const sNonContactProbeValues& values)
{
    std::string text = TabHeaderLines(header);
    // The keys and their order come from the shared table, which ReadNonContactProbeTabValues uses
    // too, so a value added there is written and read back alike.
    for (const sNonContactValueName& name : kNonContactValueNames)
        text += FormatWStringNumbers("%s\t%f\n", name.tabKey, static_cast<double>(values.*name.member));
    return WriteTextFile(path, text);
}

bool CTavero::ReadContactProbeTabValues(const std::string& path, char separator, int32_t& pcod, int32_t& ploc,
                                        sContactProbeValues& values)
{
    using V = sContactProbeValues;
    // Reset first, so a value missing from the file reads as 0 and not as a leftover of an earlier
    // read. The two integers are not reset; the caller has to give them a start value.
    values = V{};
    return ReadTabValues(path, separator, pcod, ploc, values,
                         {{"Dx", &V::Dx}, {"Dy", &V::Dy}, {"Dz", &V::Dz}, {"Diameter", &V::Diameter}});
}

bool CTavero::ReadNonContactProbeTabValues(const std::string& path, char separator, int32_t& pcod,
                                           int32_t& ploc, sNonContactProbeValues& values)
{
    values = sNonContactProbeValues{};
    std::vector<std::pair<const char*, float sNonContactProbeValues::*>> keys;
    for (const sNonContactValueName& name : kNonContactValueNames)
        keys.emplace_back(name.tabKey, name.member);
    return ReadTabValues(path, separator, pcod, ploc, values, keys);
}

// Reads the header to learn the probe type, loads the matching value record and writes both to a
// new temporary file. On success the caller owns that file and has to delete it, which
// UpdateProbeSpecs and GetSpecs leave to cTaveroTemporaryFile. On failure tabPath is unchanged.
bool CTavero::ConvertProbeFileToTabFile(const std::string& path, std::string& tabPath)
{
    sTaveroProbeHeader header;
    if (!ReadProbeHeader(path, header)) {
        LogInfo("Failed to obtain probe type from the file.");
        return false;
    }
    std::string created;
    // Called only after the values have been read, so a source file that cannot be read leaves no
    // temporary file behind.
    const auto writeTemporary = [&](auto&& write) {
        if (!CreateTaveroTemporaryFile(created)) return false;
        if (!write(created)) {
            // The caller never learns this name after a failed write, so the file has to be
            // removed here.
            platform::DeleteFile(created);
            return false;
        }
        tabPath = created;
        return true;
    };
    if (header.Type == kTaveroProbeTypeBeam) {
        sNonContactProbeValues values;
        if (!ReadNonContactProbeValues(path, values)) {
            LogInfo("Failed to load non-contact probe from the file.");
            return false;
        }
        return writeTemporary(
            [&](const std::string& tab) { return WriteNonContactProbeTabFile(tab, header, values); });
    }
    if (header.Type == kTaveroProbeTypeBall || header.Type == kTaveroProbeTypeTouchTrigger) {
        sContactProbeValues values;
        if (!ReadContactProbeValues(path, values)) {
            LogInfo("Failed to load contact probe from the file.");
            return false;
        }
        return writeTemporary(
            [&](const std::string& tab) { return WriteContactProbeTabFile(tab, header, values); });
    }
    // A type without a value record, such as 0xFF, has no tab form; nothing is created.
    return false;
}

kinematics::cKinetra* CTavero::KinetraModel()
{
    // Null before the first BuildSpecsBlob and after Kinetra_Free. The cast is not checked at run
    // time: it relies on m_pKinetra holding a cKinetraKinematics, which is what BuildSpecsBlob
    // puts there. The pointer is borrowed and ends with the model, so it should not be kept across
    // a rebuild.
    return m_pKinetra ? &static_cast<cKinetraKinematics&>(*m_pKinetra).Model() : nullptr;
}

ResultCode CTavero::TranslateKeltProbeFileToWinKelt(const std::string& source, const std::string& destination)
{
    ResultCode result = 0x25145E00;
    return KELT_GUARDED("CTavero::TranslateKeltProbeFileToWinKelt", result, [&]() -> ResultCode {
        std::lock_guard modelLock(m_csKinetra);
        kinematics::cKinetra* model = KinetraModel();
        // result still holds its starting error code here, so a missing model is answered with
        // that code and no error is raised.
        if (model == nullptr) return result;
        std::unique_ptr<kinematics::cProbeModel> probeModel;
        result = model->GetProbeModelUsingText(source, probeModel);
        if (result != 0)
            RaiseError("m_pKinetra->GetProbeModelUsingText -> 0x%lx (%s)", result, GetErrorText(result));
        kinematics::sProbeCommonData common;
        result = probeModel->InitUsingString(common);
        if (result != 0)
            RaiseError("pProbeModel->InitUsingString -> 0x%lx (%s)", result, GetErrorText(result));
        sTaveroProbeHeader header;
        // The model's common data is copied over the header as raw bytes. The assertion catches a
        // change of size only; the fields of both types must also keep the same offsets.
        static_assert(sizeof header == sizeof common);
        std::memcpy(static_cast<void*>(&header), &common, sizeof header);
        const auto value = [&](uint32_t index) {
            float v = 0;
            probeModel->GetValue(index, v);
            return v;
        };
        if (header.Type == kTaveroProbeTypeBall || header.Type == kTaveroProbeTypeTouchTrigger) {
            // The four contact values follow each other in the model from index 6: Dx 6, Dy 7, Dz
            // 8, Diameter 9.
            const sContactProbeValues values{
                .Dx = value(6), .Dy = value(7), .Dz = value(8), .Diameter = value(9)};
            WriteContactProbeFile(destination, "", -1, header, values);
        } else if (header.Type == kTaveroProbeTypeBeam) {
            sNonContactProbeValues values;
            // The table order is also the model's index order: PLTH is 6, B1RX is 7, and so on up
            // to BMDR at 19. Reordering the table would put values into the wrong members here.
            uint32_t index = 6;
            for (const sNonContactValueName& name : kNonContactValueNames)
                values.*name.member = value(index++);
            WriteNonContactProbeFile(destination, "", -1, header, values);
        }
        return 0;
    });
}

// Has no guard around its body, unlike the translation above, so a raised error goes on to the
// caller.
ResultCode CTavero::DumpProbeComponentToFile(uint64_t probeId, const std::string& path)
{
    std::lock_guard armLock(m_csArm);
    kinematics::cKinetra* model = KinetraModel();
    std::string dump;
    const ResultCode result =
        model == nullptr ? ResultCode{0x25145E00} : model->GetComponentDump(2, probeId, dump);
    // Checked before the file is created, so a failed dump leaves a file already at that path
    // alone. A missing model takes the same way out, through the error code chosen above.
    if (result != 0) RaiseError("m_pKinetra->GetComponentDump -> 0x%lx (%s)", result, GetErrorText(result));
    // A dump that cannot be converted becomes an empty text, and the file is then still created.
    const std::string ansi = platform::Utf8ToAnsi(dump).value_or("");
    cBaseFile file;
    if (!file.Create(path, false))
        RaiseError("File.Create('%s') -> %ld", path, static_cast<long>(platform::GetLastError()));
    if (!file.GetHandle().Write(ansi.data(), ansi.size()))
        RaiseError("WriteFile -> %ld", static_cast<long>(platform::GetLastError()));
    return 0;
}
