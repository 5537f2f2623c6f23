/*
 * Draws the button pictures in code from skin entry 3 instead of loading bitmaps. The colour is
 * read while drawing, so an icon made earlier keeps its colour until it is asked for again.
 */
#include "ui/controls/check_icons.h"

#include <QPainter>
#include <QPixmap>

#include "ui/controls/skin_message.h"

namespace ui {

namespace {

enum class eShape { Square, Ring };

QIcon Draw(eShape shape, bool filled)
{
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        // A new pixmap has undefined content; the transparent fill also lets the button's face
        // show through.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor light = SkinColour(3);
        // Integer division gives pens of 1, 2, 2 and 4 pixels for the four sizes.
        const int pen = std::max(1, size / 12);
        painter.setPen(QPen(light, pen));
        const QRectF frame(pen, pen, size - 2 * pen, size - 2 * pen);
        // At size 48 the frame is 40 wide and loses 12 on each side, leaving a mark of 16.
        const QRectF inner = frame.adjusted(size / 4.0, size / 4.0, -size / 4.0, -size / 4.0);
        if (shape == eShape::Square) {
            painter.drawRect(frame);
            if (filled) painter.fillRect(inner, light);
        } else {
            painter.drawEllipse(frame);
            if (filled) {
                painter.setBrush(light);
                painter.drawEllipse(inner);
            }
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon CheckBoxIcon(bool checked)
{
    return Draw(eShape::Square, checked);
}

QIcon RadioButtonIcon(bool checked)
{
    return Draw(eShape::Ring, checked);
}

}  // namespace ui
