#pragma once
// The typed variable container (the "vars block"): an ordered map from a name to
// an owned cVariable, ordered by the UTF-16 code units of the names. It is written
// out as text (ToText) and read back line by line (ParseLine, ParseBlock), each line
// "name = value" going to the variable of that name, whose declared type decides
// how the value is read.
// Failures raise texts (foundation/error_raising.h) that the calling public method
// catches and logs.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/text/utf16_order.h"
#include "foundation/variables/variable.h"
#include "foundation/variables/variant_value.h"
#include "platform/clock.h"

class cVariableList {
public:
    cVariableList() = default;
    cVariableList(const cVariableList&) = delete;
    cVariableList& operator=(const cVariableList&) = delete;
    ~cVariableList() { Clear(); }

    // The variable of that name; raises "Item '%s' doesn't exist" when absent.
    cVariable& Get(std::string_view name) const;
    cVariable& GetByString(std::string_view name) const { return Get(name); }
    bool Exists(std::string_view name) const { return m_Items.find(name) != m_Items.end(); }
    bool ExistsByString(std::string_view name) const { return Exists(name); }

    // Stores the cell under the name (replacing and freeing a cell of that name)
    // and marks it set.
    void Add(std::string_view name, std::unique_ptr<cVariable> variable);

    // Every Set operation marks the cell set. An existing cell keeps its type:
    // SetString replaces its text member whatever the type; SetInt, SetDouble and
    // SetDateTime go through its Convert operation. A new name gets a cell of type
    // 1, 5, 3 or 9.
    void SetString(std::string_view name, std::string_view text);
    void SetWString(std::string_view name, std::string_view text) { SetString(name, text); }
    void SetInt(std::string_view name, int32_t value);
    void SetDouble(std::string_view name, double value);
    void SetDateTime(std::string_view name, const platform::SystemTime& value);
    // VT_I2, VT_I4, VT_I8 (low 32 bits) -> SetInt; VT_R4, VT_R8 -> SetDouble;
    // VT_BSTR -> SetString; other types raise "Unsupported type %lu".
    void SetFromVariant(std::string_view name, const sVariant& value);

    // Frees and deletes every cell.
    void Clear() { m_Items.clear(); }
    std::size_t GetCount() const { return m_Items.size(); }

    // One item per cell in name order: name, separator, the cell's text (lists
    // and map entries joined by " ; ", doubles "%.8lf"), line end. With
    // `numericOnly` only types 3, 5, 7 and 9 are written. The result replaces `out`
    // and is returned.
    const std::string& ToText(std::string& out, std::string_view lineEnd, bool numericOnly,
                              std::string_view separator) const;

    // Reads one "name = value" line into the declared variable of that name. Raises
    // "Line empty", "'=' not found", "Invalid ID size" (a line beginning with "=")
    // and "'%s' variable is not supported" (a name the container does not hold).
    void ParseLine(std::string_view line);
    // Reads a block of such lines, as ToText writes it with the separator " = "
    // (lines end with LF; a CR before it is dropped; the text after the last line
    // end is a line only when it is not empty). `lineNumber` holds the number of
    // the line being read (from 1), so a caller that catches a raised text can name
    // the line.
    void ParseBlock(std::string_view text, std::size_t& lineNumber);

    auto begin() const { return m_Items.begin(); }
    auto end() const { return m_Items.end(); }

private:
    // The cell of that name, or null.
    cVariable* Find(std::string_view name) const;

    std::map<std::string, std::unique_ptr<cVariable>, cUtf16OrderLess> m_Items;
};
