#pragma once
// cDialogBackground: the painted background that dialogs and dialog bars share:
// nothing, a two-colour linear gradient (top to bottom, or left to right) or a
// solid colour over the whole client area.

#include <QPoint>

#include "ui/controls/skin_palette.h"

class QPainter;
class QRect;

namespace ui {

inline constexpr int kBackgroundNone = 0;
inline constexpr int kBackgroundGradient = 1;
inline constexpr int kBackgroundSolid = 2;

class cDialogBackground {
public:
    // Paints into `painter`. The gradient fills `area`, or without one the client
    // area's size placed at m_ptGradientOrigin; the solid colour always fills the
    // whole client area.
    void PaintBackground(QPainter& painter, const QRect& client, const QRect* area) const;

    int m_nBackgroundMode = kBackgroundNone;
    COLORREF m_crGradientFrom = 0;
    COLORREF m_crGradientTo = 0;
    COLORREF m_crBackground = 0;
    bool m_bHorizontalGradient = false;
    QPoint m_ptGradientOrigin{0, 0};
};

}  // namespace ui
