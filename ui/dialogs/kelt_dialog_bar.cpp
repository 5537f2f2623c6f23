/*
 * Gives bars the start, fonts, background and message box that dialogs have, but on a plain
 * widget. There is no automatic start: a bar's owner or subclass calls OnInitDialog after creating
 * the controls, because the translation works on controls that exist. Until then the bar paints
 * with the system's button colour set in the constructor.
 */
#include "ui/dialogs/kelt_dialog_bar.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include "ui/dialogs/kelt_dialog.h"
#include "ui/helpers/apply_fonts.h"
#include "ui/helpers/translate_window.h"

namespace ui {

namespace {

// The system's face colour of buttons, as COLORREF.
COLORREF ButtonFace()
{
    const QColor face = QApplication::palette().color(QPalette::Button);
    // Red goes in the lowest byte: red 0x11, green 0x22 and blue 0x33 give 0x332211.
    return static_cast<COLORREF>(face.red()) | static_cast<COLORREF>(face.green()) << 8 |
           static_cast<COLORREF>(face.blue()) << 16;
}

}  // namespace

CKeltDialogBar::CKeltDialogBar(QWidget* parent, platform::IDesktop* desktop)
    : QWidget(parent), m_pDesktop(desktop)
{
    m_nBackgroundMode = kBackgroundSolid;
    m_crGradientFrom = 0xFFFFFF;
    m_crGradientTo = kBarGradientTo;
    m_crBackground = ButtonFace();
}

CKeltDialogBar::~CKeltDialogBar() = default;

bool CKeltDialogBar::OnInitDialog()
{
    TranslateWindow(this);
    // Replaces the constructor's colour and any mode set earlier, so choose a gradient after this
    // call.
    m_crBackground = SkinPalette[1];
    m_nBackgroundMode = kBackgroundSolid;
    update();
    return true;
}

void CKeltDialogBar::ApplyFonts(QWidget* window)
{
    ui::ApplyFonts(window != nullptr ? window : this, DialogBarFontRule);
}

void CKeltDialogBar::DrawBackground(QPainter& painter, const QRect* area)
{
    PaintBackground(painter, rect(), area);
}

void CKeltDialogBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.save();
    DrawBackground(painter, nullptr);
    painter.restore();
}

int CKeltDialogBar::MessageBox(const std::string& text, const std::string& caption, uint32_t flags)
{
    return ShowDialogMessageBox(m_pDesktop, this, text, caption, flags);
}

}  // namespace ui
