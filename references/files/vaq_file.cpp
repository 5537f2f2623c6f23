// The locator file: its reader and its writer.
//   "[GUID]", "[NAME]", "[Serial Number]", "[Location]", "[Customer]",
//   "[MacroEngaged]", "[MacroDisengaged]": each header line is followed by its
//   value; "$$" is followed by the values line "columns-or-groups rows-or-seats
//   tolerance reference-diameter kind" and the point data up to the end.
// A macro line that names no program of the macros folder is dropped at reading.
// The writer keeps the file's own tolerance and ends the point data with one line
// end only when it has none, so writing and reading again changes nothing.

#include <array>

#include "foundation/error_raising.h"
#include "foundation/text/text_conversion.h"
#include "references/components/macro_program.h"
#include "references/components/vaq.h"
#include "references/files/reference_text.h"

namespace {

struct sHeader {
    std::string_view text;
    std::string cVAQ::*member;
};

// In the order the writer writes them.
constexpr std::array<sHeader, 7> kHeaders = {{
    {"[GUID]", &cVAQ::m_strGUID},
    {"[NAME]", &cVAQ::m_strName},
    {"[Serial Number]", &cVAQ::m_strSerialNumber},
    {"[Location]", &cVAQ::m_strLocation},
    {"[Customer]", &cVAQ::m_strCustomer},
    {"[MacroEngaged]", &cVAQ::m_strMacroEngaged},
    {"[MacroDisengaged]", &cVAQ::m_strMacroDisengaged},
}};
constexpr std::string_view kValuesHeader = "$$";

// Hands out the lines of a text one by one; Rest() is what follows the last line
// handed out.
class cLineCursor {
public:
    explicit cLineCursor(std::string_view text) : m_text(text) {}
    bool Next(std::string_view& line)
    {
        if (m_position >= m_text.size()) return false;
        const std::size_t end = m_text.find('\n', m_position);
        line = m_text.substr(m_position,
                             end == std::string_view::npos ? std::string_view::npos : end - m_position);
        m_position = end == std::string_view::npos ? m_text.size() : end + 1;
        return true;
    }
    std::string_view Rest() const { return m_text.substr(m_position); }

private:
    std::string_view m_text;
    std::size_t m_position = 0;
};

}  // namespace

ResultCode cVAQ::Init(std::string_view path)
{
    ResultCode result = ORX_ERROR_INVALID_FORMAT;
    return KELT_GUARDED("cVAQ::Init", result, [&]() -> ResultCode {
        m_nKind = 0;
        std::string bytes;
        if (!reftext::ReadWholeFile(path, bytes)) RaiseError("Error opening file: %s", path);
        const std::string text = AnsiToWideCharString(reftext::TextModeContent(bytes).c_str());
        cLineCursor lines(text);
        std::string_view line;
        while (lines.Next(line)) {
            if (line == kValuesHeader) {
                std::string_view values;
                reftext::cNumberScanner numbers(lines.Next(values) ? values : std::string_view());
                int32_t kind = 0;
                if (!numbers.Int(m_nFirstCount) || !numbers.Int(m_nSecondCount) ||
                    !numbers.Real(m_dFileTolerance) || !numbers.Real(m_dReferenceDiameter) ||
                    !numbers.Int(kind))
                    RaiseError("Invalid VAQ file: %s", path);
                m_nKind = kind;
                m_strDescription = reftext::DescriptionFromText(lines.Rest());
                break;
            }
            for (const sHeader& header : kHeaders) {
                if (line != header.text) continue;
                std::string_view value;
                this->*header.member = lines.Next(value) ? std::string(value) : std::string();
                break;
            }
        }
        if (reftext::Trim(m_strName).empty())
            m_strName = m_strCustomer + "-" + m_strLocation + "-" + m_strSerialNumber;
        m_strName = std::string(reftext::Trim(m_strName));
        // A macro that names no program of the macros folder is refused (logged) and
        // not kept: the reference loads without it.
        for (std::string* macro : {&m_strMacroEngaged, &m_strMacroDisengaged})
            if (CheckMacroToKeep(*macro) != 0) macro->clear();
        if (m_strGUID.empty()) RaiseErrorCode(result, ORX_ERROR_FILE_ACCESS, "No GUID in VAQ file: %s", path);
        LoadPattern();
        m_bLoaded = 1;
        return 0;
    });
}

ResultCode cVAQ::ExportVarsBlock(std::string& out, std::string_view prefix)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cVAQ::ExportVarsBlock", result, [&]() -> ResultCode {
        if (m_bLoaded == 0) RaiseErrorCode(result, ORX_ERROR_NOT_INITIALIZED, "Locator not loaded");
        out += prefix;
        for (const sHeader& header : kHeaders) {
            out += header.text;
            out += kReferenceLineEnd;
            out += this->*header.member;
            out += kReferenceLineEnd;
        }
        out += kValuesHeader;
        out += kReferenceLineEnd;
        out += std::to_string(m_nFirstCount) + " " + std::to_string(m_nSecondCount) + " " +
               reftext::ShortReal(m_dFileTolerance) + " " + reftext::ShortReal(m_dReferenceDiameter) + " " +
               std::to_string(m_nKind);
        out += kReferenceLineEnd;
        out += m_strDescription;
        if (!m_strDescription.empty() && m_strDescription.back() != '\n') out += kReferenceLineEnd;
        return 0;
    });
}
