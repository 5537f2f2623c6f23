#pragma once
// CSkinGroupBox: a group frame whose caption (" text ", in its own copy of its
// font) is drawn in its colour set's text colour; the frame is etched in the
// system's shadow and highlight colours, or with BS_FLAT a black line and a
// highlight line inside it. The caption's gap follows the alignment bits
// (BS_LEFT or none: 10 pixels from the left; BS_RIGHT: ending 10 pixels from the
// right; BS_CENTER: centred); an empty caption leaves the top line whole.
// KELT_SKIN_APPLY: text entry 3.

#include <QGroupBox>
#include <cstdint>

#include "ui/controls/skin_control.h"

namespace ui {

class CSkinGroupBox : public QGroupBox, public CSkinControl {
public:
    explicit CSkinGroupBox(QWidget* parent = nullptr, uint32_t style = 0);

    void SetFont(const QFont* font, bool redraw);
    // The caption's gap in the top line of the last paint: [x1, x2].
    std::pair<int, int> CaptionGap() const { return m_gap; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    uint32_t m_nStyle;
    QFont m_Font;
    std::pair<int, int> m_gap{0, 0};
};

}  // namespace ui
