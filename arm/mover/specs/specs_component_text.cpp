/*
 * Turns one specs component record into text, either a single log line or a block of tab-indented
 * lines joined by CRLF. Both layouts take the same path: the fixed fields first, then those
 * present from version 0x200, then those from 0x300. The record's version alone decides how far
 * the text goes, so a 0x200 record shows its calculation computer but no QualificationMethod.
 * Detailed results that are NaN are left out.
 */
#include "arm/mover/specs/specs_component_text.h"

#include <array>
#include <cmath>
#include <cstring>
#include <span>

#include "foundation/system_time.h"
#include "platform/format.h"
#include "platform/text.h"

namespace {

constexpr const char* kTypeLegend =
    "1=Arm specs, 2=Probe specs, 3=Reference, 4=Profile, 5=Temp comp, "
    "6=Camera specs, 7=Volume extender";
constexpr const char* kEngineLegend =
    "1=MatLab, 2=Zyde, 3=ContactProbe, 4=MatLabV2, 5=ScannerProbe, "
    "6=MatLabV3, 7=NonContactProbe, 1000=Dev";

std::string Date(const platform::SystemTime& time)
{
    std::string text;
    FormatSystemTime(text, time);
    return text;
}

// Taking the array by reference keeps its size N, so the whole field goes to the reader with its
// length instead of as a bare pointer.
template <std::size_t N>
std::string Narrow(const char (&field)[N])
{
    return platform::ReadAnsiField(std::as_bytes(std::span(field)));
}

}  // namespace

std::string FormatSpecsComponent(const kinematics::SpecsComponent& c, bool blockForm)
{
    // The record is packed: its floats are read through a copy.
    std::array<float, std::size(kinematics::SpecsComponent{}.CalculationDetailedResults)> results{};
    std::memcpy(results.data(), c.CalculationDetailedResults, sizeof results);
    std::string text;
    if (!blockForm) {
        // The unary plus turns each packed number into a plain value, so that no reference is
        // bound to a member that may be unaligned.
        text = platform::Format(
            "    SpecsComponent - dwVersion=0x%lx, Type=%lu, Engine=%lu, qwComponentID=%llu, szName=%hs, "
            "fCalculationResult=%f, dtCreationDateTime=%s, dtUpdateDateTime=%s",
            +c.dwVersion, +c.Type, +c.Engine, +c.qwComponentID, Narrow(c.szName), +c.fCalculationResult,
            Date(c.dtCreationDateTime), Date(c.dtUpdateDateTime));
        if (c.dwVersion >= 0x200) {
            text += platform::Format(", dtCalculationDateTime=%s, szCalculationComputerName=%hs",
                                     Date(c.dtCalculationDateTime), Narrow(c.szCalculationComputerName));
        }
        if (c.dwVersion >= 0x300) {
            text += platform::Format(", QualificationMethod=%ld", +c.QualificationMethod);
            text += ", CalculationDetailedResults=";
            bool first = true;
            for (std::size_t i = 0; i < std::size(results); ++i) {
                // Skipped entries keep their place in the numbering: 1.5, NaN, 2 and NaN from
                // there on gives "0=1.500000 ; 2=2.000000".
                if (std::isnan(results[i])) continue;
                if (!first) text += " ; ";
                text += platform::Format("%ld=%f", static_cast<int32_t>(i), results[i]);
                first = false;
            }
        }
        return text;
    }
    text = platform::Format(
        "\t\t<%s>\r\n\t\tVersion\t0x%lx\r\n\t\tType\t%lu\t// %s\r\n\t\tEngine\t%lu\t// "
        "%s\r\n\t\tComponentID\t%llu"
        "\r\n\t\tName\t%hs\r\n\t\tCalculationResult\t%f\r\n\t\tCreationDateTime\t%s\r\n\t\tUpdateDateTime\t%"
        "s",
        "Component", +c.dwVersion, +c.Type, kTypeLegend, +c.Engine, kEngineLegend, +c.qwComponentID,
        Narrow(c.szName), +c.fCalculationResult, Date(c.dtCreationDateTime), Date(c.dtUpdateDateTime));
    if (c.dwVersion >= 0x200) {
        text += platform::Format("\r\n\t\tCalculationDateTime\t%s\r\n\t\tCalculationComputerName\t%hs",
                                 Date(c.dtCalculationDateTime), Narrow(c.szCalculationComputerName));
    }
    if (c.dwVersion >= 0x300) {
        // The line break is added here because the next piece starts with tabs, not with a break
        // of its own.
        text += platform::Format("\r\n\t\tQualificationMethod\t%ld\r\n", +c.QualificationMethod);
        text += "\t\tCalculationDetailedResults\t";
        // The count goes ahead of the entries, so each entry can carry its separator in front: the
        // same values give "Count=2 ; 0=1.500000 ; 2=2.000000".
        int32_t count = 0;
        for (float result : results) count += std::isnan(result) ? 0 : 1;
        text += platform::Format("Count=%ld", count);
        for (std::size_t i = 0; i < std::size(results); ++i) {
            if (!std::isnan(results[i]))
                text += platform::Format(" ; %ld=%f", static_cast<int32_t>(i), results[i]);
        }
    }
    return text;
}
