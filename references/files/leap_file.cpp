// The leapfrog file: its reader (from text) and its writer.
//   "257", the name, the storage marker (1 temporary, 2 in the specs), the id, the
//   GUID text, the three rotation rows, the translation subtracted before the
//   rotation, the offset added after it, the scale factors; then an empty line.
// Reals are written with 17 significant digits, so a reload gives the same
// transform; the reader takes any notation.

#include <array>

#include "foundation/error_raising.h"
#include "foundation/text/number_text.h"
#include "foundation/text/text_conversion.h"
#include "references/components/leapfrog.h"
#include "references/files/reference_text.h"

namespace {

constexpr int kLeapfrogFirstLine = 257;

std::string PointLine(const sGeoPoint& p)
{
    return reftext::ExactReal(p.x) + " " + reftext::ExactReal(p.y) + " " + reftext::ExactReal(p.z);
}

// Reads up to three numbers into x, y and z; a shorter line leaves the rest.
void ReadPointLine(std::string_view line, double& x, double& y, double& z)
{
    reftext::cNumberScanner numbers(line);
    if (numbers.Real(x) && numbers.Real(y)) numbers.Real(z);
}

}  // namespace

ResultCode cLeapfrog::Init(const char* text, std::size_t length)
{
    ResultCode result = ORX_ERROR_MEMORY_ALLOCATION;
    return KELT_GUARDED("cLeapfrog::Init", result, [&]() -> ResultCode {
        const std::string content = AnsiToWideCharString(std::string(text, length).c_str());
        const std::vector<std::string_view> lines = reftext::SplitAtLineFeeds(content);
        // Lines read from memory keep their carriage return; it is no part of a value.
        const auto line = [&](std::size_t index) {
            return index < lines.size() ? reftext::WithoutCarriageReturn(lines[index]) : std::string_view();
        };
        if (reftext::LeadingInt(line(0)) != kLeapfrogFirstLine) RaiseError("Invalid Leap File");
        m_strName = std::string(reftext::Trim(line(1)));
        m_nStorage = reftext::LeadingInt(line(2));
        m_qwId = ReadUInt64(line(3)).value_or(m_qwId);
        m_strGUID = std::string(line(4));
        sGeoTransform& t = m_Transform;
        const std::array<std::array<double*, 3>, 6> targets = {{{&t.R[0].x, &t.R[0].y, &t.R[0].z},
                                                                {&t.R[1].x, &t.R[1].y, &t.R[1].z},
                                                                {&t.R[2].x, &t.R[2].y, &t.R[2].z},
                                                                {&t.T.x, &t.T.y, &t.T.z},
                                                                {&t.O.x, &t.O.y, &t.O.z},
                                                                {&t.S[0], &t.S[1], &t.S[2]}}};
        std::string description;
        for (std::size_t row = 0; row < targets.size(); ++row) {
            const std::string_view values = line(5 + row);
            ReadPointLine(values, *targets[row][0], *targets[row][1], *targets[row][2]);
            description += values;
        }
        m_strDescription = reftext::DescriptionFromText(description);
        m_bLoaded = 1;
        m_nKind = REFERENCE_LEAPFROG;
        return 0;
    });
}

ResultCode cLeapfrog::ExportVarsBlock(std::string& out, std::string_view prefix)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cLeapfrog::ExportVarsBlock", result, [&]() -> ResultCode {
        if (m_bLoaded == 0) RaiseErrorCode(result, ORX_ERROR_NOT_INITIALIZED, "Leapfrog not loaded");
        out += prefix;
        AppendReferenceLine(out, std::to_string(kLeapfrogFirstLine));
        AppendReferenceLine(out, m_strName);
        AppendReferenceLine(out, std::to_string(m_nStorage));
        AppendReferenceLine(out, std::to_string(m_qwId));
        AppendReferenceLine(out, m_strGUID);
        for (const sGeoPoint& row : m_Transform.R) AppendReferenceLine(out, PointLine(row));
        AppendReferenceLine(out, PointLine(m_Transform.T));
        AppendReferenceLine(out, PointLine(m_Transform.O));
        AppendReferenceLine(out, PointLine({m_Transform.S[0], m_Transform.S[1], m_Transform.S[2]}));
        AppendReferenceLine(out, "");
        return 0;
    });
}
