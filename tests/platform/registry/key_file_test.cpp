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

constexpr KeyDefinition kRegistered{"RegisteredKey", "0011223344556677"};
KeyRegistration s_Registered(kRegistered);
constexpr KeyDefinition kLate{"LateKey", "late value"};

class KeyFileTest : public testing::Test {
protected:
    std::filesystem::path File() const { return m_Folder.Path() / "keys.conf"; }
    std::string Text() const
    {
        std::ifstream in(File());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void Write(const std::string& text) const { std::ofstream(File()) << text; }

    testsupport::TempFolder m_Folder{"kelt-keys"};
};

TEST_F(KeyFileTest, AMissingFileIsWrittenOwnerOnlyWithEveryKnownKey)
{
    KeyFile file(File());
    KeyLookup late = file.Get(kLate);
    ASSERT_TRUE(late.ok) << late.error;
    EXPECT_EQ(late.value, "late value");
    KeyLookup registered = file.Get(kRegistered);
    ASSERT_TRUE(registered.ok);
    EXPECT_EQ(registered.value, "0011223344556677");

    EXPECT_THAT(Text(), HasSubstr("\nRegisteredKey=0011223344556677\n"));
    EXPECT_THAT(Text(), HasSubstr("\nLateKey=late value\n"));
    struct stat info {};
    ASSERT_EQ(::stat(File().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(KeyFileTest, StoredValuesWinAndMissingKeysAreAppended)
{
    Write("# site keys\n  RegisteredKey = ffeeddccbbaa9988  \nOther=x=y");
    ::chmod(File().c_str(), 0644);
    KeyFile file(File());
    EXPECT_EQ(file.Get(kRegistered).value, "ffeeddccbbaa9988");
    EXPECT_EQ(file.Get(kLate).value, "late value");
    EXPECT_EQ(Text(), "# site keys\n  RegisteredKey = ffeeddccbbaa9988  \nOther=x=y\nLateKey=late value\n");
    struct stat info {};
    ASSERT_EQ(::stat(File().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Read once: a later change of the file is not seen by this process.
    Write("RegisteredKey=0000000000000000\n");
    EXPECT_EQ(file.Get(kRegistered).value, "ffeeddccbbaa9988");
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
        Write(c.text);
        KeyFile file(File());
        KeyLookup lookup = file.Get(kRegistered);
        EXPECT_FALSE(lookup.ok);
        EXPECT_EQ(lookup.error, c.error);
        EXPECT_THAT(lookup.error, Not(HasSubstr("secret")));
        EXPECT_EQ(Text(), c.text);
    }
}

}  // namespace
}  // namespace platform
