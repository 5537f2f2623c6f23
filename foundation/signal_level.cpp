/*
 * Inverts a rising cubic by binary search in a table built once, on the first call.
 */
#include "foundation/signal_level.h"

#include <algorithm>
#include <array>

namespace {

std::array<uint32_t, 101> BuildTable()
{
    std::array<uint32_t, 101> table{};
    for (uint32_t i = 0; i < table.size(); ++i) {
        const double x = i;
        table[i] = static_cast<uint32_t>(0.0128 * x * x * x - 0.3408 * x * x + 6.2176 * x + 11.263);
    }
    return table;
}

}  // namespace

uint32_t LevelToPercent(uint32_t level)
{
    static const std::array<uint32_t, 101> kTable = BuildTable();
    // The polynomial rises over 0..100, so the table is sorted.
    const auto first = std::lower_bound(kTable.begin(), kTable.end(), level);
    // Level 12 passes t(0) = 11 and stops at t(1) = 17, giving 1; level 0 gives 0.
    return first == kTable.end() ? 100 : static_cast<uint32_t>(first - kTable.begin());
}
