#pragma once
// Dialog units: a dialog template places its controls in units of its font, a
// quarter of the font's average character width across and an eighth of its
// height down, so a dialog keeps its proportions with any font. User-interface
// thread only (font metrics).

#include <QRect>
#include <QSize>

class QFont;

namespace ui {

// The font's base units in pixels: average character width and height.
QSize DialogBaseUnits(const QFont& font);
// A rectangle of dialog units in pixels for those base units.
QRect DialogUnitsToPixels(const QRect& units, const QSize& baseUnits);

}  // namespace ui
