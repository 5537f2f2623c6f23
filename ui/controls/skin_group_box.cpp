/*
 * Draws a group frame with a break in its top line and the caption set into that break. paintEvent
 * measures the caption in the box's own font, places the gap by the alignment bits, then draws the
 * lines from one side of the gap round to the other and the text last. The skin event only changes
 * colours; the gap is worked out again at each paint.
 */
#include "ui/controls/skin_group_box.h"

#include <QPainter>

#include "ui/controls/skin_button.h"
#include "ui/controls/skin_message.h"

namespace ui {

namespace {

constexpr int kCaptionInset = 10;

}  // namespace

CSkinGroupBox::CSkinGroupBox(QWidget* parent, uint32_t style)
    : QGroupBox(parent), m_nStyle(style), m_Font(font())
{
}

void CSkinGroupBox::SetFont(const QFont* font, bool redraw)
{
    // A null font changes nothing, not even with `redraw` set.
    if (font == nullptr) return;
    m_Font = *font;
    QGroupBox::setFont(m_Font);
    if (redraw) repaint();
}

bool CSkinGroupBox::event(QEvent* event)
{
    if (event->type() == KeltSkinApplyEvent()) {
        Colours(1) = {SkinColour(3), SkinColour(3)};
        Colours(3) = {SkinColour(3), SkinColour(3)};
        update();
        return true;
    }
    return QGroupBox::event(event);
}

void CSkinGroupBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(m_Font);
    const int left = 0;
    const int top = 0;
    const int right = width() - 1;
    const int bottom = height() - 1;

    // The blanks are measured with the caption, so they keep the frame's line ends off the
    // letters.
    const QString caption = title().isEmpty() ? QString() : QStringLiteral(" %1 ").arg(title());
    const QFontMetrics metrics(m_Font);
    const int w = caption.isEmpty() ? 0 : metrics.horizontalAdvance(caption);
    const int h = caption.isEmpty() ? 0 : metrics.height();
    // The top line runs through the middle of the caption: a height of 16 puts it at 8. With no
    // caption it lies on the top edge.
    const int y = top + h / 2;
    int x1 = left + kCaptionInset;
    int x2 = x1 + w;
    // For a width of 200 and a caption of 50, right alignment gives a gap from 139 to 189, and
    // centring one from 74 to 124.
    if ((m_nStyle & kButtonAlignMask) == BS_RIGHT) {
        x2 = right - kCaptionInset;
        x1 = x2 - w;
    } else if ((m_nStyle & kButtonAlignMask) == BS_CENTER) {
        x1 = (right - left - w) / 2;
        x2 = x1 + w;
    }
    // Stored for CaptionGap, which before the first paint returns zeros.
    m_gap = {x1, x2};

    const QPalette system = palette();
    const auto polyline = [&](const QColor& colour, std::initializer_list<QPoint> points) {
        painter.setPen(colour);
        const std::vector<QPoint> line(points);
        painter.drawPolyline(line.data(), static_cast<int>(line.size()));
    };
    if ((m_nStyle & BS_FLAT) != 0) {
        // Runs from the gap's left end round the box, down the left side and up the right, to the
        // gap's right end. Without a caption both ends meet and the top line is closed.
        polyline(Qt::black, {{x1, y}, {left, y}, {left, bottom}, {right, bottom}, {right, y}, {x2, y}});
        polyline(system.color(QPalette::Light), {{x1, y + 1},
                                                 {left + 1, y + 1},
                                                 {left + 1, bottom - 1},
                                                 {right - 1, bottom - 1},
                                                 {right - 1, y + 1},
                                                 {x2, y + 1}});
    } else {
        // The etched look comes from a dark outline with light lines next to it, inside at the top
        // and left and outside at the bottom and right.
        polyline(system.color(QPalette::Dark),
                 {{x1, y}, {left, y}, {left, bottom - 1}, {right - 1, bottom - 1}, {right - 1, y}, {x2, y}});
        polyline(system.color(QPalette::Light), {{x1, y + 1}, {left + 1, y + 1}, {left + 1, bottom - 1}});
        polyline(system.color(QPalette::Light), {{left, bottom}, {right, bottom}, {right, y - 1}});
        polyline(system.color(QPalette::Light), {{right - 2, y + 1}, {x2, y + 1}});
    }
    // Must follow the frame, which is drawn with or without a caption.
    if (caption.isEmpty()) return;
    painter.setPen(Colours(1).text);
    // The rectangle is centred on the top line and exactly as large as the measured text; not
    // clipping spares glyphs that reach past their measured width.
    painter.drawText(QRect(x1, y - h / 2, w, h),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, caption);
}

}  // namespace ui
