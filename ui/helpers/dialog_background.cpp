/*
 * Fills a dialog's background according to the mode; any mode other than solid or gradient paints
 * nothing.
 */
#include "ui/helpers/dialog_background.h"

#include <QLinearGradient>
#include <QPainter>

namespace ui {

namespace {

QColor Colour(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

}  // namespace

void cDialogBackground::PaintBackground(QPainter& painter, const QRect& client, const QRect* area) const
{
    if (m_nBackgroundMode == kBackgroundSolid) {
        painter.fillRect(client, Colour(m_crBackground));
    } else if (m_nBackgroundMode == kBackgroundGradient) {
        const QRect box = area != nullptr ? *area : QRect(m_ptGradientOrigin, client.size());
        // The gradient line runs along one edge of the box, so colour changes only across or only
        // down, and its ends meet the box's edges.
        QLinearGradient gradient(box.topLeft(), m_bHorizontalGradient ? box.topRight() : box.bottomLeft());
        gradient.setColorAt(0, Colour(m_crGradientFrom));
        gradient.setColorAt(1, Colour(m_crGradientTo));
        painter.fillRect(box, gradient);
    }
}

}  // namespace ui
