/*
 * Turns the tab-separated text into entries and then inserts the entries the table lacks. Parsing
 * touches no database and raises on the first bad line, so a caller that parses before inserting
 * stores nothing from a faulty file. The header array fixes the column order for the check of the
 * header line, for the field indexes and for the names in error texts.
 */
#include "monitoring/database/indicator_definitions_file.h"

#include <charconv>

#include "foundation/error_raising.h"
#include "monitoring/sqlite/db_transaction.h"
#include "monitoring/sqlite/sqlite3_db.h"
#include "monitoring/sqlite/sqlite3_statement.h"

namespace {

// The positions are used as fixed indexes when an entry is filled, so a column added or moved here
// needs the same change in ParseIndicatorDefinitions.
constexpr std::string_view kHeader[] = {"IndicatorID", "ShortName",    "LocalDBSamplingPeriod", "Enabled",
                                        "Type",        "ParameterID1", "ParameterID2"};
constexpr std::size_t kColumns = std::size(kHeader);

// A line with n tabs gives n+1 fields, empty ones included: "7", tab, tab, "x" gives "7", "" and
// "x". The fields are views into the line and live only as long as the text behind it.
std::vector<std::string_view> SplitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

std::optional<int64_t> Number(std::string_view text)
{
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end must be compared too:
    // "12x" would otherwise pass as 12. A number too large for 64 bits comes back as an error and
    // is refused; a leading minus is accepted, a plus or a space is not.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

std::vector<sIndicatorDefinitionEntry> ParseIndicatorDefinitions(std::string_view text,
                                                                 const std::string& source)
{
    std::vector<sIndicatorDefinitionEntry> definitions;
    bool header = true;
    unsigned long lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its line end; the rest then becomes empty and the loop ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the line in the file.
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        const std::vector<std::string_view> fields = SplitTabs(line);
        if (fields.size() != kColumns)
            RaiseError("'%s' line %lu: %lu columns where %lu are expected", source, lineNumber,
                       static_cast<unsigned long>(fields.size()), static_cast<unsigned long>(kColumns));
        // The first line that is neither empty nor a comment must be the header, name for name.
        if (header) {
            for (std::size_t i = 0; i < kColumns; ++i)
                if (fields[i] != kHeader[i])
                    RaiseError("'%s' line %lu: column %lu is '%s' where '%s' is expected", source, lineNumber,
                               static_cast<unsigned long>(i + 1), std::string(fields[i]),
                               std::string(kHeader[i]));
            header = false;
            continue;
        }
        // The number of column i; none for an empty parameter column.
        const auto number = [&](std::size_t i) -> std::optional<int64_t> {
            // Only columns 5 and 6, the two parameters, may be empty. For the others an empty
            // field raises, which is why the values below can be dereferenced without a test.
            if (i >= 5 && fields[i].empty()) return std::nullopt;
            const std::optional<int64_t> value = Number(fields[i]);
            if (!value)
                RaiseError("'%s' line %lu: %s '%s' is no number", source, lineNumber, std::string(kHeader[i]),
                           std::string(fields[i]));
            return value;
        };
        sIndicatorDefinitionEntry& entry = definitions.emplace_back();
        entry.IndicatorID = *number(0);
        entry.ShortName = fields[1];
        entry.LocalDBSamplingPeriod = *number(2);
        entry.Enabled = *number(3);
        entry.Type = *number(4);
        entry.ParameterID1 = number(5);
        entry.ParameterID2 = number(6);
    }
    // Still set when the text was empty or held only blank and comment lines.
    if (header) RaiseError("'%s' line %lu: no header line", source, lineNumber);
    return definitions;
}

int AddIndicatorDefinitions(CppSQLite3DB& db, const std::vector<sIndicatorDefinitionEntry>& definitions)
{
    return RunInTransaction(db, [&] {
        int added = 0;
        for (const sIndicatorDefinitionEntry& entry : definitions) {
            // The existence test is part of the INSERT itself. If the same IndicatorID occurs
            // twice in the list, the second insert finds the row of the first and adds nothing, so
            // the first entry wins.
            CppSQLite3Statement insert = db.PrepareStatement(
                "INSERT INTO SM_IndicatorDefinition (IndicatorID, ShortName, LocalDBSamplingPeriod, Enabled, "
                "Type, ParameterID1, ParameterID2) SELECT :IndicatorID, :ShortName, :LocalDBSamplingPeriod, "
                ":Enabled, :Type, :ParameterID1, :ParameterID2 WHERE NOT EXISTS (SELECT 1 FROM "
                "SM_IndicatorDefinition WHERE IndicatorID=:IndicatorID)");
            insert.BindInteger64(":IndicatorID", entry.IndicatorID);
            insert.BindText(":ShortName", entry.ShortName);
            insert.BindInteger64(":LocalDBSamplingPeriod", entry.LocalDBSamplingPeriod);
            insert.BindInteger64(":Enabled", entry.Enabled);
            insert.BindInteger64(":Type", entry.Type);
            for (const auto& [name, value] : {std::pair{":ParameterID1", entry.ParameterID1},
                                              std::pair{":ParameterID2", entry.ParameterID2}}) {
                // A parameter that is absent is stored as NULL, which keeps it apart from a
                // parameter of 0.
                if (value)
                    insert.BindInteger64(name, *value);
                else
                    insert.BindNullValue(name);
            }
            added += insert.Run();
        }
        return added;
    });
}
