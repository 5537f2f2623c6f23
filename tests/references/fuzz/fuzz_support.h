#pragma once
// What the fuzz entries of the reference readers share: a work folder of the
// process for the files they write, and the rule check that aborts.

#include <filesystem>
#include <string>

// A folder of this process named after `name`: under the test run's runtime folder
// when there is one, else under the system's temporary folder.
const std::filesystem::path& FuzzWorkFolder(const std::string& name);

// Aborts, naming the fuzz target and the rule, when `condition` does not hold.
void RequireFuzzRule(bool condition, const char* target, const char* rule);
