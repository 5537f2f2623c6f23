#include "ui/osd/osd_window.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include "foundation/log/log.h"
#include "platform/desktop/qt/ui_thread.h"
#include "ui/controls/skin_message.h"

namespace ui {
namespace {

constexpr uint64_t kHideTimer = 1;
constexpr uint64_t kShowTimer = 2;
constexpr uint32_t kShowDelayMs = 100;
constexpr int kTextInset = 10;

QFont OSDFont(int points)
{
    QFont font("Verdana", points, QFont::Bold);
    // No letter edge may blend with the transparent background.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

}  // namespace

cOSDWnd::cOSDWnd(platform::cUiThread& ui, int32_t position)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus),
      m_ui(ui)
{
    setWindowTitle("KELT_OSDWND");
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    m_Placement = OSDPlacement(position, screen.width(), screen.height());
    setGeometry(screen.x() + m_Placement.x, screen.y() + m_Placement.y, m_Placement.width,
                m_Placement.height);
    m_NormalFont = OSDFont(36);
    m_BigFont = OSDFont(std::max(1, screen.width() / 20));
    m_ui.SetTimer(this, kShowTimer, kShowDelayMs, [this] { OnShowTimer(); });
}

cOSDWnd::~cOSDWnd()
{
    m_ui.KillTimers(this);
}

void cOSDWnd::Replace(std::string text, COLORREF colour, bool bigFont)
{
    hide();
    m_ui.KillTimer(this, kHideTimer);
    m_ui.SetTimer(this, kShowTimer, kShowDelayMs, [this] { OnShowTimer(); });
    m_Text = std::move(text);
    m_Colour = colour;
    m_bBigFont = bigFont;
}

void cOSDWnd::SetText(const std::string& text, COLORREF colour)
{
    LogTrace("SetText(%s)", text.c_str());
    QPointer<cOSDWnd> self(this);
    m_ui.Post([self, text, colour] {
        if (self) self->Replace(text, colour, false);
    });
}

void cOSDWnd::SetBigText(const std::string& text, COLORREF colour)
{
    LogTrace("SetBigText(%s)", text.c_str());
    QPointer<cOSDWnd> self(this);
    m_ui.Post([self, text, colour] {
        if (self) self->Replace(text, colour, true);
    });
}

void cOSDWnd::SetPictureText(const std::string& picturePath, const std::string& text, uint32_t displayTimeMs,
                             COLORREF colour)
{
    QPointer<cOSDWnd> self(this);
    m_ui.Post([self, picturePath, text, displayTimeMs, colour] {
        if (!self) return;
        self->Replace(text, colour, self->m_bBigFont);
        // A picture message still pending holds the display time to come back to.
        if (!self->m_bPictureTime) self->m_SavedDisplayTimeMs = self->m_DisplayTimeMs;
        self->m_bPictureTime = true;
        self->m_Picture = picturePath;
        self->m_DisplayTimeMs = displayTimeMs;
    });
}

void cOSDWnd::OnShowTimer()
{
    if (m_Text.empty()) return;
    // Only the pixels that are not the transparent black belong to the window (the
    // mask made "in" black leaves the black pixels out of the shape); a message
    // with none (black letters) covers nothing, and the window stays hidden for its
    // display time.
    const QRegion shape(QBitmap::fromImage(Render().createMaskFromColor(qRgb(0, 0, 0), Qt::MaskInColor)));
    if (!shape.isEmpty()) {
        setMask(shape);
        show();
        raise();
        update();
    }
    m_ui.KillTimer(this, kShowTimer);
    m_ui.SetTimer(this, kHideTimer, OSDDisplayTime(m_DisplayTimeMs, m_Text), [this] { OnHideTimer(); });
}

void cOSDWnd::OnHideTimer()
{
    m_Text.clear();
    hide();
    m_ui.KillTimer(this, kHideTimer);
    m_ui.SetTimer(this, kShowTimer, kShowDelayMs, [this] { OnShowTimer(); });
    if (m_bPictureTime) {
        m_DisplayTimeMs = m_SavedDisplayTimeMs;
        m_bPictureTime = false;
        m_Picture.clear();
    }
}

QImage cOSDWnd::Render() const
{
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    if (!m_Picture.empty()) {
        // A picture that cannot be read is left out; the text still shows.
        const QImage picture(QString::fromStdString(m_Picture));
        if (!picture.isNull()) painter.drawImage(image.rect(), picture);
    }
    // Pure black is the display's transparent colour: black letters do not show.
    if (m_Colour == 0) return image;
    painter.setFont(m_bBigFont ? m_BigFont : m_NormalFont);
    painter.setPen(ToQColor(m_Colour));
    const Qt::Alignment horizontal = m_Placement.align == eOSDAlign::Left     ? Qt::AlignLeft
                                     : m_Placement.align == eOSDAlign::Centre ? Qt::AlignHCenter
                                                                              : Qt::AlignRight;
    painter.drawText(image.rect().adjusted(kTextInset, kTextInset, 0, 0), horizontal | Qt::AlignTop,
                     QString::fromStdString(m_Text));
    return image;
}

void cOSDWnd::paintEvent(QPaintEvent*)
{
    if (m_Text.empty()) return;
    QPainter painter(this);
    // Black is transparent where a compositor blends the window; elsewhere the
    // window's shape leaves it out.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    if (!mask().isEmpty()) painter.setClipRegion(mask());
    painter.drawImage(0, 0, Render());
}

}  // namespace ui
