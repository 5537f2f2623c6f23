/*
 * Runs LayOutShippedDocuments on a real temporary tree and checks both its report and the files on
 * disk. The shipped data folder and the folders named by the settings lie side by side in that
 * tree. Write prepares files before the call, and Text reads the results back afterwards.
 */
#include "foundation/files/shipped_documents.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/folders.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text)
{
    // An ofstream creates no folders, so without this the file would silently not be written.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::string Text(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each shipped folder fills the folder its setting names, which may lie anywhere;
// a user's file stays, and shipped data of no documents folder is left out.
TEST(ShippedDocumentsTest, ShippedFoldersFillTheFoldersTheSettingsName)
{
    testsupport::TempFolder folder("kelt-layout");
    const fs::path shipped = folder.Path() / "data";
    Write(shipped / "Translations" / "common.trans", "shipped common");
    Write(shipped / "Translations" / "service.trans", "shipped service");
    Write(shipped / "Sounds" / "Melodies.dat", "melodies");
    Write(shipped / "keys.conf", "Key=value\n");
    Write(shipped / "Other" / "x.txt", "x");

    // The settings take backslash paths, while the checks below use native ones. "Translations"
    // goes to "custom\Trans", so the target can't be guessed from the shipped folder's name.
    sDirectorySettings directories;
    directories.sTransFiles = platform::FromNativePath(folder.Path()) + "\\custom\\Trans";
    directories.sSoundFiles = platform::FromNativePath(folder.Path()) + "\\Sounds";
    directories.sFirmwareFiles = platform::FromNativePath(folder.Path()) + "\\Firmwares";
    // This name is also shipped, so only common.trans may be copied into the folder.
    Write(folder.Path() / "custom" / "Trans" / "service.trans", "the user's service");

    const sShippedDocumentsLayout layout = LayOutShippedDocuments(shipped, directories);
    EXPECT_THAT(layout.errors, testing::IsEmpty());
    // The report lists just the files really copied, in no fixed order; the kept service.trans is
    // absent.
    EXPECT_THAT(layout.copied,
                testing::UnorderedElementsAre((folder.Path() / "custom" / "Trans" / "common.trans").string(),
                                              (folder.Path() / "Sounds" / "Melodies.dat").string()));
    EXPECT_EQ(Text(folder.Path() / "custom" / "Trans" / "common.trans"), "shipped common");
    EXPECT_EQ(Text(folder.Path() / "custom" / "Trans" / "service.trans"), "the user's service");
    // A setting without a shipped folder behind it creates no empty folder.
    EXPECT_FALSE(fs::exists(folder.Path() / "Firmwares"));
    EXPECT_FALSE(fs::exists(folder.Path() / "custom" / "Trans" / "keys.conf"));
}

}  // namespace
