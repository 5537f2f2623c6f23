// Readers of a keyword probe file into the entries of the probe lists. Both read
// the same fields; they differ in the order in which they test the type and value
// keywords, which decides a line that holds more than one keyword.

#include <algorithm>
#include <vector>

#include "foundation/error_raising.h"
#include "foundation/text/decimal_text.h"
#include "legacyarms/tavero.h"
#include "legacyarms/tavero_keyword_lines.h"
#include "movers/probes/current_probe.h"
#include "platform/folders.h"
#include "platform/io/file_lookup.h"
#include "platform/io/file_times.h"
#include "platform/text.h"

namespace {

// ReadProbeEntryA copies the name into szProbeName without a length check of its own, so this
// limit has to stay below that field's length for a terminating zero to remain.
constexpr std::size_t kEntryNameChars = 40;

// What a probe file gives a list entry.
struct sProbeEntryFields {
    platform::SystemTime created, written;
    // Stays -1 when the file has no "RESULT=" line, which LoadProbeFiles later shows as a probe
    // that is not calibrated.
    double result = -1;
    std::string name;  // ANSI code page
    int32_t type = 0;
    uint64_t pcod = 0;
    int32_t ploc = 0;
    double plth = 0, b1rx = 0, b2rx = 0, diameter = 0, ptmx = 0, ptmy = 0;
};

struct sTypeKeyword {
    const char* keyword;
    int32_t type;
};
enum class eEntryValue { Pcod, Ploc, Plth, B1rx, B2rx, Diameter, Ptmx, Ptmy };
struct sValueKeyword {
    const char* keyword;
    eEntryValue value;
};

// The first keyword found in table order decides the line. One holding both "BEAM" and
// "TRIGGER-OFF" gives type 10 here but type 1 with kNarrowTypes, so sorting either table changes
// what is read.
constexpr sTypeKeyword kWideTypes[] = {{"TRIGGER-OFF", 10}, {"BEAM", 1}, {"BALL", 2}};
constexpr sTypeKeyword kNarrowTypes[] = {{"BEAM", 1}, {"BALL", 2}, {"TRIGGER-OFF", 10}};
constexpr sValueKeyword kWideValues[] = {
    {"PCOD", eEntryValue::Pcod},     {"PLOC", eEntryValue::Ploc}, {"PLTH", eEntryValue::Plth},
    {"B1RX", eEntryValue::B1rx},     {"B2RX", eEntryValue::B2rx}, {"BMDR", eEntryValue::Diameter},
    {"PDIA", eEntryValue::Diameter}, {"PTMX", eEntryValue::Ptmx}, {"PTMY", eEntryValue::Ptmy}};
// Differs from kWideValues in testing "PLTH" before "PLOC": a line with both sets the length here
// and the location there. "BMDR" and "PDIA" feed the same diameter, so the later line in a file
// wins.
constexpr sValueKeyword kNarrowValues[] = {
    {"PCOD", eEntryValue::Pcod},     {"PLTH", eEntryValue::Plth}, {"PLOC", eEntryValue::Ploc},
    {"B1RX", eEntryValue::B1rx},     {"B2RX", eEntryValue::B2rx}, {"BMDR", eEntryValue::Diameter},
    {"PDIA", eEntryValue::Diameter}, {"PTMX", eEntryValue::Ptmx}, {"PTMY", eEntryValue::Ptmy}};

bool LineHolds(const std::string& line, const char* keyword)
{
    return line.find(keyword) != std::string::npos;
}

// Stores the value of a keyword line; an integer out of range raises "Probe file
// is corrupt: %s" with the file's path.
void StoreValue(const std::string& path, sProbeEntryFields& fields, eEntryValue which, double value)
{
    int64_t integer = 0;
    // Only the two code fields must be whole numbers. The check comes before the switch, so a bad
    // value raises without changing `fields`.
    if ((which == eEntryValue::Pcod || which == eEntryValue::Ploc) && !KeywordValueToInteger(value, integer))
        RaiseError("Probe file is corrupt: %s", path);
    switch (which) {
        case eEntryValue::Pcod:
            fields.pcod = static_cast<uint64_t>(integer);
            break;
        case eEntryValue::Ploc:
            fields.ploc = static_cast<int32_t>(integer);
            break;
        case eEntryValue::Plth:
            fields.plth = value;
            break;
        case eEntryValue::B1rx:
            fields.b1rx = value;
            break;
        case eEntryValue::B2rx:
            fields.b2rx = value;
            break;
        case eEntryValue::Diameter:
            fields.diameter = value;
            break;
        case eEntryValue::Ptmx:
            fields.ptmx = value;
            break;
        case eEntryValue::Ptmy:
            fields.ptmy = value;
            break;
    }
}

// The default name of a probe file without a "NAME" line, by type.
const char* DefaultEntryName(int32_t type)
{
    switch (type) {
        case 1:
            return "Non Contract Tube Probe";
        case 2:
            return "Ball Probe";
        case 10:
            return "Touch Trigger Probe";
        default:
            return "";
    }
}

// Reads the probe file at `path`; false when it cannot be opened or read. An
// empty "NAME" or an integer value out of range raises "Probe file is corrupt: %s".
template <std::size_t Types, std::size_t Values>
bool ReadEntryFields(const std::string& path, const sTypeKeyword (&types)[Types],
                     const sValueKeyword (&values)[Values], sProbeEntryFields& fields)
{
    const std::filesystem::path native = platform::FindPathIgnoringCase(platform::ToNativePath(path));
    // The times are fetched before the text, so a file whose times cannot be had fails without its
    // lines being read.
    if (!platform::GetFileTimesUtc(native, fields.created, fields.written)) return false;
    std::vector<std::string> lines;
    if (!ReadUpperCaseKeywordLines(path, lines)) return false;
    bool named = false;
    for (const std::string& line : lines) {
        // The lines are upper-cased, so the writers' "Result=" matches. The number is taken after
        // the first blank, which the padding of "Result=  0.0123" provides. A line without a blank
        // gives 0 rather than -1, so the probe does not count as uncalibrated.
        if (LineHolds(line, "RESULT=")) {
            const std::size_t blank = line.find(' ');
            fields.result = blank == std::string::npos ? 0 : DecimalTextToDouble(line.substr(blank + 1));
            continue;
        }
        // Tested before the type keywords, so that a name such as "BALL PROBE" is not taken for a
        // type line.
        if (LineHolds(line, "NAME")) {
            const std::string name = KeywordLineName(line);
            if (name.empty()) RaiseError("Probe file is corrupt: %s", path);
            fields.name = name.substr(0, kEntryNameChars);
            named = true;
            continue;
        }
        // The type comes from the table, not from the number on the line: "BALL 6" gives 2. A line
        // that names a type is finished here, even if it holds a value keyword too.
        const auto type = std::find_if(std::begin(types), std::end(types),
                                       [&](const sTypeKeyword& t) { return LineHolds(line, t.keyword); });
        if (type != std::end(types)) {
            fields.type = type->type;
            continue;
        }
        const auto value = std::find_if(std::begin(values), std::end(values),
                                        [&](const sValueKeyword& v) { return LineHolds(line, v.keyword); });
        // A line without a known keyword is passed over, and a repeated keyword overwrites the
        // earlier value.
        if (value != std::end(values)) StoreValue(path, fields, value->value, KeywordLineValue(line));
    }
    // Has to wait until all lines are read, because the type line may follow anywhere in the file.
    // A file without a type line keeps type 0 and gets an empty name.
    if (!named) fields.name = DefaultEntryName(fields.type);
    return true;
}

// The probe information both entry forms share.
template <class Info>
void FillCommonInfo(Info& info, const sProbeEntryFields& fields)
{
    // Both record forms name these fields alike, so one template fills them. The name texts differ
    // in character type and are left to the two callers.
    info.dDiameter = fields.diameter;
    info.dSecondValue = fields.plth;
    // This is the file's PCOD, which many files may share; the list code replaces it with the id
    // from the file name.
    info.qwProbeId = fields.pcod;
    info.nProbeType = fields.type;
    taveroentry::PutTimes(info.btProbeBlock, fields.created, fields.written);
    taveroentry::PutResult(info.dwProbeWord, static_cast<float>(fields.result));
    info.dwModelByte1 = static_cast<uint32_t>(fields.ploc);
    info.dModelValue7 = fields.b1rx;
    info.dModelValue8 = fields.b2rx;
    info.dMoverValues[0] = fields.ptmx;
    info.dMoverValues[1] = fields.ptmy;
}

template <std::size_t N>
std::span<std::byte> BytesOf(char16_t (&field)[N])
{
    return std::as_writable_bytes(std::span<char16_t>(field, N));
}
template <std::size_t N>
std::span<std::byte> BytesOf(char (&field)[N])
{
    return std::as_writable_bytes(std::span<char>(field, N));
}

// The probe id text of a probe file: the file name's extension without its dot.
std::string IdTextOfPath(const std::string& path)
{
    const std::string_view name = FileNameOfPath(path);
    // Cuts at the first dot, so "probe.12" gives "12" and "probe.1.old" gives "1.old". A name
    // without a dot gives an empty text.
    const std::size_t dot = name.find('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

}  // namespace

// Expects an entry from PreparedProbeEntryW, since fields the file does not supply are left alone.
// The id text is written before the file is read, so it is set even when the result is false.
// Corrupt values raise instead of returning false.
bool CTavero::ReadProbeEntryW(const std::string& path, sTaveroProbeEntryW& entry)
{
    // A text that cannot be converted from the ANSI code page is stored as empty; it does not fail
    // the read.
    platform::WriteUtf16Field(platform::AnsiToUtf8(IdTextOfPath(path)).value_or(""),
                              BytesOf(entry.wszIdText));
    sProbeEntryFields fields;
    if (!ReadEntryFields(path, kWideTypes, kWideValues, fields)) return false;
    FillCommonInfo(entry.Info, fields);
    platform::WriteUtf16Field(platform::AnsiToUtf8(fields.name).value_or(""),
                              BytesOf(entry.Info.wszProbeName));
    platform::WriteUtf16Field(GetProbeTypeName(fields.type, -1), BytesOf(entry.Info.wszProbeTypeName));
    // A missing or zero PCOD counts as failure although the entry is filled by now, so callers
    // must go by the return value.
    return fields.pcod != 0;
}

// Besides filling the entry, this keeps the calibration result and the name in m_dLastCalibration
// and m_strLastProbeName, which ReadProbeEntryW does not touch.
bool CTavero::ReadProbeEntryA(const std::string& path, sTaveroProbeEntryA& entry)
{
    // Leaves one of the 18 characters for the terminating zero; a 16-digit id fits whole.
    const std::string idText = IdTextOfPath(path).substr(0, sizeof entry.szIdText - 1);
    std::fill(std::begin(entry.szIdText), std::end(entry.szIdText), '\0');
    std::copy(idText.begin(), idText.end(), entry.szIdText);
    // Reset before the read, so a file that fails does not leave the previous file's result
    // behind. The last probe name is not reset and keeps its old value in that case.
    m_dLastCalibration = -1;
    sProbeEntryFields fields;
    if (!ReadEntryFields(path, kNarrowTypes, kNarrowValues, fields)) return false;
    m_dLastCalibration = fields.result;
    m_strLastProbeName = fields.name;
    FillCommonInfo(entry.Info, fields);
    // The whole field is zeroed first, because the copy below writes no terminating zero.
    std::fill(std::begin(entry.Info.szProbeName), std::end(entry.Info.szProbeName), '\0');
    std::copy(fields.name.begin(), fields.name.end(), entry.Info.szProbeName);
    platform::WriteAnsiField(GetProbeTypeName(fields.type, -1), BytesOf(entry.Info.szProbeTypeName));
    return fields.pcod != 0;
}
