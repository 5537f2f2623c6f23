/*
 * Checks wildcard matching by itself, then whole folder searches with FileFinder in a temporary
 * folder. FindFirst delivers the first name and FindNext the others, and the last error tells why
 * a search ended.
 */
#include "platform/io/file_finder.h"

#include <fstream>
#include <set>

#include <gmock/gmock.h>

#include "platform/win32_error.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(WildcardTest, MatchesAsAWindowsFileSystemDoes)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // A question mark stands for one character, not one byte, so "?t?" matches a five-byte name.
    // "*ab?" on "abcabd" needs a retry: the first "ab" leaves text over, so the star must grow to
    // "abc".
    const Case cases[] = {
        {"a.xml", "*.xml", true},   {"A.XML", "*.xml", true},
        {"a.xmlx", "*.xml", false}, {"noext", "*.*", true},
        {"a.b.c", "*.c", true},     {"abc", "a?c", true},
        {"ac", "a?c", false},       {"\xC3\xA9t\xC3\xA9", "?t?", true},
        {"file", "*", true},        {"file", "", false},
        {"aaab", "*a*b", true},     {"abcabd", "*ab?", true},
        {"abcabe", "*abd", false},  {"x.txt", "x.txt", true},
        {"x.txt", "X.TXT", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::MatchesWildcard(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

class FileFinderTest : public ::testing::Test {
protected:
    void Touch(const std::string& name) { std::ofstream(m_folder.Path() / name) << "x"; }

    // The set sorts by byte value, so upper case comes first: "B.XML" before "a.xml".
    std::set<std::string> FindAll(const std::string& pattern)
    {
        std::set<std::string> names;
        platform::FileFinder finder;
        std::string name;
        if (!finder.FindFirst(m_folder.Path() / pattern, name)) {
            EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
            return names;
        }
        // The name from FindFirst is already a match, so it is stored before FindNext overwrites
        // it.
        do names.insert(name);
        while (finder.FindNext(name));
        EXPECT_EQ(platform::GetLastError(), platform::kErrorNoMoreFiles);
        return names;
    }

    testsupport::TempFolder m_folder;
};

TEST_F(FileFinderTest, ListsMatchingEntriesFoldersIncluded)
{
    Touch("a.xml");
    Touch("B.XML");
    Touch("c.txt");
    std::filesystem::create_directory(m_folder.Path() / "dir.xml");
    EXPECT_THAT(FindAll("*.xml"), ::testing::ElementsAre("B.XML", "a.xml", "dir.xml"));
    // The match is exact, so "." and ".." must not be listed.
    EXPECT_THAT(FindAll("*"), ::testing::ElementsAre("B.XML", "a.xml", "c.txt", "dir.xml"));
    EXPECT_THAT(FindAll("*.wav"), ::testing::IsEmpty());
}

TEST_F(FileFinderTest, MissingFolderIsPathNotFound)
{
    platform::FileFinder finder;
    std::string name;
    EXPECT_FALSE(finder.FindFirst(m_folder.Path() / "missing" / "*.xml", name));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorPathNotFound);
    // With no search open, FindNext fails and replaces the last error, so the path error has to be
    // checked before this call.
    EXPECT_FALSE(finder.FindNext(name));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorNoMoreFiles);
}

}  // namespace
