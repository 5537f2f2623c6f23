/*
 * Shows the progress of an arm reset, either painted on a picture of the arm or as a column of
 * check boxes. The constructor settles which of the two it is: the picture is used only when arm
 * and mask both load and fit each other. MarkAxis records a mark and asks for a repaint, and
 * paintEvent then composes the picture anew from the unpainted pixels and the marks. Closing by
 * the operator goes through reject, which calls the callback.
 */
#include "ui/dialogs/reset_dialog.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "foundation/images/tga_image.h"
#include "foundation/log/log.h"
#include "platform/format.h"
#include "ui/helpers/control_id.h"

namespace ui {

namespace {

constexpr int kNoPictureWidth = 300;
constexpr int kNoPictureHeight = 400;

// Loads a picture and exchanges the first and third byte of each pixel, so that
// they read blue, green, red as the picture file holds them.
bool LoadPicture(const std::string& path, const char* name, sResetPicture& picture,
                 std::vector<uint8_t>& pixels)
{
    cTGAImage image;
    if (const uint32_t code = image.LoadFile(path); code != cTGAImage::TGA_OK) {
        LogError("%s.LoadFile -> %ld", name, static_cast<long>(code));
        return false;
    }
    pixels.assign(image.GetPixels().begin(), image.GetPixels().end());
    // Bytes per pixel: 3 for 24 bits, 4 for 32. A pixel of bytes 1, 2, 3 becomes 3, 2, 1; a fourth
    // byte stays in place, and pixels under three bytes are left alone.
    const std::size_t step = image.GetBitsPerPixel() / 8;
    if (step >= 3)
        for (std::size_t at = 0; at + step <= pixels.size(); at += step)
            std::swap(pixels[at], pixels[at + 2]);
    picture = {image.GetWidth(), image.GetHeight(), image.GetBitsPerPixel(), pixels};
    return true;
}

}  // namespace

// Letters beyond kResetDialogAxes are dropped, so that an axis below m_nAxes is a valid index into
// the marks.
CResetDlg::CResetDlg(int32_t armType, const std::vector<char>& axisLetters, const std::string& pictureFolder,
                     std::function<void()> closed, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      m_nAxes(std::min(axisLetters.size(), kResetDialogAxes)),
      m_closed(std::move(closed))
{
    setWindowTitle("Arm reset");
    // Arm type 0 has no picture and goes straight to the check boxes.
    if (armType != 0) m_bPicture = LoadPictures(armType, pictureFolder);
    // Every box is created even when a picture is shown, so MarkAxis can tick one without testing
    // for null. The array has one box more than there can be axes, and that last one stays hidden.
    for (std::size_t box = 0; box < m_checkBoxes.size(); ++box) {
        auto* check = new QCheckBox("Check1", this);
        SetControlId(check, kFirstCheckBox + static_cast<int>(box));
        check->setGeometry(20, 20 + 30 * static_cast<int>(box), 200, 24);
        // Disabled boxes ignore the operator, while setChecked still works from code.
        check->setEnabled(false);
        const bool shown = !m_bPicture && box < m_nAxes;
        if (shown) check->setText(QString::fromStdString(platform::Format("%c Axis", axisLetters[box])));
        check->setVisible(shown);
        m_checkBoxes[box] = check;
    }
    const int width = m_bPicture ? static_cast<int>(m_arm.width) : kNoPictureWidth;
    const int height = m_bPicture ? static_cast<int>(m_arm.height) : kNoPictureHeight;
    setFixedSize(width, height);
    move(QGuiApplication::primaryScreen()->geometry().center() - rect().center());
    m_StatusFont = QFont("Arial");
    m_StatusFont.setPixelSize(30);
    m_StatusFont.setWeight(QFont::ExtraBold);
}

bool CResetDlg::LoadPictures(int32_t armType, const std::string& folder)
{
    const std::string base = platform::Format("%s/ArmType%lu", folder, static_cast<unsigned long>(armType));
    if (!LoadPicture(base + ".tga", "m_TGA", m_arm, m_armPixels)) return false;
    if (!LoadPicture(base + "_mask.tga", "m_TGA_Mask", m_mask, m_maskPixels)) return false;
    // An empty text means that the mask fits.
    if (const std::string mismatch = ResetMaskMismatch(m_arm, m_mask); !mismatch.empty()) {
        LogError("CResetDlg - %s: the axes are shown as check boxes", mismatch);
        return false;
    }
    return true;
}

void CResetDlg::MarkAxis(std::size_t axis)
{
    if (axis >= m_nAxes) return;
    // Marks are only ever set, so an axis stays marked for the life of the dialog.
    m_marks[axis] = 1;
    m_checkBoxes[axis]->setChecked(true);
    update();
}

void CResetDlg::SetStatus(const QString& text)
{
    // Repeated sending of the same status costs no repaint.
    if (text == m_strStatus) return;
    m_strStatus = text;
    update();
}

void CResetDlg::reject()
{
    // Calling an empty std::function would throw, so the callback is optional.
    if (m_closed) m_closed();
    QDialog::reject();
}

QImage CResetDlg::ShownPicture() const
{
    if (!m_bPicture) return {};
    // Composing works on a copy, so each call starts from the unpainted arm.
    std::vector<uint8_t> shown = m_armPixels;
    ComposeResetPicture(m_arm, m_mask, std::span(m_marks).first(m_nAxes), shown);
    const int width = static_cast<int>(m_arm.width);
    const int height = static_cast<int>(m_arm.height);
    const std::size_t step = m_arm.bitsPerPixel / 8;
    QImage image(width, height, QImage::Format_RGB32);
    // Rows from the bottom; each pixel blue, green, red.
    for (int row = 0; row < height; ++row) {
        const uint8_t* from = shown.data() + static_cast<std::size_t>(row) * width * step;
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(height - 1 - row));
        for (int x = 0; x < width; ++x, from += step) to[x] = qRgb(from[2], from[1], from[0]);
    }
    return image;
}

void CResetDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_bPicture) painter.drawImage(0, 0, ShownPicture());
    if (m_strStatus.isEmpty()) return;
    painter.setFont(m_StatusFont);
    painter.setPen(m_bPicture ? Qt::white : palette().color(QPalette::WindowText));
    // drawText takes the baseline, so adding the ascent puts the top of the text 50 pixels above
    // the lower edge.
    painter.drawText(10, height() - 50 + QFontMetrics(m_StatusFont).ascent(), m_strStatus);
}

}  // namespace ui
