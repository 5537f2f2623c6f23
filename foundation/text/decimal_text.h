#pragma once
// Decimal numbers in registry texts, read the same way whatever the process
// locale ("C" rules: point as decimal separator, no digit grouping). Leading blanks
// are skipped and the number ends at the first character that cannot continue it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A decimal floating-point number; 0 when the text starts with no number or the
// number is out of range.
double DecimalTextToDouble(std::string_view text);
// A signed decimal integer; 0 when there is no number, the nearest 32-bit limit
// for a number beyond the range.
int32_t DecimalTextToLong(std::string_view text);
// An unsigned 64-bit decimal integer (an optional "+" before it); false when there
// is no number or it does not fit.
bool DecimalTextToUInt64(std::string_view text, uint64_t& value);

// The items of a list text separated by ";" or ","; runs of separators count as
// one, so no item is empty. At most `maxItems` items.
std::vector<std::string> SplitListText(std::string_view text, std::size_t maxItems);
