/*
 * Runs LookForFiles on a temporary folder filled anew before each test. The function takes the
 * list to fill, a folder, patterns separated by semicolons and a flag for full paths, and returns
 * 0 or an error code. The tests compare the list with the code and, on failures, with the log
 * lines caught by a capture created before the call.
 */
#include "foundation/files/file_search.h"

#include <fstream>

#include <gmock/gmock.h>

#include "tests/foundation/global_log_capture.h"
#include "tests/support/temp_folder.h"

namespace {

using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class LookForFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"a.xml", "b.txt", "c.XML"}) std::ofstream(m_folder.Path() / name) << "x";
    }
    std::string Folder() const { return m_folder.Path().string(); }

    testsupport::TempFolder m_folder;
};

TEST_F(LookForFilesTest, ListsEachPatternInTurn)
{
    // The old entry must vanish, since a successful search replaces the list instead of appending
    // to it.
    std::vector<std::string> files{"stale"};
    // A pattern without matches, here *.wav, neither fails nor stops the search, and c.XML is
    // found because case is ignored.
    ASSERT_EQ(LookForFiles(files, Folder(), "*.txt;*.wav;*.xml", false), 0u);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], "b.txt");  // the patterns' order comes first
    EXPECT_THAT(std::vector<std::string>(files.begin() + 1, files.end()),
                UnorderedElementsAre("a.xml", "c.XML"));

    ASSERT_EQ(LookForFiles(files, Folder(), "a.xml;*.txt", true), 0u);
    EXPECT_THAT(files, ElementsAre(Folder() + "\\a.xml", Folder() + "\\b.txt"));

    // Finding nothing is still a success and empties the list.
    ASSERT_EQ(LookForFiles(files, Folder(), "*.wav", false), 0u);
    EXPECT_THAT(files, ElementsAre());
}

TEST_F(LookForFilesTest, BadArgumentsLeaveTheListAlone)
{
    testsupport::GlobalLogCapture log;
    std::vector<std::string> files{"kept"};
    EXPECT_EQ(LookForFiles(files, Folder(), "", false), 0x25145E01u);
    EXPECT_EQ(LookForFiles(files, "", "*.xml", false), 0x25145E01u);
    EXPECT_THAT(files, ElementsAre("kept"));
    EXPECT_THAT(log.Lines(), ElementsAre(ContainsRegex("^Error\\|LookForFiles\\([0-9]+\\) - Bad argument$"),
                                         ContainsRegex("^Error\\|LookForFiles\\([0-9]+\\) - Bad argument$")));
}

TEST_F(LookForFilesTest, MissingFolderReturnsTheWin32Error)
{
    testsupport::GlobalLogCapture log;
    std::vector<std::string> files;
    // 3 is the Win32 code for a path not found, and the log shows the same number.
    EXPECT_EQ(LookForFiles(files, Folder() + "\\missing", "*.xml", false), 3u);
    EXPECT_THAT(log.Lines(),
                ElementsAre(ContainsRegex(
                    "^Error\\|LookForFiles\\([0-9]+\\) - Invalid File Handle. GetLastError reports 0x3$")));
    EXPECT_EQ(LookForFiles(files, Folder() + "\\a.xml", "*.xml", false), 3u);  // not a folder
}

}  // namespace
