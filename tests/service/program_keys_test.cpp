// The programs hold no key of their own: every value of the shipped key file is
// absent from their executables.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/service/program_process.h"

namespace {

namespace fs = std::filesystem;

TEST(ProgramKeysTest, NoShippedKeyIsCompiledIntoThePrograms)
{
    std::vector<std::string> values;
    std::istringstream lines(testsupport::ReadWholeFile(fs::path(KELT_SOURCE_DIR) / "data/keys.conf"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.front() != '#' && line.find('=') != std::string::npos)
            values.push_back(line.substr(line.find('=') + 1));
    ASSERT_GE(values.size(), 9u);  // six client types, the arm identity, the bridge login

    for (const char* program : {KELT_SERVICE_PROGRAM, KELT_CONSOLE_PROGRAM}) {
        const std::string bytes = testsupport::ReadWholeFile(program);
        ASSERT_FALSE(bytes.empty()) << program;
        for (const std::string& value : values)
            EXPECT_EQ(bytes.find(value), std::string::npos) << program << " holds a key of keys.conf";
    }
}

}  // namespace
