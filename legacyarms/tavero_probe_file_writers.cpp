// Writers of the keyword probe files from a probe header and a value record, or
// from a probe component of new specs. The lines and their number formats are
// what the older measurement suite reads.

#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "foundation/files/text_file.h"
#include "foundation/text/text_conversion.h"
#include "foundation/text/text_format.h"
#include "legacyarms/tavero.h"
#include "legacyarms/tavero_keyword_lines.h"

namespace {

std::string WithoutFirstLineFeed(std::string text)
{
    // Removes a single line feed: "checked\n" becomes "checked", and the caller then ends the line
    // itself. Further line feeds stay in the text.
    if (const std::size_t feed = text.find('\n'); feed != std::string::npos) text.erase(feed, 1);
    return text;
}

std::string DescriptionText(const sTaveroProbeHeader& header)
{
    // strnlen limits the search to the array, so a description that fills it without a terminating
    // zero is still read within bounds.
    return ProbeFileLineName(std::string_view(header.Description.data(),
                                              strnlen(header.Description.data(), header.Description.size())));
}

// "KEYWORD flag value" with the value as "%17.14lf".
std::string ValueLine(const char* keyword, int flag, double value)
{
    // Numbers are padded to 17 characters: 15 becomes "PDIA 1 15.00000000000000", while 1 gets one
    // more blank in front.
    return FormatWStringNumbers("%s %1i %17.14lf\n", keyword, flag, value);
}

// The probe code and location code lines of a file written from a header.
std::string CodeLines(const sTaveroProbeHeader& header)
{
    // The location is written with six decimals and the code with fourteen; the two formats differ
    // on purpose of the file layout and should not be merged into ValueLine.
    return ValueLine("PCOD", 0, header.PCOD) +
           FormatWStringNumbers("%s %1i %9.6lf\n", "PLOC", 0, static_cast<double>(header.PLOC));
}

std::string ResultLine(double result)
{
    // The width of 8 puts blanks before short numbers, as in "Result=  0.0123". ReadEntryFields
    // looks for such a blank to find the number.
    return FormatWStringNumbers("Result=%8.4f\n", result);
}

// The lines of the non-contact values, in the order the suite writes them.
std::string NonContactValueLines(const sNonContactProbeValues& values)
{
    // The order of this table is the order of the lines in the file; each is written with flag 1,
    // even when its value is 0.
    const std::pair<const char*, float> kValues[] = {
        {"PLTH", values.Dz},   {"B1MX", values.B1MX},      {"B2MX", values.B2MX}, {"B1MY", values.B1MY},
        {"B2MY", values.B2MY}, {"B1MZ", values.B1MZ},      {"B2MZ", values.B2MZ}, {"B1RX", values.B1RX},
        {"B2RX", values.B2RX}, {"B1RY", values.B1RY},      {"B2RY", values.B2RY}, {"B1RZ", values.B1RZ},
        {"B2RZ", values.B2RZ}, {"BMDR", values.BDiameter},
    };
    std::string text;
    for (const auto& [keyword, value] : kValues) text += ValueLine(keyword, 1, value);
    return text;
}

// The name of a specs component (ANSI code page) as it goes into its line.
std::string ComponentName(const kinematics::SpecsComponent& properties)
{
    // The name array need not end in a zero, so its size bounds the search.
    return ProbeFileLineName(
        std::string_view(properties.szName, strnlen(properties.szName, sizeof properties.szName)));
}

// The head of a file written from specs: the calibration result and today's date.
std::string SpecsHead(const kinematics::SpecsComponent& properties, const platform::SystemTime& today)
{
    // The result line is written whatever its value, so a file from specs holds "Result=" even for
    // 0. The date has two-digit parts in the order month, day, year; the year 2031 gives 31.
    return ResultLine(properties.fCalculationResult) +
           FormatWStringNumbers("LastCal=%02u/%02u/%02u\n", today.wMonth, today.wDay, today.wYear % 100) +
           "$$\n" + "NAME " + ComponentName(properties) + "\n";
}

}  // namespace

bool CTavero::WriteContactProbeFile(const std::string& path, const std::string& comment, double result,
                                    const sTaveroProbeHeader& header, const sContactProbeValues& values)
{
    std::string text = "Serial Number :\n";
    // A result of practically 0 gets no line at all. ReadEntryFields then reports -1, and
    // FindReferenceProbes can accept the file as a reference probe, which must have no "RESULT="
    // line.
    if (std::fabs(result) > 1e-8) text += ResultLine(result);
    // The comment's first line feed is dropped because one is added here; an empty comment adds no
    // line.
    if (!comment.empty()) text += WStringToAnsiString(WithoutFirstLineFeed(comment)) + "\n";
    text += "$$\n";
    text += "NAME " + DescriptionText(header) + "\n";
    // For other types no type line is written, so reading such a file back finds no type.
    if (header.Type == kTaveroProbeTypeBall) text += "BALL 6\n";
    if (header.Type == kTaveroProbeTypeTouchTrigger) text += "TRIGGER-OFF 6\n";
    text += CodeLines(header);
    text += ValueLine("PDIA", 1, values.Diameter);
    text += ValueLine("PLTH", 1, values.Dz);
    text += ValueLine("PTMX", 1, values.Dx);
    text += ValueLine("PTMY", 1, values.Dy);
    return WriteTextFile(path, text);
}

bool CTavero::WriteNonContactProbeFile(const std::string& path, const std::string& comment, double result,
                                       const sTaveroProbeHeader& header, const sNonContactProbeValues& values)
{
    // Unlike the contact form, this one has no serial number line, writes the result even when it
    // is 0, and turns an empty comment into a blank line.
    std::string text = ResultLine(result);
    text += WStringToAnsiString(comment) + "\n";
    text += "$$\n";
    text += "NAME " + DescriptionText(header) + "\n";
    // Written whatever header.Type says, so the file reads back as a beam probe.
    text += "BEAM 16\n";
    text += CodeLines(header);
    text += NonContactValueLines(values);
    return WriteTextFile(path, text);
}

bool CTavero::WriteContactProbeFileFromSpecs(const sContactProbeValues& values,
                                             const kinematics::SpecsComponent& properties, int32_t probeType,
                                             int32_t pcod, int32_t ploc, const std::string& path)
{
    // Held because the diameter below comes from m_CurrentProbe; it stays held until the file is
    // written.
    std::lock_guard dataLock(m_csData);
    std::string text = "Serial Number :\n" + SpecsHead(properties, m_context.clock.LocalTime());
    // The numbers 2 and 10 are the ball and touch trigger types that the entry readers give for
    // these same keywords.
    if (probeType == 2) text += "BALL 6\n";
    if (probeType == 10) text += "TRIGGER-OFF 6\n";
    text += ValueLine("PCOD", 0, pcod);
    // Goes through ValueLine with fourteen decimals, whereas the other writers give the location
    // six.
    text += ValueLine("PLOC", 0, ploc);
    // Taken from the current probe and not from `values`, so the current probe must be the one
    // being written.
    text += ValueLine("PDIA", 1, m_CurrentProbe.fDiameter);
    text += ValueLine("PLTH", 1, values.Dz);
    text += ValueLine("PTMX", 1, values.Dx);
    text += ValueLine("PTMY", 1, values.Dy);
    return WriteTextFile(path, text);
}

bool CTavero::WriteNonContactProbeFileFromSpecs(const sNonContactProbeValues& values,
                                                const kinematics::SpecsComponent& properties, int32_t pcod,
                                                int32_t ploc, const std::string& path)
{
    std::lock_guard dataLock(m_csData);
    std::string text = SpecsHead(properties, m_context.clock.LocalTime()) + "BEAM 16\n";
    text += ValueLine("PCOD", 0, pcod);
    // Repeats the six-decimal location format of CodeLines, which cannot be used here because it
    // needs a header.
    text += FormatWStringNumbers("%s %1i %9.6lf\n", "PLOC", 0, static_cast<double>(ploc));
    text += NonContactValueLines(values);
    return WriteTextFile(path, text);
}
