/*
 * Checks how the data shipped with the program is found and copied to the user's folder. The
 * folder comes from the environment variable or else from the source tree. Copying fills in what
 * is missing and leaves present files alone, whether for a whole tree or for one file with a given
 * mode. Each test works in its own temporary folder, with one subfolder as source and one as
 * target.
 */
#include "platform/shipped_data.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Small file helpers and the two folders. Neither folder is created here, so a test that writes
// nothing to the target also shows that copying creates it.
class ShippedDataTest : public testing::Test {
protected:
    static void Write(const fs::path& file, const std::string& text)
    {
        // Creates the parents first, because opening a stream does not create folders.
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    static std::string Text(const fs::path& file)
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static unsigned Mode(const fs::path& file)
    {
        struct stat info {};
        EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
        // Keeps the permission bits only, without the file type.
        return info.st_mode & 0777;
    }

    testsupport::TempFolder m_Folder{"kelt-shipped"};
    // Both paths are built from the temporary folder, so they must be declared after it.
    fs::path m_From = m_Folder.Path() / "data";
    fs::path m_To = m_Folder.Path() / "documents";
};

TEST_F(ShippedDataTest, TheFolderIsTheEnvironmentsOrTheSourceTreesForABuiltProgram)
{
    const char* saved = std::getenv("KELT_DATA_DIR");
    setenv("KELT_DATA_DIR", m_From.c_str(), 1);
    EXPECT_EQ(ShippedDataFolder(), m_From);
    unsetenv("KELT_DATA_DIR");
    // This test program runs from the build folder: the repository's data.
    EXPECT_TRUE(fs::exists(ShippedDataFolder() / "keys.conf")) << ShippedDataFolder();
    EXPECT_TRUE(fs::exists(ShippedDataFolder() / "Translations" / "service.trans")) << ShippedDataFolder();
    if (saved != nullptr) setenv("KELT_DATA_DIR", saved, 1);
}

TEST_F(ShippedDataTest, MissingFilesAreCopiedAndPresentOnesKept)
{
    Write(m_From / "a.trans", "shipped a");
    Write(m_From / "Sub" / "b.dat", "shipped b");
    Write(m_To / "a.trans", "the user's a");

    CopiedFiles result = CopyMissingFiles(m_From, m_To);
    EXPECT_THAT(result.errors, testing::IsEmpty());
    // The list names the target paths, and only those copied in this call: a.trans was present and
    // is not in it.
    EXPECT_THAT(result.copied, testing::ElementsAre(m_To / "Sub" / "b.dat"));
    EXPECT_EQ(Text(m_To / "a.trans"), "the user's a");
    EXPECT_EQ(Text(m_To / "Sub" / "b.dat"), "shipped b");
    EXPECT_EQ(Mode(m_To / "Sub" / "b.dat"), 0644u);

    // Nothing left to copy the second time, and no shipped folder: nothing to do.
    EXPECT_THAT(CopyMissingFiles(m_From, m_To).copied, testing::IsEmpty());
    // A source folder that does not exist is no error, just an empty result.
    result = CopyMissingFiles(m_Folder.Path() / "none", m_To);
    EXPECT_THAT(result.copied, testing::IsEmpty());
    EXPECT_THAT(result.errors, testing::IsEmpty());
}

TEST_F(ShippedDataTest, OneFileIsCopiedWithItsModeOrNotAtAll)
{
    Write(m_From / "keys.conf", "Key=value\n");
    std::string error;
    // The target's parent folders do not exist yet; the call creates them.
    ASSERT_TRUE(CopyFileIfMissing(m_From / "keys.conf", m_To / "root" / "keys.conf", 0600, error)) << error;
    EXPECT_EQ(Text(m_To / "root" / "keys.conf"), "Key=value\n");
    EXPECT_EQ(Mode(m_To / "root" / "keys.conf"), 0600u);

    // A source that cannot be read gives an error naming it and leaves no empty target behind.
    EXPECT_FALSE(CopyFileIfMissing(m_From / "none.conf", m_To / "none.conf", 0600, error));
    EXPECT_THAT(error, HasSubstr("cannot read '" + (m_From / "none.conf").string() + "'"));
    EXPECT_FALSE(fs::exists(m_To / "none.conf"));
    // No temporary file is left beside the copies.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_To / "root"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace platform
