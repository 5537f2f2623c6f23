// The text body: TAB-separated rows, one per latch of every scan line, written in
// a fixed column layout and read either in that layout or as the header's "Body
// content" list names the sets of fields of a row.

#include <string>
#include <vector>

#include "foundation/error_raising.h"
#include "foundation/text/number_text.h"
#include "foundation/text/text_conversion.h"
#include "foundation/text/text_format.h"
#include "platform/format.h"
#include "platform/text.h"
#include "references/calibdata/calib_data_set.h"

namespace {

// A written row holds 5n + 24 fields; a row of more than 5n + 24586 is refused.
constexpr int64_t kMaxFieldsAfter5n = 24586;

// Where the fields of a set of fields go when a row is read by content.
enum eSetTarget {
    // A row that has a field for such a set raises. A row that ends before the set raises the
    // missing-field error instead.
    SET_REFUSED,
    // The fields are consumed but not stored, which keeps the sets after them aligned.
    SET_SKIPPED,
    // Used with a field count of 0, so the name is accepted and no field of the row is consumed.
    SET_NOTHING,
    SET_ARM_XYZ,
    SET_ARM_MATRIX,
    SET_PROBE_XYZ,
};

// One entry of the "Body content" vocabulary. The field count tells how far a row advances for the
// set, and the target tells which array of the scan line receives the values.
struct sSetOfFields {
    const char* name;
    uint32_t id;
    uint32_t fields;
    eSetTarget target;
};

// Ids start at 1, which leaves 0 free as the "unknown name" answer of GetSetOfFieldsId. A wrong
// field count here would shift the sets that follow it in a row.
constexpr sSetOfFields kSetsOfFields[] = {
    {"ScanPass", 1, 3, SET_REFUSED},      {"RowCount", 2, 1, SET_SKIPPED},
    {"EncoderData", 3, 0, SET_NOTHING},   {"Angles", 4, 0, SET_NOTHING},
    {"Direction", 5, 0, SET_NOTHING},     {"ArmXYZ", 6, 3, SET_ARM_XYZ},
    {"ArmZVector", 7, 3, SET_REFUSED},    {"ArmMatrix", 8, 9, SET_ARM_MATRIX},
    {"ProbeXYZ", 9, 3, SET_PROBE_XYZ},    {"ProbeZVector", 10, 3, SET_REFUSED},
    {"ProbeMatrix", 11, 9, SET_REFUSED},  {"NbScanPoints", 12, 1, SET_REFUSED},
    {"ScanPointXYZ", 13, 3, SET_REFUSED},
};

// Upper and lower case are treated alike, but spaces are not removed here; ParseBodyRowByContent
// trims the name first. Null means the name is not in the table.
const sSetOfFields* FindSetOfFields(std::string_view name)
{
    for (const sSetOfFields& set : kSetsOfFields)
        if (platform::EqualsNoCase(name, set.name)) return &set;
    return nullptr;
}

// The TAB-separated fields of a row; a TAB at the end opens no further field.
std::vector<std::string_view> SplitFields(std::string_view row)
{
    // The views point into the caller's row, so its text must outlive them. Empty fields between
    // two TABs are kept because columns are found by position: "a", TAB, TAB, "b", TAB gives three
    // fields, the second one empty.
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < row.size()) {
        const std::size_t tab = row.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.push_back(row.substr(start));
            break;
        }
        fields.push_back(row.substr(start, tab - start));
        start = tab + 1;
    }
    return fields;
}

// The column order must match AppendDataRow, with one title per value for the same number of
// encoders.
void AppendTitleRow(std::string& text, uint32_t dwNbEncoders)
{
    // Two backslashes plus a width of 5 make 7 characters, the width of the row number in the data
    // rows.
    text += "\\\\" + platform::Format("%5s\t", "#");
    for (uint32_t k = 0; k < dwNbEncoders; ++k) {
        // Encoders are lettered from 'A', so k = 2 gives "Pos.C". The title is padded to 7 and the
        // letter makes 8, the width of an encoder reading.
        const char letter[2] = {static_cast<char>('A' + k), '\0'};
        text += platform::Format("%7s%s\t%7s%s\t%7s%s\t", "Pos.", letter, "Sin.", letter, "Cos.", letter);
    }
    for (const char* name : {"P.X", "P.Y", "P.Z", "P.I", "P.J", "P.K"})
        text += platform::Format("%14s\t", name);
    for (const char* name : {"Ang.", "Dir."})
        for (uint32_t k = 0; k < dwNbEncoders; ++k) {
            const char letter[2] = {static_cast<char>('A' + k), '\0'};
            text += platform::Format("%13s%s\t", name, letter);
        }
    text += platform::Format("%10s\t%8s\t", "Timestamp", "Probing");
    for (const char* name : {"Vol.X", "Vol.Y", "Vol.Z", "Vol.XI", "Vol.XJ", "Vol.XK", "Vol.YI", "Vol.YJ",
                             "Vol.YK", "Vol.ZI", "Vol.ZJ", "Vol.ZK"})
        text += platform::Format("%14s\t", name);
    text += platform::Format("%10s\t%12s\t%12s\t\r\n", "ProbeFace", "LEDsUsed", "LEDsVisible");
}

template <std::size_t N>
void AppendReals(std::string& text, const double* values, std::string_view format)
{
    for (std::size_t i = 0; i < N; ++i) text += platform::Format(format, values[i]);
}

// Writes the row of latch h. Only the encoder readings, angles and directions depend on h; the
// other values belong to the scan line and repeat in the rows of its other latches.
// ParseBodyRowFixed reads the same order back, so both must change together.
void AppendDataRow(std::string& text, uint32_t dwRow, const sCalibScanLine& line, uint32_t h,
                   uint32_t dwNbEncoders)
{
    const sCalibRawArmPos& raw = line.RawArmPositions[0];
    text += platform::Format("%7lu\t", dwRow);
    for (uint32_t k = 0; k < dwNbEncoders; ++k) {
        const sCalibEncoderReading& reading = raw.EncoderReadings[h][k];
        text += platform::Format("%8ld\t%8u\t%8u\t", reading.lPosition, reading.wSin, reading.wCos);
    }
    AppendReals<3>(text, line.ProbeXYZ.data(), "%14.8lf\t");
    // Elements 6 to 8 of the matrix go under the titles P.I, P.J and P.K. The other six elements
    // are not written to the row.
    AppendReals<3>(text, line.ProbeMatrix.data() + 6, "%14.8lf\t");
    for (uint32_t k = 0; k < dwNbEncoders; ++k)
        text += platform::Format("%14.10lf\t", line.ArmPos.Angles[h][k]);
    for (uint32_t k = 0; k < dwNbEncoders; ++k)
        text += platform::Format("%14.10lf\t", line.ArmPos.Directions[h][k]);
    // The time stamp is printed as a signed number, so one of 2^31 or more appears negative; the
    // reader casts the value back to unsigned.
    text += platform::Format("%10ld\t%10ld\t", static_cast<int32_t>(raw.dwTimeStamp), line.iProbing);
    AppendReals<3>(text, line.VolXYZ.data(), "%14.8lf\t");
    AppendReals<9>(text, line.VolMatrix.data(), "%14.8lf\t");
    text += platform::Format("%ld\t%lu\t%lu\t\r\n", line.iProbeFace, line.dwLEDsUsed, line.dwLEDsVisible);
}

}  // namespace

// Reads the two counts from the header variables and raises when one is out of range. With fixed
// columns they index the latch and encoder arrays of a scan line, hence the upper limits.
// Otherwise only the latch count is checked, just for being at least 1, and the encoder count
// comes back as 0.
void CCalibDataSet::GetTextLayout(bool bFixedColumns, uint32_t& dwNbEncoders, uint32_t& dwNbLatches) const
{
    const int32_t iLatches = m_Vars.Get("Nb latches per point").m_iValue;
    if (iLatches < 1 || (bFixedColumns && iLatches > static_cast<int32_t>(kCalibMaxLatches)))
        RaiseError("Unsupported number of latches per point %ld", iLatches);
    dwNbLatches = static_cast<uint32_t>(iLatches);
    dwNbEncoders = 0;
    if (!bFixedColumns) return;
    const int32_t iEncoders = m_Vars.Get("Nb encoders").m_iValue;
    if (iEncoders < 0 || iEncoders > static_cast<int32_t>(kCalibMaxEncoders))
        RaiseError("Unsupported number of encoders %ld", iEncoders);
    dwNbEncoders = static_cast<uint32_t>(iEncoders);
}

ResultCode CCalibDataSet::WriteTextualBodyToFile()
{
    // This value stands until something replaces it, so a caught error does not look like the 0 of
    // success.
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("CCalibDataSet::WriteTextualBodyToFile", result, [&]() -> ResultCode {
        uint32_t dwNbEncoders = 0;
        uint32_t dwNbLatches = 0;
        // The counts are checked before any text is built, so an unsupported layout writes
        // nothing.
        GetTextLayout(true, dwNbEncoders, dwNbLatches);
        std::string text;
        AppendTitleRow(text, dwNbEncoders);
        uint32_t dwRow = 0;
        for (const sCalibScan& scan : m_LstScans)
            for (const sCalibPass& pass : scan.LstPasses)
                for (const sCalibScanLine& line : pass.LstPassElts) {
                    // The row number starts at 0 and runs on over scans, passes and latches: with
                    // 2 latches the second scan line has rows 2 and 3. An empty line closes the
                    // group of rows of a scan line.
                    for (uint32_t h = 0; h < dwNbLatches; ++h)
                        AppendDataRow(text, dwRow++, line, h, dwNbEncoders);
                    text += "\r\n";
                }
        // The whole body is collected in memory and written with one call, after conversion to the
        // ANSI text.
        WriteBytes(WStringToAnsiString(text), result);
        return 0;
    });
}

// Stores one row into the given element of scan 0. Values are stored as they are read, so a row
// refused further on leaves its earlier fields in the line.
void CCalibDataSet::ParseBodyRowFixed(std::string_view row, uint32_t dwPass, uint32_t dwPassElt,
                                      uint32_t dwLatch)
{
    if (row.empty()) RaiseError("Line empty");
    uint32_t dwNbEncoders = 0;
    uint32_t dwNbLatches = 0;
    GetTextLayout(true, dwNbEncoders, dwNbLatches);
    // The text names the condition that must hold. The latch indexes the readings, angles and
    // directions below, so it is checked before any of them is touched.
    RaiseIfFailed(dwLatch >= dwNbLatches, "dwLatch < m_dwNbLatchesPerPoint");
    sCalibScanLine& line = GetPassElt(0, static_cast<int32_t>(dwPass), static_cast<int32_t>(dwPassElt));
    sCalibRawArmPos& raw = line.RawArmPositions[0];
    raw.bValid = 1;

    const int64_t n = dwNbEncoders;
    const int64_t maxFields = 5 * n + kMaxFieldsAfter5n;
    const std::vector<std::string_view> fields = SplitFields(row);
    // Field 0 is the row number and is not read, so index i is also the 1-based position among the
    // values.
    for (std::size_t index = 1; index < fields.size(); ++index) {
        const auto i = static_cast<int64_t>(index);
        if (i > maxFields) RaiseError("Too many fields %ld > %ld", i, maxFields);
        const std::string_view field = fields[index];
        // Three fields per encoder: position, sine, cosine. Field 5 gives (5 - 1) / 3 = 1 and
        // remainder 1, the sine of the second encoder.
        if (i <= 3 * n) {
            sCalibEncoderReading& reading =
                raw.EncoderReadings[dwLatch][static_cast<std::size_t>((i - 1) / 3)];
            const int32_t value = ReadLong(field);
            if ((i - 1) % 3 == 0) reading.lPosition = value;
            if ((i - 1) % 3 == 1) reading.wSin = static_cast<uint16_t>(value);
            if ((i - 1) % 3 == 2) reading.wCos = static_cast<uint16_t>(value);
            continue;
        }
        // j counts the fields after the encoder readings.
        const int64_t j = i - 3 * n - 1;
        // With n = 6, field 19 is j = 0. Then j 0-2 is the probe position, 3-5 matrix elements
        // 6-8, 6-11 angles, 12-17 directions, 18 the time stamp, 19 probing, 20-22 and 23-31 the
        // volume position and matrix, and 32-34 the last three. Fields after that are ignored up
        // to the limit.
        if (j < 3)
            line.ProbeXYZ[static_cast<std::size_t>(j)] = ReadDouble(field);
        else if (j < 6)
            line.ProbeMatrix[static_cast<std::size_t>(j + 3)] = ReadDouble(field);
        else if (j < 6 + n)
            line.ArmPos.Angles[dwLatch][static_cast<std::size_t>(j - 6)] = ReadDouble(field);
        else if (j < 6 + 2 * n)
            line.ArmPos.Directions[dwLatch][static_cast<std::size_t>(j - 6 - n)] = ReadDouble(field);
        else if (j == 6 + 2 * n)
            raw.dwTimeStamp = static_cast<uint32_t>(ReadLong(field));
        else if (j == 7 + 2 * n)
            line.iProbing = ReadLong(field);
        else if (j < 11 + 2 * n)
            line.VolXYZ[static_cast<std::size_t>(j - 8 - 2 * n)] = ReadDouble(field);
        else if (j < 20 + 2 * n)
            line.VolMatrix[static_cast<std::size_t>(j - 11 - 2 * n)] = ReadDouble(field);
        else if (j == 20 + 2 * n)
            line.iProbeFace = ReadLong(field);
        else if (j == 21 + 2 * n)
            line.dwLEDsUsed = static_cast<uint32_t>(ReadLong(field));
        else if (j == 22 + 2 * n)
            line.dwLEDsVisible = static_cast<uint32_t>(ReadLong(field));
    }
    const auto count = static_cast<int64_t>(fields.size());
    // The loop compares an index, which is one less than the count, so a row with exactly one
    // field too many is caught only here.
    if (count > maxFields) RaiseError("Too many fields %ld > %ld", count, maxFields);
    // The row number and the encoder readings are required, 19 fields for n = 6. Later columns may
    // be missing, and their values in the line then stay as they were.
    if (count < 3 * n + 1) RaiseError("Not enough fields %ld < %ld", count, 3 * n + 1);
}

// Test the returned id, not the field count, to detect an unknown name: "Angles" is known and also
// has 0 fields.
uint32_t CCalibDataSet::GetSetOfFieldsId(std::string_view name, uint32_t& dwNbFields)
{
    const sSetOfFields* set = FindSetOfFields(name);
    dwNbFields = set != nullptr ? set->fields : 0;
    return set != nullptr ? set->id : 0;
}

// Walks the content list and the fields side by side. With the content "RowCount", "ArmXYZ", field
// 0 is the row number, field 1 is skipped and fields 2 to 4 go to the arm position. Fields beyond
// the listed sets are ignored.
void CCalibDataSet::ParseBodyRowByContent(std::string_view row, uint32_t dwPass, uint32_t dwPassElt)
{
    if (row.empty()) RaiseError("Line empty");
    sCalibScanLine& line = GetPassElt(0, static_cast<int32_t>(dwPass), static_cast<int32_t>(dwPassElt));
    line.RawArmPositions[0].bValid = 1;

    const cVariable& content = m_Vars.Get("Body content");
    const std::size_t nbSets = content.m_pTextList ? content.m_pTextList->size() : 0;
    const std::vector<std::string_view> fields = SplitFields(row);
    std::size_t next = 0;
    // The index is a member that this method only advances, so the caller must put it at -1 before
    // a row; at the end of the list nothing would be read. The sign is tested first because -1
    // cast to an unsigned type would end the loop at once.
    while (m_iSetOfFieldsIndex < 0 || static_cast<std::size_t>(m_iSetOfFieldsIndex) < nbSets) {
        // Index -1 is the row number: one field, ignored.
        std::string name;
        // The default entry describes the row number; the table entry replaces it for an index of
        // 0 or more.
        sSetOfFields set{"", 0, 1, SET_SKIPPED};
        if (m_iSetOfFieldsIndex >= 0) {
            name = (*content.m_pTextList)[static_cast<std::size_t>(m_iSetOfFieldsIndex)];
            TrimChar(name, u' ');
            const sSetOfFields* found = FindSetOfFields(name);
            if (found == nullptr) RaiseError("Unexpected set of fields ID '%s'", name);
            set = *found;
        }
        for (uint32_t f = 0; f < set.fields; ++f) {
            // A set cut short by the end of the row raises, but the fields of it already read have
            // been stored.
            if (next >= fields.size())
                RaiseError("Not enough fields for SOF '%s' %lu instead %lu", name, f, set.fields);
            if (set.target == SET_REFUSED) RaiseError("Unsupported set of fields ID '%s'", name);
            const std::string_view field = fields[next++];
            if (set.target == SET_ARM_XYZ) line.ArmPos.XYZ[f] = ReadDouble(field);
            if (set.target == SET_ARM_MATRIX) line.ArmPos.Matrix[f] = ReadDouble(field);
            if (set.target == SET_PROBE_XYZ) line.ProbeXYZ[f] = ReadDouble(field);
        }
        ++m_iSetOfFieldsIndex;
    }
}
