/*
 * The functions ending in OrNull turn a value that means "none" (not-a-number, 0xFFFF, -1, an
 * empty optional) into SQL NULL, so callers need no test of their own. Reals go through
 * FormatSqlDouble first, so the bound number carries the rounding of the text form. Refusals leave
 * as CppSQLite3Exception before anything is bound.
 */
#include "monitoring/sqlite/sql_values.h"

#include <charconv>
#include <cmath>

#include "monitoring/sqlite/sqlite3_exception.h"
#include "platform/format.h"

std::string FormatSqlDouble(double value)
{
    if (std::isnan(value)) return "NULL";
    if (std::isinf(value)) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Infinite value can not be stored");
    return platform::Format("%lf", value);
}

void BindSqlDouble(CppSQLite3Statement& statement, std::string_view name, double value)
{
    // This test must precede the formatting: from_chars can't read "NULL", so `stored` would stay
    // 0 and a zero would be bound.
    if (std::isnan(value)) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Not-a-number value can not be stored");
    const std::string text = FormatSqlDouble(value);
    // For example, 0.12345678 becomes the text "0.123457" and is bound as 0.123457.
    double stored = 0;
    std::from_chars(text.data(), text.data() + text.size(), stored);
    statement.BindDouble(name, stored);
}

void BindSqlDoubleOrNull(CppSQLite3Statement& statement, std::string_view name, double value)
{
    if (std::isnan(value))
        statement.BindNullValue(name);
    else
        BindSqlDouble(statement, name, value);
}

void BindUShortOrNull(CppSQLite3Statement& statement, std::string_view name, uint16_t value)
{
    if (value == 0xFFFF)
        statement.BindNullValue(name);
    else
        statement.BindInteger(name, value);
}

void BindIntOrNull(CppSQLite3Statement& statement, std::string_view name, int32_t value)
{
    if (value == -1)
        statement.BindNullValue(name);
    else
        statement.BindInteger(name, value);
}

void BindTextOrNull(CppSQLite3Statement& statement, std::string_view name,
                    const std::optional<std::string>& text)
{
    if (text)
        statement.BindText(name, *text);
    else
        statement.BindNullValue(name);
}

void BindUInt64(CppSQLite3Statement& statement, std::string_view name, uint64_t value)
{
    // 2^64 - 1 is bound as -1, so SQL comparisons and ORDER BY see values from 2^63 up as
    // negative.
    statement.BindInteger64(name, static_cast<int64_t>(value));
}
