/*
 * Points the program's root at a temporary folder and the global scanning settings at a profiles
 * folder below it, then lets tests compare what the code under test left in the registry and on
 * disk. The reading helpers open a branch anew on each call and return a marker value when it
 * can't be opened. KELT_ROOT and KeltSettings belong to the whole process and are not put back
 * afterwards.
 */
#pragma once
// A fresh registry and profiles folder for each scanning-settings test, with
// helpers to look at the registry branches and the profile files.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/registry_key.h"
#include "foundation/settings/kelt_settings.h"
#include "platform/folders.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/support/temp_folder.h"

class ScanningSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Set before ProfilesRoot() is called, which builds its path on platform::KeltRoot().
        setenv("KELT_ROOT", m_Root.Path().c_str(), 1);
        KeltSettings.m_Directories.sScanningProfiles = platform::FromNativePath(ProfilesRoot());
    }

    static std::filesystem::path ProfilesRoot() { return platform::KeltRoot() / "ScanningProfiles"; }

    static std::string Branch(const std::string& subKey)
    {
        return std::string(kSettingsRootPath) + "\\Scanning\\" + subKey;
    }
    static bool BranchExists(const std::string& subKey)
    {
        cRegistryKey key;
        return key.Open(platform::HKEY_LOCAL_MACHINE, Branch(subKey), platform::KEY_READ) == 0;
    }
    static std::string Text(const std::string& subKey, const std::string& name)
    {
        cRegistryKey key;
        std::string text = "<missing>";
        if (key.Open(platform::HKEY_LOCAL_MACHINE, Branch(subKey), platform::KEY_READ) == 0)
            key.QueryStringValue(name, text);
        return text;
    }
    // 0xDEADBEEF comes back when the branch can't be opened, so tests should not store that number
    // as a real value.
    static uint32_t DWord(const std::string& subKey, const std::string& name)
    {
        cRegistryKey key;
        uint32_t value = 0xDEADBEEF;
        if (key.Open(platform::HKEY_LOCAL_MACHINE, Branch(subKey), platform::KEY_READ) == 0)
            key.QueryDWORDValue(name, value);
        return value;
    }
    // EXPECT_EQ and not ASSERT_EQ, because a fatal assertion can't be used in a function that
    // returns a value. After a failure the key is still returned.
    static cRegistryKey CreateBranch(const std::string& subKey)
    {
        cRegistryKey key;
        EXPECT_EQ(key.Create(platform::HKEY_LOCAL_MACHINE, Branch(subKey)), 0u);
        return key;
    }

    // A file that can't be opened gives an empty text, just as an empty file does.
    static std::string FileText(const std::filesystem::path& file)
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void WriteText(const std::filesystem::path& file, const std::string& text)
    {
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, so the text is written out
        // before the caller goes on. Earlier content is replaced.
        std::ofstream(file) << text;
    }

    testsupport::TempFolder m_Root{"kelt-scanning"};
    testsupport::GlobalLogCapture m_Log;
};
