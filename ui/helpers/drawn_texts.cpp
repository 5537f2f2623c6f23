/*
 * Lets a window paint its children's texts itself, so that they lie directly on its background.
 * The labels stay real widgets that hold the text, font, colour and place, while DrawChildTexts
 * does the drawing.
 */
#include "ui/helpers/drawn_texts.h"

#include <QLineEdit>
#include <QPainter>

namespace ui {

cDrawnText::cDrawnText(QWidget* parent) : QLabel(parent)
{
    setWordWrap(true);
    setAttribute(Qt::WA_TranslucentBackground);
    SetTextColour(m_crText);
}

// The colour goes into the palette as well, since DrawChildTexts reads it from there.
void cDrawnText::SetTextColour(COLORREF colour)
{
    m_crText = colour;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    setPalette(palette);
}

// Left empty so that the text is not drawn a second time over the window's.
void cDrawnText::paintEvent(QPaintEvent*) {}

void DrawChildTexts(QPainter& painter, const QWidget& window)
{
    for (const QObject* object : window.children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        // isHidden tests the child's own state, not whether its window is on screen.
        if (child == nullptr || child->isHidden()) continue;
        QString text;
        QColor colour;
        if (const auto* label = qobject_cast<const QLabel*>(child)) {
            text = label->text();
            colour = label->palette().color(QPalette::WindowText);
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(child)) {
            text = edit->text();
            colour = edit->palette().color(QPalette::Text);
        } else {
            continue;
        }
        painter.save();
        painter.setFont(child->font());
        painter.setPen(colour);
        // A child's geometry is in its parent's coordinates, so the painter must use the window's.
        painter.drawText(child->geometry(), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
        painter.restore();
    }
}

}  // namespace ui
