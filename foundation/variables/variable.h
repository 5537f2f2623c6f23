#pragma once
// One typed value of the variable container (cVariableList): a text, a number, a
// date, a list or a name -> text map, selected by its type number. The type is
// fixed by whoever creates the cell; Parse and the Convert operations fill the
// value by that type. Failures raise texts (foundation/error_raising.h) that the
// calling public method catches; a failing operation leaves the cell as it was up
// to that point.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/system_time.h"
#include "foundation/text/utf16_order.h"
#include "platform/clock.h"

// Type numbers stored in a cell.
enum eVariableType : uint32_t {
    VT_EMPTY_VALUE = 0,
    VT_TEXT = 1,
    VT_TEXT_LIST = 2,
    VT_DOUBLE = 3,
    VT_DOUBLE_LIST = 4,
    VT_INT = 5,
    VT_INT_LIST = 6,
    VT_UINT64 = 7,
    VT_UINT64_LIST = 8,
    VT_DATE_TIME = 9,
    VT_RAW_TEXT = 10,
    VT_TEXT_MAP = 11,
};

// Name -> text map of a type-11 cell, ordered by the UTF-16 code units of the names.
using tVariableMap = std::map<std::string, std::string, cUtf16OrderLess>;

class cVariable {
public:
    explicit cVariable(uint32_t type = VT_EMPTY_VALUE) : m_dwType(type) {}

    // Type 0, numbers 0, no lists or map, empty texts, zero date, not set.
    void Clear();
    // Releases the lists and the map and clears everything but the type.
    void Free();

    // Store into a cell of exactly that type; "Types are differents" otherwise.
    void SetIntStrict(int32_t value);
    void SetStringStrict(std::string_view text);

    // Store a value into a numeric or date cell by its type. Type 0 raises
    // "Unknown destination type"; a type that cannot take the value raises
    // "Impossible to convert value".
    void ConvertDouble(double value);
    void ConvertInt(int32_t value);
    void ConvertDateTime(const platform::SystemTime& value);

    // Elements of a list or entries of the map; 0 for scalar types and for a list
    // that was never created. Type 9 and unknown types raise "Unsupported format %lu".
    std::size_t GetCount() const;

    // Sets the value from its text form by the cell's type.
    void Parse(std::string_view text);
    // The text form of the value; lists and map entries joined by `listSeparator`,
    // doubles with `doubleFormat` (a printf format) or "%.8lf".
    const std::string& ToText(std::string& out, std::string_view listSeparator,
                              std::optional<std::string_view> doubleFormat = std::nullopt) const;

    uint32_t m_dwType;
    double m_dValue = 0.0;
    int32_t m_iValue = 0;
    uint64_t m_ullValue = 0;
    // Lists and map are created on first use.
    std::unique_ptr<std::vector<double>> m_pDoubleList;
    std::unique_ptr<std::vector<int32_t>> m_pIntList;
    std::unique_ptr<std::vector<uint64_t>> m_pUInt64List;
    std::unique_ptr<std::vector<std::string>> m_pTextList;
    std::unique_ptr<tVariableMap> m_pMap;
    std::string m_sText;
    platform::SystemTime m_DateTime = kZeroSystemTime;
    std::string m_sRawText;
    bool m_bSet = false;

private:
    void ClearValue();
    void ParseDateTime(std::string_view text);
    // Lists and map: returns true when the last piece was taken.
    bool ParseItems(std::string_view text);
    void AddListItem(std::string_view piece);
    void AddMapItem(std::string_view piece);
};
