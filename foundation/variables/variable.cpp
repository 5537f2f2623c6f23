/*
 * Fills, converts, counts and prints a value whose type number selects the member in use, so
 * nearly every operation is a switch on that number. Text enters through Parse, which stores
 * scalars directly and sends lists and maps through ParseItems to the two Add helpers; ToText goes
 * the other way. Conversions write the value and leave the set flag to their caller, whereas Parse
 * sets it itself. A raised error can leave list or map items that were added before it.
 */
#include "foundation/variables/variable.h"

#include <cmath>
#include <limits>

#include "foundation/error_raising.h"
#include "foundation/text/number_text.h"
#include "foundation/text/text_format.h"
#include "platform/format.h"

namespace {

constexpr std::string_view kDefaultDoubleFormat = "%.8lf";

// Out-of-range conversions are undefined in C++; they saturate here.
int32_t DoubleToInt32(double value)
{
    // NaN has to be caught first: its comparisons below would both be false and it would reach the
    // cast.
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);  // truncates toward zero
}

uint64_t DoubleToUInt64(double value)
{
    if (std::isnan(value) || value <= 0.0) return 0;
    // The bound is 2^64, the first value that does not fit. The largest uint64_t has no exact
    // double form, so it cannot serve as the limit here.
    if (value >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(value);
}

// The type only chooses the message. Since this does not return, callers can use it as the last
// statement of a switch branch.
[[noreturn]] void RaiseConversionError(uint32_t type)
{
    if (type == VT_EMPTY_VALUE) RaiseError("Unknown destination type");
    RaiseError("Impossible to convert value");
}

// Creates the container when its first element arrives, so a null pointer means that nothing has
// been added since construction or the last clearing.
template <class T>
T& EnsureList(std::unique_ptr<T>& list)
{
    if (!list) list = std::make_unique<T>();
    return *list;
}

// Reads one "%02d"-style field of a scanf format: white space skipped, then an
// optional sign and digits, at most `width` characters in all.
bool ScanField(std::string_view text, std::size_t& pos, std::size_t width, int& out)
{
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
    // The sign uses up width too: "-12" read with width 2 gives -1 and leaves "2" in the text.
    std::size_t used = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
        ++used;
    }
    int value = 0;
    std::size_t digits = 0;
    while (used < width && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++used;
        ++digits;
    }
    // Leaves `out` untouched, so the caller's preset value stands, although pos may already have
    // moved past white space and a sign.
    if (digits == 0) return false;
    out = negative ? -value : value;
    return true;
}

bool ScanLiteral(std::string_view text, std::size_t& pos, char literal)
{
    // A blank in the format matches any run of white space, even an empty one, and so cannot fail.
    // In "12/31/202410:00:00" the year stops after four digits and the hour still reads as 10.
    if (literal == ' ') {
        while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
        return true;
    }
    if (pos >= text.size() || text[pos] != literal) return false;
    ++pos;
    return true;
}

}  // namespace

// Leaves m_dwType alone, so that Free gives a cell that can be parsed again as the same type. The
// lists and the map go back to null, not just to empty.
void cVariable::ClearValue()
{
    m_dValue = 0.0;
    m_iValue = 0;
    m_ullValue = 0;
    m_pDoubleList.reset();
    m_pIntList.reset();
    m_pUInt64List.reset();
    m_pTextList.reset();
    m_pMap.reset();
    m_sText.clear();
    m_DateTime = kZeroSystemTime;
    m_sRawText.clear();
    m_bSet = false;
}

void cVariable::Clear()
{
    m_dwType = VT_EMPTY_VALUE;
    ClearValue();
}

void cVariable::Free()
{
    ClearValue();
}

void cVariable::SetIntStrict(int32_t value)
{
    if (m_dwType != VT_INT) RaiseError("Types are differents");
    m_iValue = value;
}

void cVariable::SetStringStrict(std::string_view text)
{
    if (m_dwType != VT_TEXT) RaiseError("Types are differents");
    m_sText = text;
}

// Writes the value but not m_bSet; cVariableList::SetDouble sets that flag after the call returns,
// so a conversion that raises leaves it unchanged. Out-of-range numbers saturate: 3e9 in an
// integer cell becomes 2147483647, and -1.0 in an unsigned cell becomes 0.
void cVariable::ConvertDouble(double value)
{
    switch (m_dwType) {
        case VT_DOUBLE:
            m_dValue = value;
            break;
        case VT_INT:
            m_iValue = DoubleToInt32(value);
            break;
        case VT_UINT64:
            m_ullValue = DoubleToUInt64(value);
            break;
        default:
            RaiseConversionError(m_dwType);
    }
}

void cVariable::ConvertInt(int32_t value)
{
    switch (m_dwType) {
        case VT_DOUBLE:
            m_dValue = value;
            break;
        case VT_INT:
            m_iValue = value;
            break;
        case VT_UINT64:
            // A negative number wraps here instead of becoming 0 as in ConvertDouble: -1 is stored
            // as 18446744073709551615.
            m_ullValue = static_cast<uint64_t>(static_cast<int64_t>(value));
            break;
        default:
            RaiseConversionError(m_dwType);
    }
}

void cVariable::ConvertDateTime(const platform::SystemTime& value)
{
    if (m_dwType != VT_DATE_TIME) RaiseConversionError(m_dwType);
    m_DateTime = value;
}

std::size_t cVariable::GetCount() const
{
    switch (m_dwType) {
        case VT_TEXT_LIST:
            return m_pTextList ? m_pTextList->size() : 0;
        case VT_DOUBLE_LIST:
            return m_pDoubleList ? m_pDoubleList->size() : 0;
        case VT_INT_LIST:
            return m_pIntList ? m_pIntList->size() : 0;
        case VT_UINT64_LIST:
            return m_pUInt64List ? m_pUInt64List->size() : 0;
        case VT_TEXT_MAP:
            return m_pMap ? m_pMap->size() : 0;
        case VT_EMPTY_VALUE:
        case VT_TEXT:
        case VT_DOUBLE:
        case VT_INT:
        case VT_UINT64:
        case VT_RAW_TEXT:
            return 0;
        default:
            RaiseError("Unsupported format %lu", m_dwType);
    }
}

// Reads by the type the cell already has; the text does not influence the type. List items are
// appended to those already present, so parsing "1;2" twice without Free between gives four
// elements. In a map a repeated name replaces the earlier value.
void cVariable::Parse(std::string_view text)
{
    switch (m_dwType) {
        case VT_EMPTY_VALUE:
            break;
        case VT_TEXT:
            m_sText = text;
            break;
        case VT_RAW_TEXT:
            m_sRawText = text;
            break;
        case VT_DOUBLE:
            m_dValue = ReadDouble(text);
            break;
        case VT_INT:
            m_iValue = ReadLong(text);
            break;
        case VT_UINT64:
            // When no number can be read the earlier value stays, and the cell is still marked set
            // below. A list element in the same situation becomes 0.
            if (const auto value = ReadUInt64(text)) m_ullValue = *value;
            break;
        case VT_DATE_TIME:
            ParseDateTime(text);
            break;
        case VT_TEXT_LIST:
        case VT_DOUBLE_LIST:
        case VT_INT_LIST:
        case VT_UINT64_LIST:
        case VT_TEXT_MAP:
            // Only a text whose last piece was taken counts as a complete value.
            if (ParseItems(text)) {
                m_sRawText = text;
                m_bSet = true;
            }
            // Returns past the common m_bSet assignment below. With "1;2;" both numbers are added,
            // but the empty last piece leaves the flag and the raw text as they were.
            return;
        default:
            RaiseError("Unsupported format %lu", m_dwType);
    }
    m_bSet = true;
}

void cVariable::ParseDateTime(std::string_view text)
{
    // "%02d/%02d/%04d %02d:%02d:%02d": month, day, year, hour, minute, second.
    int fields[6] = {0, 0, 0, 0, 0, 0};
    static constexpr std::size_t kWidths[6] = {2, 2, 4, 2, 2, 2};
    static constexpr char kLiterals[5] = {'/', '/', ' ', ':', ':'};
    std::size_t pos = 0;
    // Stops at the first mismatch and leaves the later fields 0. "3/5/2024" therefore reads as
    // midnight of that day, while "3/5" ends with year 0 and fails the test below.
    for (int k = 0; k < 6; ++k) {
        if (k > 0 && !ScanLiteral(text, pos, kLiterals[k - 1])) break;
        if (!ScanField(text, pos, kWidths[k], fields[k])) break;
    }
    const int month = fields[0], day = fields[1], year = fields[2];
    const int hour = fields[3], minute = fields[4], second = fields[5];
    const bool valid = year >= 1900 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 &&
                       hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second < 60;
    // An unusable date raises nothing: it is stored as the zero date, and Parse still marks the
    // cell set.
    if (!valid) {
        m_DateTime = kZeroSystemTime;
        return;
    }
    // The narrowing casts lose nothing, since the range test excludes negatives and the field
    // width limits the year to 9999.
    m_DateTime.wYear = static_cast<uint16_t>(year);
    m_DateTime.wMonth = static_cast<uint16_t>(month);
    m_DateTime.wDay = static_cast<uint16_t>(day);
    m_DateTime.wHour = static_cast<uint16_t>(hour);
    m_DateTime.wMinute = static_cast<uint16_t>(minute);
    m_DateTime.wSecond = static_cast<uint16_t>(second);
}

// Every piece that ends in ';' is passed on as it stands, even when empty; only the piece after
// the last ';' is trimmed first. In a text list "a; b ;c " gives "a", " b " and "c". In a map an
// empty inner piece raises, because AddMapItem finds no name in it.
bool cVariable::ParseItems(std::string_view text)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t separator = text.find(';', start);
        if (separator == std::string_view::npos) break;
        if (m_dwType == VT_TEXT_MAP)
            AddMapItem(text.substr(start, separator - start));
        else
            AddListItem(text.substr(start, separator - start));
        start = separator + 1;
    }
    const std::string last = TrimmedOfBlanks(text.substr(start));
    if (last.empty()) return false;
    if (m_dwType == VT_TEXT_MAP)
        AddMapItem(last);
    else
        AddListItem(last);
    return true;
}

// Expects one of the four list types and ignores any other. An unsigned element that cannot be
// read is stored as 0, so later elements keep their positions.
void cVariable::AddListItem(std::string_view piece)
{
    switch (m_dwType) {
        case VT_TEXT_LIST:
            EnsureList(m_pTextList).emplace_back(piece);
            break;
        case VT_DOUBLE_LIST:
            EnsureList(m_pDoubleList).push_back(ReadDouble(piece));
            break;
        case VT_INT_LIST:
            EnsureList(m_pIntList).push_back(ReadLong(piece));
            break;
        case VT_UINT64_LIST:
            EnsureList(m_pUInt64List).push_back(ReadUInt64(piece).value_or(0));
            break;
        default:
            break;
    }
}

void cVariable::AddMapItem(std::string_view piece)
{
    if (!piece.empty() && piece.front() == '=') RaiseError("Property name has not been found");
    const std::size_t equal = piece.find('=');
    // A piece without '=' is stored under the fixed key "Name": "Disk;Size=10" gives Name -> Disk
    // and Size -> 10. Two such pieces share that key, and the later one wins.
    if (equal == std::string_view::npos) {
        const std::string value = TrimmedOfBlanks(piece);
        if (value.empty()) RaiseError("Property name has not been found");
        EnsureList(m_pMap).insert_or_assign("Name", value);
        return;
    }
    // Splits at the first '=', so "a=b=c" gives the name "a" and the value "b=c". A name of blanks
    // passes the test for a leading '=' and is caught here.
    const std::string name = TrimmedOfBlanks(piece.substr(0, equal));
    if (name.empty()) RaiseError("Property name is empty");
    EnsureList(m_pMap).insert_or_assign(name, TrimmedOfBlanks(piece.substr(equal + 1)));
}

// Returns `out` itself, so the reference lives as long as the caller's string. `out` must not be
// one of the cell's own texts, because it is cleared before they are read. The set flag plays no
// part: a cell never filled prints its default value.
const std::string& cVariable::ToText(std::string& out, std::string_view listSeparator,
                                     std::optional<std::string_view> doubleFormat) const
{
    out.clear();
    // Puts the separator before each item except the first, so an empty container and one never
    // created both give an empty text.
    auto join = [&](const auto& items, auto&& itemText) {
        bool first = true;
        for (const auto& item : items) {
            if (!first) out += listSeparator;
            first = false;
            out += itemText(item);
        }
    };
    switch (m_dwType) {
        case VT_EMPTY_VALUE:
            out = "?";
            break;
        case VT_TEXT:
            out = m_sText;
            break;
        case VT_DOUBLE:
            // The caller's format applies to a single double only. 1234567.0 prints here as
            // "1234567.00000000" by default, but as "1.23457e+06" inside a list.
            out = platform::Format(doubleFormat.value_or(kDefaultDoubleFormat), m_dValue);
            break;
        case VT_INT:
            out = platform::Format("%ld", m_iValue);
            break;
        case VT_UINT64:
            out = platform::Format("%llu", m_ullValue);
            break;
        case VT_DATE_TIME:
            // Uses the field order of ParseDateTime, so a date written here can be parsed back.
            out =
                platform::Format("%02d/%02d/%04d %02d:%02d:%02d", m_DateTime.wMonth, m_DateTime.wDay,
                                 m_DateTime.wYear, m_DateTime.wHour, m_DateTime.wMinute, m_DateTime.wSecond);
            break;
        case VT_RAW_TEXT:
            out = m_sRawText;
            break;
        case VT_TEXT_MAP:
            // The " = " is fixed whatever the list separator is. AddMapItem trims names and
            // values, so with " ; " between entries the text parses back to the same pairs when
            // they hold no ';' or outer blanks.
            if (m_pMap) join(*m_pMap, [](const auto& entry) { return entry.first + " = " + entry.second; });
            break;
        case VT_TEXT_LIST:
            if (m_pTextList) join(*m_pTextList, [](const std::string& item) { return item; });
            break;
        case VT_DOUBLE_LIST:
            // The default stream formatting: six significant digits.
            if (m_pDoubleList) join(*m_pDoubleList, [](double item) { return platform::Format("%g", item); });
            break;
        case VT_INT_LIST:
            if (m_pIntList) join(*m_pIntList, [](int32_t item) { return platform::Format("%ld", item); });
            break;
        case VT_UINT64_LIST:
            if (m_pUInt64List)
                join(*m_pUInt64List, [](uint64_t item) { return platform::Format("%llu", item); });
            break;
        default:
            out = "Unsupported type !";
            break;
    }
    return out;
}
