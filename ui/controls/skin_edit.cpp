/*
 * Keeps a colour pair for each state and lets QLineEdit do the painting from its palette. The
 * colour setters and a change of the read-only flag all lead to ShowState, the one place that
 * writes the chosen pair into that palette.
 */
#include "ui/controls/skin_edit.h"

#include <QFocusEvent>

#include "ui/controls/skin_message.h"

namespace ui {

CSkinEdit::CSkinEdit(QWidget* parent) : QLineEdit(parent)
{
    const COLORREF face = ToColorRef(palette().color(QPalette::Button));
    m_States = {sState{face, 0x000000}, sState{face, 0x282828}};
    ShowState();
}

// `state` must be 0 or 1; at() throws std::out_of_range for others.
void CSkinEdit::SetBackColor(COLORREF colour, int state)
{
    sState& colours = m_States.at(static_cast<std::size_t>(state));
    if (colours.back == colour) return;
    colours.back = colour;
    ShowState();
    repaint();
}

void CSkinEdit::SetTextColor(COLORREF colour, int state)
{
    sState& colours = m_States.at(static_cast<std::size_t>(state));
    if (colours.text == colour) return;
    colours.text = colour;
    ShowState();
    repaint();
}

void CSkinEdit::SetTextIfChanged(const QString& text)
{
    // setText moves the cursor to the end and drops the undo history, so an unchanged text is left
    // alone.
    if (text != QLineEdit::text()) setText(text);
}

void CSkinEdit::ShowState()
{
    const sState& colours = m_States[isReadOnly() ? 1 : 0];
    QPalette shown = palette();
    shown.setColor(QPalette::Base, ToQColor(colours.back));
    shown.setColor(QPalette::Text, ToQColor(colours.text));
    setPalette(shown);
}

bool CSkinEdit::event(QEvent* event)
{
    if (event->type() == KeltSkinApplyEvent()) {
        SetTextColor(SkinPalette[3], 0);
        SetBackColor(SkinPalette[0], 0);
        SetTextColor(SkinPalette[8], 1);
        SetBackColor(SkinPalette[0], 1);
        return true;
    }
    // Qt sends this after the flag has changed, so ShowState already sees the new state. The event
    // still goes on to the base class.
    if (event->type() == QEvent::ReadOnlyChange) ShowState();
    return QLineEdit::event(event);
}

void CSkinEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // The base handler selects the text on Tab entry, so deselecting has to come after it.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) deselect();
}

}  // namespace ui
