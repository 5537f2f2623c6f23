/*
 * Checks lookups in a private key file that is completed from a shipped file of defaults. A stored
 * value wins, a missing one is taken from the defaults and written to the private file, and a
 * failed lookup gives an error text. The values are secrets: the private file ends up readable by
 * its owner only, and errors name keys and lines but no values. One KeyFile object reads its file
 * once, so the tests put the files in place first and build a new object for each case.
 */
#include "platform/registry/key_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using testing::HasSubstr;
using testing::Not;

// LateKey has spaces around its equals sign and one inside its value: the outer ones are dropped,
// the inner one is kept.
const std::string kDefaults = "# shipped\nRegisteredKey=0011223344556677\nLateKey = late value\n";

class KeyFileTest : public testing::Test {
protected:
    // Only the shipped file exists at first; a test that needs the private one writes it itself.
    KeyFileTest() { Write(Defaults(), kDefaults); }

    std::filesystem::path File() const { return m_Folder.Path() / "root" / "keys.conf"; }
    std::filesystem::path Defaults() const { return m_Folder.Path() / "data" / "keys.conf"; }
    static std::string Text(const std::filesystem::path& file)
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Write(const std::filesystem::path& file, const std::string& text)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    unsigned Mode() const
    {
        struct stat info {};
        EXPECT_EQ(::stat(File().c_str(), &info), 0);
        // Drops the file type bits, leaving the permissions.
        return info.st_mode & 0777;
    }

    testsupport::TempFolder m_Folder{"kelt-keys"};
};

TEST_F(KeyFileTest, AMissingFileIsMadeOwnerOnlyFromTheShippedDefaults)
{
    ::chmod(Defaults().c_str(), 0644);
    KeyFile file(File(), Defaults());
    KeyLookup late = file.Get("LateKey");
    ASSERT_TRUE(late.ok) << late.error;
    EXPECT_EQ(late.value, "late value");
    EXPECT_EQ(file.Get("RegisteredKey").value, "0011223344556677");
    // The copy is the whole text with its comment line, not just the keys asked for.
    EXPECT_EQ(Text(File()), kDefaults);
    // The defaults were set to 0644, so this shows that their mode is not copied along with their
    // text.
    EXPECT_EQ(Mode(), 0600u);
    for (const auto& entry : std::filesystem::directory_iterator(File().parent_path()))
        EXPECT_EQ(entry.path().filename(), "keys.conf");  // no temporary file left behind
}

TEST_F(KeyFileTest, StoredValuesWinAndMissingKeysAreAppendedFromTheDefaults)
{
    // The last line has no line break, so one must be added before the appended key, or the two
    // would run together as "x=yLateKey=late value". A second equals sign does not make a line
    // malformed.
    Write(File(), "# site keys\n  RegisteredKey = ffeeddccbbaa9988  \nOther=x=y");
    ::chmod(File().c_str(), 0644);
    KeyFile file(File(), Defaults());
    EXPECT_EQ(file.Get("RegisteredKey").value, "ffeeddccbbaa9988");
    EXPECT_EQ(file.Get("LateKey").value, "late value");
    EXPECT_EQ(Text(File()),
              "# site keys\n  RegisteredKey = ffeeddccbbaa9988  \nOther=x=y\nLateKey=late value\n");
    EXPECT_EQ(Mode(), 0600u);

    // Read once: a later change of the file is not seen by this process.
    Write(File(), "RegisteredKey=0000000000000000\n");
    EXPECT_EQ(file.Get("RegisteredKey").value, "ffeeddccbbaa9988");
}

TEST_F(KeyFileTest, AKeyFoundNowhereIsReportedByName)
{
    struct Case {
        const char* name;
        bool hasFile;
        bool hasDefaults;
        std::string error;
    };
    // The first case has nothing to copy from; the next two tell a key absent from both files from
    // defaults that cannot be read; the last is refused for the space in its name.
    const Case cases[] = {
        {"RegisteredKey", false, false, "keys.conf is missing and cannot be made from the shipped defaults"},
        {"UnknownKey", true, true, "keys.conf has no key 'UnknownKey', nor has the shipped keys.conf"},
        {"UnknownKey", true, false,
         "keys.conf has no key 'UnknownKey' and the shipped keys.conf cannot be read"},
        {"bad name", true, true, "bad key name 'bad name'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Clears what the fixture or the previous case left, so that the two flags alone decide
        // which files exist.
        std::filesystem::remove(File());
        std::filesystem::remove(Defaults());
        if (c.hasFile) Write(File(), "RegisteredKey=secret1\n");
        if (c.hasDefaults) Write(Defaults(), kDefaults);
        KeyFile file(File(), Defaults());
        KeyLookup lookup = file.Get(c.name);
        EXPECT_FALSE(lookup.ok);
        EXPECT_THAT(lookup.error, HasSubstr(c.error));
        EXPECT_THAT(lookup.error, Not(HasSubstr("secret")));
        // A failed lookup must not create the private file, nor remove one that was there.
        EXPECT_EQ(std::filesystem::exists(File()), c.hasFile);
    }
}

TEST_F(KeyFileTest, AMalformedFileIsReportedWithoutItsValuesAndLeftAsItIs)
{
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"RegisteredKey=secret1\nno equals sign here\n", "keys.conf line 2: expected name=value"},
        {"bad name=secret2\n", "keys.conf line 1: bad key name"},
        {"RegisteredKey=secret3\nRegisteredKey=secret4\n",
         "keys.conf line 2: key 'RegisteredKey' is named twice"},
    };
    for (const Case& c : cases) {
        Write(File(), c.text);
        KeyFile file(File(), Defaults());
        KeyLookup lookup = file.Get("RegisteredKey");
        EXPECT_FALSE(lookup.ok);
        EXPECT_EQ(lookup.error, c.error);
        EXPECT_THAT(lookup.error, Not(HasSubstr("secret")));
        EXPECT_EQ(Text(File()), c.text);
    }
}

}  // namespace
}  // namespace platform
