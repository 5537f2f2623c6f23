#pragma once
// CMFCButton2 and CSkinButton: the push button, check box and radio button of the
// skinned dialogs. The button paints itself: a face in the face colour (the hot
// face while the pointer is over it or it is pressed, the checked face while it is
// checked with highlight-checked on), its image and its text in the text colour
// (the hot text colour under the pointer), a focus rectangle only with
// draw-focus on. A colour of 0xFFFFFFFF is unset and falls back to the base look.
// CSkinButton takes the skin's colours on KELT_SKIN_APPLY; a group box is left
// as it is. The style bits are the platform's BS_* values the button was made
// with.

#include <QIcon>
#include <QPushButton>
#include <cstdint>

#include "ui/controls/skin_palette.h"

namespace ui {

inline constexpr COLORREF kColourUnset = 0xFFFFFFFF;

inline constexpr uint32_t BS_PUSHBUTTON = 0x0;
inline constexpr uint32_t BS_CHECKBOX = 0x2;
inline constexpr uint32_t BS_AUTOCHECKBOX = 0x3;
inline constexpr uint32_t BS_RADIOBUTTON = 0x4;
inline constexpr uint32_t BS_GROUPBOX = 0x7;
inline constexpr uint32_t BS_AUTORADIOBUTTON = 0x9;
inline constexpr uint32_t BS_LEFT = 0x100;
inline constexpr uint32_t BS_RIGHT = 0x200;
inline constexpr uint32_t BS_CENTER = 0x300;
inline constexpr uint32_t kButtonAlignMask = 0x300;  // BS_LEFT, BS_RIGHT or BS_CENTER
inline constexpr uint32_t BS_PUSHLIKE = 0x1000;
inline constexpr uint32_t BS_FLAT = 0x8000;

class CMFCButton2 : public QPushButton {
public:
    enum class eFlatStyle { Button3D, Flat, SemiFlat, NoBorders };
    enum class eAlign { Left, Right, Centre };

    explicit CMFCButton2(QWidget* parent = nullptr, uint32_t style = BS_PUSHBUTTON);

    uint32_t Style() const { return m_nStyle; }
    bool IsCheckBox() const { return m_bCheckBox; }
    bool IsRadioButton() const { return m_bRadioButton; }

    void SetFaceColor(COLORREF colour, bool redraw = true);
    void SetHotFaceColor(COLORREF colour, bool redraw = true);
    void SetCheckedFaceColor(COLORREF colour, bool redraw = true);
    void SetImage(const QIcon& icon) { m_image = icon; }
    const QIcon& Image() const { return m_image; }
    // The largest size the image is drawn at (32 unless set).
    void SetImageSize(int pixels) { m_nImageSize = pixels; }
    void SetCheckedImage(const QIcon& icon) { m_checkedImage = icon; }
    void SetTooltip(const QString& text);

    COLORREF m_clrRegular = kColourUnset;  // text colour
    COLORREF m_clrHover = kColourUnset;    // hot text colour
    eFlatStyle m_nFlatStyle = eFlatStyle::Button3D;
    eAlign m_nAlignStyle = eAlign::Centre;
    bool m_bDrawFocus = true;
    bool m_bHighlightChecked = true;
    bool m_bGrayDisabled = true;

    COLORREF FaceColor() const { return m_clrFace; }
    COLORREF HotFaceColor() const { return m_clrHotFace; }
    COLORREF CheckedFaceColor() const { return m_clrCheckedFace; }
    // The colour the face is filled with now, as the painting picks it.
    QColor CurrentFace() const;
    QColor CurrentText() const;
    static constexpr int GetImageHorzMargin() { return 10; }
    static constexpr int GetVertMargin() { return 5; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    uint32_t m_nStyle;
    bool m_bCheckBox;
    bool m_bRadioButton;
    COLORREF m_clrFace = kColourUnset;
    COLORREF m_clrHotFace = kColourUnset;
    COLORREF m_clrCheckedFace = kColourUnset;
    QIcon m_image;
    int m_nImageSize = 32;
    QIcon m_checkedImage;
};

class CSkinButton : public CMFCButton2 {
public:
    using CMFCButton2::CMFCButton2;

protected:
    bool event(QEvent* event) override;

private:
    void ApplySkin();
};

}  // namespace ui
