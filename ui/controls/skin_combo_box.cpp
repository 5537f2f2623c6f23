/*
 * Paints the closed combo box entirely from the skin palette, read at each paint. The skin event
 * therefore has little to do: it fills the colour sets, carries set 1 into the edit field if there
 * is one, and asks for a repaint.
 */
#include "ui/controls/skin_combo_box.h"

#include <QFontDatabase>
#include <QLineEdit>
#include <QPainter>
#include <QPolygon>

#include "ui/controls/skin_message.h"

namespace ui {

CSkinComboBox::CSkinComboBox(QWidget* parent)
    : QComboBox(parent), m_Font(QFontDatabase::systemFont(QFontDatabase::GeneralFont))
{
}

void CSkinComboBox::SetFont(const QFont* font, bool redraw)
{
    if (font == nullptr) return;
    m_Font = *font;
    // Qt gets the font as well, since its size hints come from the widget's font while the
    // painting uses the copy.
    QComboBox::setFont(m_Font);
    if (redraw) repaint();
}

bool CSkinComboBox::event(QEvent* event)
{
    if (event->type() == KeltSkinApplyEvent()) {
        Colours(1) = {SkinColour(5), SkinColour(0)};
        Colours(3) = {SkinColour(3), SkinColour(4)};
        // Only an editable combo box has a line edit; otherwise this is null.
        if (QLineEdit* edit = lineEdit()) {
            QPalette colours = edit->palette();
            colours.setColor(QPalette::Text, Colours(1).text);
            colours.setColor(QPalette::Base, Colours(1).back);
            edit->setPalette(colours);
        }
        update();
        return true;
    }
    return QComboBox::event(event);
}

void CSkinComboBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(m_Font);
    const int right = width();
    const int bottom = height();
    painter.setPen(SkinColour(3));
    painter.setBrush(SkinColour(0));
    painter.drawRect(0, 0, right - 1, bottom - 1);

    // Arrow button and text area, as left/top/right/bottom edges (right and bottom exclusive).
    const int arrowLeft = right - kArrowWidth;
    m_rcArrow = QRect(arrowLeft, 0, kArrowWidth, bottom);
    // At a width of 100 the arrow starts at 83 and the text covers columns 1 to 80, which keeps
    // two columns free between them.
    const QRect text(1, 1, arrowLeft - 1 - 2, bottom - 2);

    const QColor arrowColour = SkinColour(isEnabled() ? 23 : 1);
    painter.setPen(arrowColour);
    painter.setBrush(arrowColour);
    // A triangle pointing down: for 100 by 24 the corners are (87, 8), (96, 8) and (91, 16).
    painter.drawPolygon(QPolygon(
        {QPoint(arrowLeft + 4, 8), QPoint(right - 4, 8), QPoint((arrowLeft + right) / 2, bottom - 8)}));

    // The edit field is a child widget and paints its own text.
    if (isEditable()) return;
    const QString shown = currentText().isEmpty() ? m_strDefaultText : currentText();
    painter.fillRect(text, SkinColour(0));
    painter.setPen(SkinColour(isEnabled() ? 3 : 8));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace ui
