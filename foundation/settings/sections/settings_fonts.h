#pragma once
// The Fonts area ("Software\Halvik\Kelt\Fonts"): the user-interface fonts. The
// first kStoredFonts are stored, each as the text "face,height,weight" in a value
// named after the font; the others always keep their defaults.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct sFontSettings {
    std::string sName;
    std::string sFace;
    int32_t lWeight = 400;
    int32_t lHeight = 22;

    bool operator==(const sFontSettings&) const = default;
};

inline constexpr std::size_t kFontCount = 10;
inline constexpr std::size_t kStoredFonts = 5;

using sFontTable = std::array<sFontSettings, kFontCount>;

// Button, Caption, Normal, NormalBig, FixedNormal (stored), then Little, Tiny,
// TinyBold, ToolBar and a second, bigger Caption.
sFontTable DefaultFonts();
