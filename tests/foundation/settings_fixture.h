#pragma once
// A fresh KELT_ROOT for each settings test, with helpers to look at and change
// the registry behind the settings.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/error_raising.h"
#include "foundation/registry_key.h"
#include "foundation/settings/kelt_settings.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/support/temp_folder.h"

inline std::string FileText(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text that `call` raised, or "" when it raised nothing.
template <class Call>
std::string Raised(Call call)
{
    try {
        call();
    } catch (const cRaisedError& e) {
        return e.what();
    }
    return "";
}

class SettingsTest : public testing::Test {
protected:
    void SetUp() override { setenv("KELT_ROOT", m_Root.Path().c_str(), 1); }

    // The key of an area ("Arm", "WinKelt\\Tavero"), created when missing.
    static cRegistryKey Area(const std::string& subKey)
    {
        cRegistryKey key;
        EXPECT_EQ(key.Create(platform::HKEY_LOCAL_MACHINE, SettingsAreaPath(subKey.c_str())), 0u);
        return key;
    }
    static std::string Text(const std::string& subKey, const std::string& name)
    {
        std::string text = "<missing>";
        Area(subKey).QueryStringValue(name, text);
        return text;
    }
    static uint32_t DWord(const std::string& subKey, const std::string& name)
    {
        uint32_t value = 0xDEADBEEF;
        Area(subKey).QueryDWORDValue(name, value);
        return value;
    }
    static void DeleteArea(const std::string& subKey)
    {
        cRegistryKey root;
        ASSERT_EQ(root.Open(platform::HKEY_LOCAL_MACHINE, kSettingsRootPath), 0u);
        ASSERT_EQ(root.DeleteSubKey(subKey), 0u);
    }
    // Stores every area with its defaults, as the first start does.
    static void StoreDefaults()
    {
        CKeltSettings defaults;
        ASSERT_TRUE(defaults.Write(0xFFFFFFFF, ARM_SETTINGS_ALL));
    }

    testsupport::TempFolder m_Root{"kelt-settings"};
    testsupport::GlobalLogCapture m_Log;
};
