/*
 * Holds the built-in font table and moves its first kStoredFonts entries between m_Fonts and the
 * registry. Both directions walk the table in the same order and use the font's own name as the
 * value name, so renaming a stored font also changes where it is kept.
 */
#include "foundation/settings/sections/settings_fonts.h"

#include <array>

#include "foundation/log/log.h"
#include "foundation/registry_key.h"
#include "foundation/settings/kelt_settings.h"
#include "foundation/text/decimal_text.h"
#include "platform/format.h"

sFontTable DefaultFonts()
{
    // Each row gives name, face, weight and height, while the stored list has the height before
    // the weight: the first Caption row is written as Arial, 30, 700. The second Caption sits past
    // kStoredFonts, so it never meets the first one's registry value.
    return {{
        {"Button", "Arial", 400, 22},
        {"Caption", "Arial", 700, 30},
        {"Normal", "Arial", 400, 22},
        {"NormalBig", "Arial", 400, 26},
        {"FixedNormal", "Courier New", 100, 16},
        {"Little", "Arial", 400, 20},
        {"Tiny", "Arial", 400, 18},
        {"TinyBold", "Arial", 700, 18},
        {"ToolBar", "Arial", 400, 16},
        {"Caption", "Arial", 900, 32},
    }};
}

void CKeltSettings::ReadFonts()
{
    cRegistryKey key;
    if (!OpenSettingsArea(key, SettingsAreaPath("Fonts"), eMissingArea::Warn)) return;
    for (std::size_t i = 0; i < kStoredFonts; ++i) {
        sFontSettings& font = m_Fonts[i];
        // One more slot than needed, so that a fourth item is seen and refused.
        std::array<std::string, 4> items;
        // Any count but three leaves this font as it was, and the loop goes on with the next.
        if (key.ReadCStringList(font.sName, items, false) != 3) {
            LogWarn("'%s' doesn't exist !", font.sName);
            continue;
        }
        font.sFace = items[0];
        font.lHeight = DecimalTextToLong(items[1]);
        font.lWeight = DecimalTextToLong(items[2]);
    }
}

void CKeltSettings::WriteFonts()
{
    cRegistryKey key;
    CreateSettingsArea(key, SettingsAreaPath("Fonts"));
    for (std::size_t i = 0; i < kStoredFonts; ++i) {
        const sFontSettings& font = m_Fonts[i];
        const std::array<std::string, 3> items{font.sFace, platform::Format("%ld", font.lHeight),
                                               platform::Format("%ld", font.lWeight)};
        key.WriteCStringList(font.sName, items, true);
    }
}
