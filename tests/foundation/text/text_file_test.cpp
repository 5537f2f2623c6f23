/*
 * Tests ReadTextFile and WriteTextFile against real files in a temporary folder. In memory lines
 * end in LF, on disk in CR LF. The tests create and inspect files as raw bytes, so a conversion in
 * one function can't hide a mistake in the other.
 */
#include "foundation/files/text_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gmock/gmock.h>

#include "tests/support/temp_folder.h"

namespace {

class TextFileTest : public ::testing::Test {
protected:
    std::string PathOf(const char* name) const { return (m_folder.Path() / name).string(); }
    std::string Bytes(const char* name) const
    {
        // Binary mode keeps each CR visible to the checks.
        std::ifstream in(PathOf(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    testsupport::TempFolder m_folder;
};

TEST_F(TextFileTest, ReadGivesEveryLineWithALineFeed)
{
    // A last line without an end gains one: "one\ntwo" reads as "one\ntwo\n". The byte E9 is no
    // valid UTF-8 here and passes unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"one\r\ntwo\r\n", "one\ntwo\n"},
        {"one\ntwo", "one\ntwo\n"},
        {"\r\n\r\n", "\n\n"},
        {"a\rb\n", "a\rb\n"},  // a CR that is not part of CR LF stays
        {"caf\xE9\n", "caf\xE9\n"},
    };
    for (const auto& [bytes, expected] : cases) {
        std::ofstream(PathOf("in.txt"), std::ios::binary) << bytes;
        // The old content must be replaced, not added to.
        std::string text = "stale";
        EXPECT_TRUE(ReadTextFile(PathOf("in.txt"), text));
        EXPECT_EQ(text, expected);
    }
}

TEST_F(TextFileTest, ReadOfAnEmptyOrMissingFileIsFalse)
{
    std::ofstream(PathOf("empty.txt"), std::ios::binary);
    std::string text = "stale";
    // An empty file looks the same to the caller as a missing one: false, with the text cleared.
    EXPECT_FALSE(ReadTextFile(PathOf("empty.txt"), text));
    EXPECT_EQ(text, "");
    text = "stale";
    EXPECT_FALSE(ReadTextFile(PathOf("missing.txt"), text));
    EXPECT_EQ(text, "");
}

TEST_F(TextFileTest, WriteStoresLineFeedsAsCrLfAndTruncates)
{
    // Longer than the new text, so a write without truncation would leave a tail.
    std::ofstream(PathOf("out.txt"), std::ios::binary) << "a much longer old content";
    ASSERT_TRUE(WriteTextFile(PathOf("out.txt"), "one\ntwo\n"));
    EXPECT_EQ(Bytes("out.txt"), "one\r\ntwo\r\n");

    std::string text;
    ASSERT_TRUE(ReadTextFile(PathOf("out.txt"), text));
    EXPECT_EQ(text, "one\ntwo\n");

    // A missing folder is not created; the write fails.
    EXPECT_FALSE(WriteTextFile(PathOf("missing/out.txt"), "x"));
}

TEST_F(TextFileTest, NamesAreFoundWithoutRegardToCase)
{
    std::ofstream(PathOf("Probe.1"), std::ios::binary) << "old\r\n";
    std::string text;
    ASSERT_TRUE(ReadTextFile(PathOf("probe.1"), text));
    EXPECT_EQ(text, "old\n");

    ASSERT_TRUE(WriteTextFile(PathOf("PROBE.1"), "new\n"));
    EXPECT_EQ(Bytes("Probe.1"), "new\r\n");
    // A single entry proves that the write went to Probe.1 and made no second file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.Path()), {}), 1);
}

}  // namespace
