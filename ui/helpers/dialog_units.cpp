#include "ui/helpers/dialog_units.h"

#include <QFont>
#include <QFontMetrics>

namespace ui {

namespace {

constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Rounded to the nearest pixel, as integer arithmetic of the unit grid.
int ScaleUnits(int units, int base, int divisor)
{
    return (units * base + divisor / 2) / divisor;
}

}  // namespace

QSize DialogBaseUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    // The average of the 52 letters, rounded.
    const int width = (metrics.horizontalAdvance(QString::fromLatin1(kAlphabet)) / 26 + 1) / 2;
    return QSize(width, metrics.height());
}

QRect DialogUnitsToPixels(const QRect& units, const QSize& baseUnits)
{
    const int left = ScaleUnits(units.left(), baseUnits.width(), 4);
    const int top = ScaleUnits(units.top(), baseUnits.height(), 8);
    const int right = ScaleUnits(units.left() + units.width(), baseUnits.width(), 4);
    const int bottom = ScaleUnits(units.top() + units.height(), baseUnits.height(), 8);
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace ui
