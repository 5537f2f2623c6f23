/*
 * Holds two colours and a transparency flag and writes them into the label's Qt palette. The
 * setters store a value and call ApplyColours; the skin event goes through the same setters.
 */
#include "ui/controls/skin_static.h"

#include "ui/controls/skin_message.h"

namespace ui {

CxStatic::CxStatic(QWidget* parent)
    : QLabel(parent),
      m_clrBack(ToColorRef(palette().color(QPalette::Window))),
      m_clrText(ToColorRef(palette().color(QPalette::WindowText)))
{
    ApplyColours();
}

void CxStatic::SetTransparent(bool transparent)
{
    m_bTransparent = transparent;
    ApplyColours();
}

void CxStatic::SetBkColor(COLORREF colour)
{
    m_clrBack = colour;
    ApplyColours();
}

void CxStatic::SetTextColor(COLORREF colour)
{
    if (colour == m_clrText) return;
    m_clrText = colour;
    ApplyColours();
}

void CxStatic::SetText(const QString& text)
{
    if (text == QLabel::text()) return;
    setText(text);
}

void CxStatic::ApplyColours()
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ToQColor(m_clrBack));
    colours.setColor(QPalette::WindowText, ToQColor(m_clrText));
    setPalette(colours);
    // Without the fill Qt paints no Window colour, so a transparent label keeps its background
    // value for BkColor and for a later SetTransparent(false).
    setAutoFillBackground(!m_bTransparent);
    update();
}

bool CSkinStatic::event(QEvent* event)
{
    if (event->type() == KeltSkinApplyEvent()) {
        SetTransparent(true);
        SetBkColor(SkinPalette[0]);
        SetTextColor(SkinPalette[3]);
        // True ends the event here; other types go on to the base class.
        return true;
    }
    return CxStatic::event(event);
}

}  // namespace ui
