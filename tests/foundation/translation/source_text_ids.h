#pragma once
// Finds the translation ids that the system's sources ask for, by reading them.
// An id counts when it is
// - the value of a constant, enumerator or array whose name holds "Text" or
//   "TEXT" (kTextNoProbe = 10134, TEXT_PAUSED = 30012, kModeTexts = {...});
// - a number or a named number in the argument of a look-up: the engine's
//   GetString, or a function or lambda that hands one of its uint32_t
//   parameters on to a look-up (found in the sources, so Text(30086) or
//   AddButton(..., 10887) count);
// - a number of a text id's range in a table of rows ({{10029, 20106, 1}, ...})
//   or a brace list without a name.
// Ids are 10000 and above; numbers below are never taken for texts. A look-up
// whose id is computed (kTextFirst + i) cannot be checked and is reported: such
// ids belong in a table.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct sTextIdUse {
    uint32_t id = 0;
    std::string where;  // "path:line"
};

struct sTextIdScan {
    std::vector<sTextIdUse> uses;
    std::vector<std::string> computed;  // "path:line" of a look-up with a computed id
};

// `sources`: the path (relative to the source tree) and the text of each file.
sTextIdScan ScanTextIds(const std::map<std::string, std::string>& sources);

// The .cpp and .h files of the system under `root`, without the tests, the
// simulators, the stand-ins of the makers' libraries, the benchmarks, the
// platform layer (which shows no text) and build folders.
std::map<std::string, std::string> ReadSystemSources(const std::filesystem::path& root);

}  // namespace testsupport
