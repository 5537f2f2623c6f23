#pragma once
// Indicator definitions given to a monitoring database by a file beside it,
// "IndicatorDefinitions.txt" in the Smd folder. The definitions belong to the
// programs that keep the database (the tool box writes SM_IndicatorDefinition);
// the file lets an installation without such a program, the demo's among them,
// define the indicators its arm reports. Without a definition, a sample of an
// indicator is refused and never stored.
//
// The file is tab-separated text: a header line naming the columns
//   IndicatorID  ShortName  LocalDBSamplingPeriod  Enabled  Type  ParameterID1  ParameterID2
// then one definition a line. Numbers are decimal; an empty parameter is NULL
// (the indicator has no such parameter). Empty lines and lines that start with
// "#" are skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CppSQLite3DB;

inline constexpr std::string_view kIndicatorDefinitionsFile = "IndicatorDefinitions.txt";

struct sIndicatorDefinitionEntry {
    int64_t IndicatorID = 0;
    std::string ShortName;
    int64_t LocalDBSamplingPeriod = 0;
    int64_t Enabled = 0;
    int64_t Type = 0;
    std::optional<int64_t> ParameterID1;  // none: NULL
    std::optional<int64_t> ParameterID2;
};

// The definitions of the file's `text` (lines ended by "\n" alone, as
// ReadTextFile gives them); raises "'<source>' line <n>: <reason>"
// for a header or line that does not have this form.
std::vector<sIndicatorDefinitionEntry> ParseIndicatorDefinitions(std::string_view text,
                                                                 const std::string& source);

// Adds the definitions whose IndicatorID the table does not hold yet, in one
// transaction; rows already there are left as they are. Returns how many were added.
int AddIndicatorDefinitions(CppSQLite3DB& db, const std::vector<sIndicatorDefinitionEntry>& definitions);
