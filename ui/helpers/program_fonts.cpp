#include "ui/helpers/program_fonts.h"

#include <QFont>
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace ui {

namespace {

std::vector<std::pair<std::string, QFont>>& Fonts()
{
    static std::vector<std::pair<std::string, QFont>> fonts;
    return fonts;
}

QFont MakeFont(const sFontSettings& settings)
{
    QFont font(QString::fromStdString(settings.sFace));
    // A negative height is the characters' height, a positive one the cell's: both
    // are taken as the pixel size; 0 keeps the face's default.
    if (settings.lHeight != 0) font.setPixelSize(std::abs(settings.lHeight));
    // Weights run 1..1000 as the font settings store them; 0 is the normal weight.
    if (settings.lWeight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(settings.lWeight, 1, 1000)));
    return font;
}

}  // namespace

void CreateProgramFonts(std::span<const sFontSettings> fonts)
{
    auto& made = Fonts();
    made.clear();
    for (const sFontSettings& settings : fonts) made.emplace_back(settings.sName, MakeFont(settings));
}

const QFont* ProgramFont(const std::string& name)
{
    for (const auto& [fontName, font] : Fonts())
        if (fontName == name) return &font;
    return nullptr;
}

const QFont* ProgramFontAt(std::size_t index)
{
    return index < Fonts().size() ? &Fonts()[index].second : nullptr;
}

}  // namespace ui
