#pragma once
// cDialogResizer: keeps chosen controls of a dialog or bar in place when the
// window changes size. Each anchored control, per axis, stays, moves with the
// right or bottom edge, stretches with it, or keeps itself centred (half the
// change). Control rectangles are kept in floating point, so repeated half moves
// lose nothing; controls are moved to the truncated values. At most 256 anchors;
// an anchor whose id names no control is skipped. Window rectangles are in
// screen pixels. User-interface thread only.

#include <QPointer>
#include <QRect>
#include <array>
#include <cstdint>
#include <optional>

class QWidget;

namespace ui {

// Anchor fields: horizontal bits 6-7, vertical bits 4-5; values 0 centred, 1
// stay, 2 move, 3 stretch.
inline constexpr uint32_t kAnchorHorizontalShift = 6;
inline constexpr uint32_t kAnchorVerticalShift = 4;
// Which window edges changed.
inline constexpr uint32_t kChangedLeft = 0x40;
inline constexpr uint32_t kChangedTop = 0x10;
inline constexpr uint32_t kChangedRight = 0x80;
inline constexpr uint32_t kChangedBottom = 0x20;

class cDialogResizer {
public:
    static constexpr int kMaxAnchors = 256;

    struct sAnchor {
        int32_t nId = 0;
        uint32_t dwFlags = 0;
        double top = 0, left = 0, right = 0, bottom = 0;  // client coordinates
        QPointer<QWidget> hWnd;                           // null until attached
    };

    // False (and nothing stored) when 256 anchors are stored already.
    bool AddAnchor(int32_t id, uint32_t flags);
    void Attach(QWidget* window);
    // The window's new rectangle, or none for its current one.
    void Resize(std::optional<QRect> newRect = std::nullopt);

    int AnchorCount() const { return m_nAnchors; }
    uint32_t ChangeFlags() const { return m_dwChangeFlags; }
    const sAnchor& Anchor(int index) const { return m_Anchors.at(static_cast<std::size_t>(index)); }

private:
    void SetWindowRectFlags(const QRect& rect);
    static QRect WindowRect(const QWidget* window);

    QRect m_rcPrevious;
    bool m_bAttached = false;
    QRect m_rcNew;
    uint32_t m_dwChangeFlags = 0;
    int32_t m_nWidthChange = 0;
    int32_t m_nHeightChange = 0;
    int m_nAnchors = 0;
    QWidget* m_pWnd = nullptr;
    std::array<sAnchor, kMaxAnchors> m_Anchors{};
};

}  // namespace ui
