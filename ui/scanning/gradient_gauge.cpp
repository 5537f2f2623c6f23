/*
 * Draws a bar whose filled part follows a position within a range. The setters store the state,
 * and paintEvent derives the gradient, the filled part and the text from it on each repaint.
 */
#include "ui/scanning/gradient_gauge.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace ui {
namespace {

// COLORREF keeps red in its lowest byte, unlike Qt's QRgb, so the channels are passed one by one.
QColor GaugeColour(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

}  // namespace

cGradientGauge::cGradientGauge(QWidget* parent) : QWidget(parent) {}

void cGradientGauge::SetRange(int minimum, int maximum)
{
    m_nMinimum = minimum;
    // A maximum below the minimum collapses to it, since std::clamp needs ordered bounds.
    // SetPosition then pulls the old position into the new range.
    m_nMaximum = std::max(minimum, maximum);
    SetPosition(m_nPosition);
}

void cGradientGauge::SetPosition(int position)
{
    const int clamped = std::clamp(position, m_nMinimum, m_nMaximum);
    if (clamped == m_nPosition) return;
    m_nPosition = clamped;
    update();
}

void cGradientGauge::SetColours(std::vector<COLORREF> stops)
{
    m_Colours = std::move(stops);
    update();
}

void cGradientGauge::SetVertical(bool vertical)
{
    m_bVertical = vertical;
    update();
}

void cGradientGauge::SetText(const std::string& text)
{
    m_sText = QString::fromStdString(text);
    update();
}

void cGradientGauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, Qt::black);
    // The gradient spans the whole gauge; only the part up to the position shows.
    QLinearGradient gradient = m_bVertical ? QLinearGradient(0, area.bottom(), 0, area.top())
                                           : QLinearGradient(area.left(), 0, area.right(), 0);
    const std::size_t count = m_Colours.size();
    // Stops are spaced evenly: three fall at 0, 0.5 and 1. A single colour is placed at 0 to avoid
    // dividing by zero.
    for (std::size_t i = 0; i < count; ++i)
        gradient.setColorAt(count == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(count - 1),
                            GaugeColour(m_Colours[i]));
    const int span = m_nMaximum - m_nMinimum;
    // An empty range leaves the bar unfilled instead of dividing by zero.
    const double part = span > 0 ? static_cast<double>(m_nPosition - m_nMinimum) / span : 0.0;
    QRect filled = area;
    if (m_bVertical)
        filled.setTop(area.bottom() - static_cast<int>(part * area.height()) + 1);
    else
        filled.setWidth(static_cast<int>(part * area.width()));
    painter.fillRect(filled, gradient);
    if (!m_sText.isEmpty()) {
        painter.setPen(Qt::white);
        painter.drawText(area, Qt::AlignCenter, m_sText);
    }
}

}  // namespace ui
