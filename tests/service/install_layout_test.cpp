// `cmake --install` of this build into a fresh prefix: the installed server's
// set-up step lays out a fresh root from the data installed beside it.
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/service/program_process.h"
#include "tests/support/temp_folder.h"
#include "vendorlibs/vesk/vesk.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

constexpr int kRunMs = 60000;  // a bound, not an expected duration

TEST(InstallLayoutTest, TheInstalledServerLaysOutAFreshRootFromItsInstalledData)
{
    testsupport::TempFolder folder("kelt-install");
    const fs::path prefix = folder.Path() / "prefix";
    testsupport::ProgramProcess install(
        KELT_CMAKE_COMMAND, {"--install", KELT_BUILD_DIR, "--prefix", prefix.string()}, folder.Path());
    ASSERT_EQ(install.WaitForExit(kRunMs), 0) << install.Stdout() << install.Stderr();

    // The Quolla arm library beside the programs, where the server loads it from.
    EXPECT_TRUE(fs::is_regular_file(prefix / "bin" / kVeskLibraryFileName));
    const fs::path data = prefix / "share/kelt";
    EXPECT_EQ(fs::status(data / "keys.conf").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    for (const auto& file : fs::directory_iterator(fs::path(KELT_SOURCE_DIR) / "data/Translations"))
        EXPECT_TRUE(fs::exists(data / "Translations" / file.path().filename())) << file.path().filename();
    // Marks the installed copy, so that the root shows where its files came from.
    std::ofstream(data / "Translations/common.trans", std::ios::app) << "installed";

    const fs::path root = folder.Path() / "root";
    testsupport::ProgramProcess setUp(prefix / "bin/kelt-service", {"-install"}, folder.Path(),
                                      {{"KELT_ROOT", root.string()},
                                       {"KELT_RUNTIME_DIR", (folder.Path() / "run").string()},
                                       {"KELT_SYSTEMD_UNIT_DIR", folder.Path().string()}});
    ASSERT_EQ(setUp.WaitForExit(kRunMs), 0) << setUp.Stderr();

    EXPECT_THAT(testsupport::ReadWholeFile(folder.Path() / "KeltService.service"),
                HasSubstr("\nExecStart=\"" + (prefix / "bin/kelt-service").string() + "\" -service\n"));
    EXPECT_EQ(testsupport::ReadWholeFile(root / "keys.conf"), testsupport::ReadWholeFile(data / "keys.conf"));
    EXPECT_EQ(fs::status(root / "keys.conf").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::exists(data / "Sounds/Melodies.dat"));
    for (const char* shipped : {"Translations", "Sounds"})
        for (const auto& file : fs::directory_iterator(data / shipped))
            EXPECT_EQ(
                testsupport::ReadWholeFile(root / "documents/Halvik/Kelt" / shipped / file.path().filename()),
                testsupport::ReadWholeFile(file.path()))
                << file.path().filename();
}

}  // namespace
