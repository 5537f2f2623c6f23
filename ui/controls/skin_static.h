#pragma once
// CxStatic and CSkinStatic: the labels and read-only value fields of the skinned
// dialogs. A transparent label lets its parent's background show through; an
// opaque one fills its background colour. SetText changes nothing when the text is
// the same (no repaint, no flicker). CSkinStatic takes the skin on
// KELT_SKIN_APPLY: transparent, background entry 0, text entry 3.

#include <QLabel>

#include "ui/controls/skin_palette.h"

namespace ui {

class CxStatic : public QLabel {
public:
    explicit CxStatic(QWidget* parent = nullptr);

    void SetTransparent(bool transparent);
    void SetBkColor(COLORREF colour);
    void SetTextColor(COLORREF colour);
    void SetText(const QString& text);

    bool IsTransparent() const { return m_bTransparent; }
    COLORREF BkColor() const { return m_clrBack; }
    COLORREF TextColor() const { return m_clrText; }

private:
    void ApplyColours();

    bool m_bTransparent = false;
    COLORREF m_clrBack;
    COLORREF m_clrText;
};

class CSkinStatic : public CxStatic {
public:
    using CxStatic::CxStatic;

protected:
    bool event(QEvent* event) override;
};

}  // namespace ui
