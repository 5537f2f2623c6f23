#pragma once
// How the monitoring statements bind values that have a "none" form, and the
// six-decimal form in which real values are stored.
//  - Reals are stored as their "%lf" text reads (six decimals), so a value that
//    differs from the stored one only beyond the sixth decimal is stored equal.
//    Not-a-number is the "none" of optional reals (SQL NULL); an infinite value, or
//    not-a-number where a value is required, is refused: nothing is stored.
//  - Unsigned 64-bit identifiers are stored as the signed 64-bit integer of the
//    same bits, so that every value reads back exactly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "monitoring/sqlite/sqlite3_statement.h"

// "%lf" of `value` (six decimals, as long as it needs), or "NULL" for not-a-number.
// An infinite value throws (1000, "Infinite value can not be stored").
std::string FormatSqlDouble(double value);

// The six-decimal value; a not-a-number or infinite value throws.
void BindSqlDouble(CppSQLite3Statement& statement, std::string_view name, double value);
// The same, with not-a-number bound as NULL.
void BindSqlDoubleOrNull(CppSQLite3Statement& statement, std::string_view name, double value);
// A 16-bit parameter; 0xFFFF (none) as NULL.
void BindUShortOrNull(CppSQLite3Statement& statement, std::string_view name, uint16_t value);
// -1 (none) as NULL.
void BindIntOrNull(CppSQLite3Statement& statement, std::string_view name, int32_t value);
void BindTextOrNull(CppSQLite3Statement& statement, std::string_view name,
                    const std::optional<std::string>& text);
void BindUInt64(CppSQLite3Statement& statement, std::string_view name, uint64_t value);

// Reads back what BindUInt64 stored.
inline uint64_t UInt64FromSql(int64_t stored)
{
    return static_cast<uint64_t>(stored);
}
