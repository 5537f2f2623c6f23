/*
 * Replaces the look of a Qt push button while leaving clicking and checking to Qt. The style given
 * at construction fixes the kind of button; colours, images and border style are plain state that
 * paintEvent reads anew each time. CurrentFace and CurrentText turn that state and the pointer
 * position into the two colours in use. CSkinButton adds no painting: on the skin event it only
 * rewrites the state that the base class paints from.
 */
#include "ui/controls/skin_button.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "ui/controls/check_icons.h"
#include "ui/controls/skin_message.h"

namespace ui {

namespace {

// The low four bits hold one number, not flags, so a kind is found by masking and comparing.
// 0x1003 gives 3, an automatic check box; testing for bit 0x2 alone would confuse it with
// BS_CHECKBOX.
constexpr uint32_t kTypeMask = 0x0F;
constexpr int kMaxTipWidth = 400;

}  // namespace

CMFCButton2::CMFCButton2(QWidget* parent, uint32_t style)
    : QPushButton(parent),
      m_nStyle(style),
      m_bCheckBox((style & kTypeMask) == BS_CHECKBOX || (style & kTypeMask) == BS_AUTOCHECKBOX),
      m_bRadioButton((style & kTypeMask) == BS_RADIOBUTTON || (style & kTypeMask) == BS_AUTORADIOBUTTON)
{
    const uint32_t type = style & kTypeMask;
    // Set before any click can arrive: Qt toggles a checkable button before it emits clicked, and
    // the handler for the non-automatic kinds turns that toggle back, leaving the check to the
    // program.
    setCheckable(m_bCheckBox || m_bRadioButton);
    // Only the automatic kinds check themselves when clicked.
    if (type == BS_CHECKBOX || type == BS_RADIOBUTTON)
        connect(this, &QPushButton::clicked, this, [this](bool checked) { setChecked(!checked); });
    // Qt applies this exclusion among buttons of the same parent, so separate radio groups need
    // separate parents or a button group.
    setAutoExclusive(type == BS_AUTORADIOBUTTON);
    // Makes Qt repaint when the pointer enters or leaves, which the hot colours depend on.
    setAttribute(Qt::WA_Hover);
}

// The redraw is immediate, not queued. Without it the colour is stored and appears at the next
// paint.
void CMFCButton2::SetFaceColor(COLORREF colour, bool redraw)
{
    m_clrFace = colour;
    if (redraw) repaint();
}

void CMFCButton2::SetHotFaceColor(COLORREF colour, bool redraw)
{
    m_clrHotFace = colour;
    if (redraw) repaint();
}

void CMFCButton2::SetCheckedFaceColor(COLORREF colour, bool redraw)
{
    m_clrCheckedFace = colour;
    if (redraw) repaint();
}

// A null text removes the tip. The width is filled in before the text, so a %1 within the text is
// not taken for a placeholder.
void CMFCButton2::SetTooltip(const QString& text)
{
    // Wrapped at the tip's maximum width by rich text.
    setToolTip(text.isNull()
                   ? QString()
                   : QStringLiteral("<p style='max-width:%1px'>%2</p>").arg(kMaxTipWidth).arg(text));
}

// The order decides. While the face colour is unset, the hot and checked colours are ignored too.
// After that checked beats hot, so a highlighted checked button does not change under the pointer.
QColor CMFCButton2::CurrentFace() const
{
    if (m_clrFace == kColourUnset) return palette().color(QPalette::Button);
    if (m_bHighlightChecked && isChecked() && m_clrCheckedFace != kColourUnset)
        return ToQColor(m_clrCheckedFace);
    if (m_clrHotFace != kColourUnset && (underMouse() || isDown())) return ToQColor(m_clrHotFace);
    return ToQColor(m_clrFace);
}

// Only the pointer counts here, not the pressed state: a button held down by the keyboard gets the
// hot face but keeps its regular text. The hot text colour works even when the regular one is
// unset.
QColor CMFCButton2::CurrentText() const
{
    if (m_clrHover != kColourUnset && underMouse()) return ToQColor(m_clrHover);
    if (m_clrRegular != kColourUnset) return ToQColor(m_clrRegular);
    return palette().color(QPalette::ButtonText);
}

void CMFCButton2::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, CurrentFace());

    // Border: raised for 3-D, a line for semi-flat while hot or pressed, none else.
    const bool hot = underMouse() || isDown();
    if (m_nFlatStyle == eFlatStyle::Button3D || (m_nFlatStyle == eFlatStyle::SemiFlat && hot)) {
        painter.setPen(isDown() ? palette().color(QPalette::Dark) : palette().color(QPalette::Light));
        // A one-pixel outline reaches one pixel beyond the rectangle's size, so the rectangle is
        // shrunk to keep the right and bottom lines visible.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }

    // Content: the image, then the text beside it.
    const QIcon& image = (isChecked() && !m_checkedImage.isNull()) ? m_checkedImage : m_image;
    int left = GetImageHorzMargin();
    // A button 40 high leaves 30 for the image; one 60 high would leave 50 but stops at the set
    // size, 32 by default.
    const int imageSize = std::min(area.height() - 2 * GetVertMargin(), m_nImageSize);
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const int imageWidth = image.isNull() ? 0 : imageSize + GetImageHorzMargin();
    // With a width of 200, an image part of 40 and text of 60, content starts at 50. The maximum
    // keeps content wider than the button from starting left of the margin.
    if (m_nAlignStyle != eAlign::Left) left = std::max(left, (area.width() - imageWidth - textWidth) / 2);
    if (!image.isNull()) {
        image.paint(&painter, QRect(left, (area.height() - imageSize) / 2, imageSize, imageSize),
                    Qt::AlignCenter, isEnabled() || !m_bGrayDisabled ? QIcon::Normal : QIcon::Disabled);
        left += imageWidth;
    }
    const QRect textArea(left, 0, area.width() - left, area.height());
    if (!isEnabled() && m_bGrayDisabled) {
        // Embossed, as the platform draws disabled text.
        painter.setPen(palette().color(QPalette::Light));
        // The light copy goes down first, one pixel right and below, so that the darker text drawn
        // next lies on top.
        painter.drawText(textArea.translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter, text());
        painter.setPen(palette().color(QPalette::Mid));
    } else {
        painter.setPen(CurrentText());
    }
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, text());

    if (m_bDrawFocus && hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = area.adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

bool CSkinButton::event(QEvent* event)
{
    // The skin event ends here and is not passed to the base class; everything else must be, or
    // the button would stop working.
    if (event->type() == KeltSkinApplyEvent()) {
        ApplySkin();
        return true;
    }
    return CMFCButton2::event(event);
}

void CSkinButton::ApplySkin()
{
    if ((Style() & kTypeMask) == BS_GROUPBOX) return;
    m_nFlatStyle = eFlatStyle::SemiFlat;
    m_bDrawFocus = false;
    // BS_CENTER contains the bit of BS_LEFT, so both alignment bits are compared: 0x300 is not
    // 0x100 and gives Centre.
    m_nAlignStyle = (Style() & kButtonAlignMask) == BS_LEFT ? eAlign::Left : eAlign::Centre;
    SetFaceColor(SkinPalette[1], true);
    SetHotFaceColor(SkinPalette[4], true);
    SetCheckedFaceColor(SkinPalette[4], true);
    m_clrRegular = SkinPalette[5];
    m_clrHover = SkinPalette[3];
    // Push-like check boxes and radio buttons stop here with the push buttons and show their check
    // by the highlighted face. The rest go on to get pictures.
    if ((Style() & BS_PUSHLIKE) != 0 || (!IsCheckBox() && !IsRadioButton())) return;
    // The picture tells the state from here on, so the face must not change with it.
    m_bHighlightChecked = false;
    m_nFlatStyle = eFlatStyle::NoBorders;
    SetImage(IsCheckBox() ? CheckBoxIcon(false) : RadioButtonIcon(false));
    SetCheckedImage(IsCheckBox() ? CheckBoxIcon(true) : RadioButtonIcon(true));
}

}  // namespace ui
