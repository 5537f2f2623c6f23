#pragma once
// Loads a translation file into the global engine that gives text "T<id>" for
// each id, and selects its language, so tests can tell which text was shown.
// Ids loaded before are left out, so fixtures of one test program may each load
// what they need. Header only: the test program links the foundation library.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <string>

#include "foundation/translation/trans_engine.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace testsupport {

// `formatted` gives the text of ids that carry a format of their own.
inline void LoadTestTranslations(std::initializer_list<uint32_t> ids, const std::string& fileName,
                                 const std::map<uint32_t, std::string>& formatted = {})
{
    static std::set<uint32_t> loaded;
    static int files = 0;
    std::string text = "id\tName\ten-US\r\n";
    bool any = false;
    for (uint32_t id : ids) {
        if (!loaded.insert(id).second) continue;
        const auto own = formatted.find(id);
        text += "T" + std::to_string(id) + "\t" + std::to_string(id) + "\t" +
                (own != formatted.end() ? own->second : "T" + std::to_string(id)) + "\n";
        any = true;
    }
    if (!any) return;
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : platform::Utf8ToUtf16(text)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    const auto path = platform::KeltRoot() / (std::to_string(++files) + "-" + fileName);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(GlobalTransEngine().AddFile(path.string(), false), 0u);
    ASSERT_EQ(GlobalTransEngine().SetLanguageID("en-US"), 0u);
}

}  // namespace testsupport
