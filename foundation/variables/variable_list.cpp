/*
 * Keeps named cells and routes values into them: the setters update a cell that exists or create
 * one of the matching type, while the line parser accepts only names already present. Cells must
 * therefore be added before a block of text is read. Reading and converting are left to cVariable,
 * and errors raised there pass through unchanged.
 */
#include "foundation/variables/variable_list.h"

#include "foundation/error_raising.h"
#include "foundation/text/text_format.h"

namespace {

// Dates count as numeric here, but lists of numbers do not.
bool IsNumericType(uint32_t type)
{
    return type == VT_DOUBLE || type == VT_INT || type == VT_UINT64 || type == VT_DATE_TIME;
}

}  // namespace

// Null lets the setters tell an update from a creation. The cell can be changed even though the
// method is const, because constness stops at the owning pointer.
cVariable* cVariableList::Find(std::string_view name) const
{
    const auto it = m_Items.find(name);
    return it == m_Items.end() ? nullptr : it->second.get();
}

cVariable& cVariableList::Get(std::string_view name) const
{
    cVariable* variable = Find(name);
    if (variable == nullptr) RaiseError("Item '%s' doesn't exist", name);
    return *variable;
}

void cVariableList::Add(std::string_view name, std::unique_ptr<cVariable> variable)
{
    KELT_RAISE_UNLESS(variable != nullptr);
    variable->m_bSet = true;
    // Replacing a name destroys its old cell, so references obtained from Get for that name become
    // invalid.
    m_Items.insert_or_assign(std::string(name), std::move(variable));
}

void cVariableList::SetString(std::string_view name, std::string_view text)
{
    if (cVariable* variable = Find(name)) {
        // Writes the text member without any conversion, so an integer cell keeps its number and
        // ToText still prints that number.
        variable->m_sText = text;
        variable->m_bSet = true;
        return;
    }
    auto variable = std::make_unique<cVariable>(VT_TEXT);
    variable->m_sText = text;
    Add(name, std::move(variable));
}

void cVariableList::SetInt(std::string_view name, int32_t value)
{
    if (cVariable* variable = Find(name)) {
        // ConvertInt raises for text, list, map and date cells. The flag is set after it, so a
        // refused value does not mark the cell.
        variable->ConvertInt(value);
        variable->m_bSet = true;
        return;
    }
    auto variable = std::make_unique<cVariable>(VT_INT);
    variable->m_iValue = value;
    Add(name, std::move(variable));
}

void cVariableList::SetDouble(std::string_view name, double value)
{
    if (cVariable* variable = Find(name)) {
        variable->ConvertDouble(value);
        variable->m_bSet = true;
        return;
    }
    auto variable = std::make_unique<cVariable>(VT_DOUBLE);
    variable->m_dValue = value;
    Add(name, std::move(variable));
}

void cVariableList::SetDateTime(std::string_view name, const platform::SystemTime& value)
{
    if (cVariable* variable = Find(name)) {
        variable->ConvertDateTime(value);
        variable->m_bSet = true;
        return;
    }
    auto variable = std::make_unique<cVariable>(VT_DATE_TIME);
    variable->m_DateTime = value;
    Add(name, std::move(variable));
}

void cVariableList::SetFromVariant(std::string_view name, const sVariant& value)
{
    switch (value.vt) {
        case VT_I2:
        case VT_I4:
        case VT_I8:
            // Keeps the low 32 bits by wrapping, not by saturating: 4294967297 is stored as 1.
            SetInt(name, static_cast<int32_t>(static_cast<uint32_t>(value.llVal)));
            break;
        case VT_R4:
        case VT_R8:
            SetDouble(name, value.dblVal);
            break;
        case VT_BSTR:
            SetString(name, value.bstrVal);
            break;
        default:
            RaiseError("Unsupported type %lu", value.vt);
    }
}

const std::string& cVariableList::ToText(std::string& out, std::string_view lineEnd, bool numericOnly,
                                         std::string_view separator) const
{
    // Collects in a local string, so `out` keeps its old content if a cell raises, and `lineEnd`
    // or `separator` may even be views into it.
    std::string text;
    std::string value;
    for (const auto& [name, variable] : m_Items) {
        if (numericOnly && !IsNumericType(variable->m_dwType)) continue;
        text += name;
        text += separator;
        text += variable->ToText(value, " ; ");
        text += lineEnd;
    }
    out = std::move(text);
    return out;
}

void cVariableList::ParseLine(std::string_view line)
{
    if (line.empty()) RaiseError("Line empty");
    const std::size_t equal = line.find('=');
    if (equal == std::string_view::npos) RaiseError("'=' not found");
    if (equal == 0) RaiseError("Invalid ID size");
    // Cutting at the first '=' lets a value contain more of them: "A = x=y" gives the value "x=y".
    // Blanks around the name are removed before the lookup.
    const std::string name(TrimmedOfBlanks(line.substr(0, equal)));
    cVariable* variable = Find(name);
    if (variable == nullptr) RaiseError("'%s' variable is not supported", name);
    variable->Parse(TrimmedOfBlanks(line.substr(equal + 1)));
}

void cVariableList::ParseBlock(std::string_view text, std::size_t& lineNumber)
{
    lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool lastLine = end == std::string_view::npos;
        if (lastLine) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++lineNumber;
        // A raised error ends the block, but the lines before it have already been stored. "A =
        // 1", an empty line and "B = 2" change A, then raise "Line empty" with lineNumber at 2.
        ParseLine(line);
        start = end + 1;
    }
}
