/*
 * Moves or stretches anchored controls as their window's size changes. Anchors are added first,
 * then Attach looks up their controls and records the starting rectangles; each Resize applies the
 * change since the previous one. The stored edges, not the controls' own geometry, are the
 * reference from then on.
 */
#include "ui/helpers/dialog_resizer.h"

#include <QWidget>

#include "ui/helpers/control_id.h"

namespace ui {

namespace {

constexpr uint32_t kFieldMask = 3;
constexpr uint32_t kCentred = 0;
constexpr uint32_t kMove = 2;
constexpr uint32_t kStretch = 3;

// Moves one axis of a control (low edge, high edge) by the window's change.
bool MoveAxis(uint32_t field, double change, double& low, double& high)
{
    const double size = high - low;
    switch (field) {
        case kCentred:
            // A change of 5 takes a low edge of 10 to 12.5, placed at 12; a second one takes it to
            // 15, with no drift from rounding.
            low += change / 2;
            high = low + size;
            return true;
        case kMove:
            low += change;
            high = low + size;
            return true;
        case kStretch:
            high += change;
            return true;
        // Value 1 means stay; false lets Resize leave the control untouched.
        default:
            return false;
    }
}

}  // namespace

bool cDialogResizer::AddAnchor(int32_t id, uint32_t flags)
{
    if (m_nAnchors >= kMaxAnchors) return false;
    // The control pointer is filled in by Attach, so an anchor added later is skipped until the
    // next Attach.
    sAnchor& anchor = m_Anchors[static_cast<std::size_t>(m_nAnchors++)];
    anchor.nId = id;
    anchor.dwFlags = flags;
    return true;
}

QRect cDialogResizer::WindowRect(const QWidget* window)
{
    return QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
}

void cDialogResizer::Attach(QWidget* window)
{
    if (window == nullptr) {
        m_nAnchors = 0;
        return;
    }
    m_pWnd = window;
    // Both rectangles start equal, so the first Resize measures from the size at attachment.
    m_rcPrevious = m_rcNew = WindowRect(window);
    for (int i = 0; i < m_nAnchors; ++i) {
        sAnchor& anchor = m_Anchors[static_cast<std::size_t>(i)];
        QWidget* control = GetDlgItem(window, anchor.nId);
        anchor.hWnd = control;
        if (control == nullptr) continue;
        // A child's geometry is already in the window's client coordinates.
        const QRect rect = control->geometry();
        anchor.left = rect.left();
        anchor.top = rect.top();
        // Edges are kept exclusive (left plus width), because QRect::right() is one pixel less;
        // high minus low is then the true width.
        anchor.right = rect.left() + rect.width();
        anchor.bottom = rect.top() + rect.height();
    }
    m_bAttached = true;
}

void cDialogResizer::SetWindowRectFlags(const QRect& rect)
{
    m_rcNew = rect;
    m_dwChangeFlags = 0;
    if (rect.left() != m_rcPrevious.left()) m_dwChangeFlags |= kChangedLeft;
    if (rect.top() != m_rcPrevious.top()) m_dwChangeFlags |= kChangedTop;
    if (rect.right() != m_rcPrevious.right()) m_dwChangeFlags |= kChangedRight;
    if (rect.bottom() != m_rcPrevious.bottom()) m_dwChangeFlags |= kChangedBottom;
    m_nWidthChange = rect.width() - m_rcPrevious.width();
    m_nHeightChange = rect.height() - m_rcPrevious.height();
}

void cDialogResizer::Resize(std::optional<QRect> newRect)
{
    if (m_pWnd == nullptr) return;
    SetWindowRectFlags(newRect.value_or(WindowRect(m_pWnd)));
    // Moving the window shifts both edges but leaves the width change at 0, so its controls stay
    // put.
    const bool horizontal = (m_dwChangeFlags & (kChangedLeft | kChangedRight)) != 0 && m_nWidthChange != 0;
    const bool vertical = (m_dwChangeFlags & (kChangedTop | kChangedBottom)) != 0 && m_nHeightChange != 0;
    for (int i = 0; i < m_nAnchors; ++i) {
        sAnchor& anchor = m_Anchors[static_cast<std::size_t>(i)];
        if (anchor.hWnd.isNull()) continue;
        bool moved = false;
        // Flags 0xE0 give horizontal field 3 (stretch) and vertical field 2 (move).
        if (horizontal)
            moved |= MoveAxis((anchor.dwFlags >> kAnchorHorizontalShift) & kFieldMask, m_nWidthChange,
                              anchor.left, anchor.right);
        if (vertical)
            moved |= MoveAxis((anchor.dwFlags >> kAnchorVerticalShift) & kFieldMask, m_nHeightChange,
                              anchor.top, anchor.bottom);
        if (!moved) continue;
        const int left = static_cast<int>(anchor.left);
        const int top = static_cast<int>(anchor.top);
        anchor.hWnd->setGeometry(left, top, static_cast<int>(anchor.right - anchor.left),
                                 static_cast<int>(anchor.bottom - anchor.top));
    }
    // The next change is measured from here; without this the same change would be applied again.
    m_rcPrevious = m_rcNew;
}

}  // namespace ui
