#pragma once
// Texts that a bar draws itself onto its own background: cDrawnText is a static
// text that paints nothing, and DrawChildTexts draws the text of every visible
// static text or edit field among a window's children in its place, word-wrapped,
// in the child's font and text colour, over whatever the window painted.

#include <QLabel>

#include "ui/controls/skin_palette.h"

class QPainter;

namespace ui {

class cDrawnText : public QLabel {
public:
    explicit cDrawnText(QWidget* parent = nullptr);
    void SetTextColour(COLORREF colour);
    COLORREF TextColour() const { return m_crText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF m_crText = 0xFFFFFF;
};

void DrawChildTexts(QPainter& painter, const QWidget& window);

}  // namespace ui
