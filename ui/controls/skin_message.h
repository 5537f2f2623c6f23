#pragma once
// KELT_SKIN_APPLY: the process's event that tells a skinned control to take its
// colours from the skin palette. Its number is registered once, before any window
// exists, and never changes. It carries nothing; each control knows its colours.

#include <QColor>
#include <QEvent>

#include "ui/controls/skin_palette.h"

namespace ui {

QEvent::Type KeltSkinApplyEvent();

inline QColor ToQColor(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

inline COLORREF ToColorRef(const QColor& colour)
{
    return static_cast<COLORREF>(colour.red() | (colour.green() << 8) | (colour.blue() << 16));
}

inline QColor SkinColour(int entry)
{
    return ToQColor(SkinPalette.at(static_cast<std::size_t>(entry)));
}

}  // namespace ui
