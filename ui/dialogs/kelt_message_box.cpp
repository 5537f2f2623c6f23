/*
 * Builds a message box sized to its text and runs it on the desktop's thread, either waited for or
 * as a notice. The constructor creates the child controls, then Build wraps the text, computes the
 * layout from the wrapped lines and the flags, and places the controls. Both entry functions go
 * through OpenBox, which ties the dialog's finished signal to the answer callback. The box deletes
 * itself after it has answered, so no caller owns it.
 */
#include "ui/dialogs/kelt_message_box.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include "foundation/translation/trans_engine.h"
#include "platform/desktop/desktop.h"
#include "ui/controls/skin_button.h"
#include "ui/controls/skin_message.h"
#include "ui/controls/skin_static.h"
#include "ui/dialogs/kelt_dialog.h"
#include "ui/dialogs/program_icons.h"
#include "ui/helpers/apply_skin.h"

namespace ui {

namespace {

constexpr int kIconSize = 48;

QString Translated(uint32_t id)
{
    return QString::fromStdString(GlobalTransEngine().GetString(id));
}

}  // namespace

CKeltMessageBox::CKeltMessageBox(const std::string& caption, const std::string& text, uint32_t flags,
                                 QWidget* parent)
    : QDialog(parent),
      m_strCaption(QString::fromStdString(caption)),
      m_strText(QString::fromStdString(text)),
      m_nFlags(flags),
      m_pText(new CSkinStatic(this)),
      m_pIcon(new QLabel(this))
{
    // All three buttons exist whatever the flags ask for, so Build can go through the slots by
    // index without testing for null.
    for (CSkinButton*& button : m_buttons) button = new CSkinButton(this);
    Build();
}

void CKeltMessageBox::Build()
{
    if ((m_nFlags & kMessageBoxTopMost) != 0) {
        m_bTopMost = true;
        setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    setWindowTitle(m_strCaption);
    QPalette background = palette();
    background.setColor(QPalette::Window, SkinColour(1));
    setPalette(background);
    setAutoFillBackground(true);
    ApplySkin(this);

    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // The widths are measured with the text control's own font, so that the line breaks fit what
    // the control draws.
    const QFontMetrics metrics(m_pText->font());
    const sWrappedText wrapped =
        WrapMessageText(m_strText.toStdU16String(), screen.width(), screen.height(), metrics.height(),
                        [&](const std::u16string& line) {
                            return metrics.horizontalAdvance(QString::fromStdU16String(line));
                        });
    m_layout = LayOutMessageBox(wrapped, m_nFlags);

    const auto place = [](QWidget* control, const sRect& where) {
        control->setGeometry(where.x, where.y, where.width, where.height);
    };
    m_pIcon->setVisible(m_layout.bIcon);
    if (m_layout.bIcon) {
        place(m_pIcon, m_layout.icon);
        m_pIcon->setAlignment(Qt::AlignCenter);
        m_pIcon->setPixmap(ProgramIcon(MessageBoxIcon(m_nFlags)).pixmap(kIconSize, kIconSize));
    }
    // The control gets the wrapped lines, not the raw text, so it breaks exactly where the layout
    // was measured.
    QStringList lines;
    for (const std::u16string& line : wrapped.lines) lines << QString::fromStdU16String(line);
    place(m_pText, m_layout.text);
    m_pText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pText->SetText(lines.join('\n'));

    const sMessageBoxButtonSet& set = MessageBoxButtons(m_nFlags);
    const sMessageBoxButton* kinds[] = {&set.left, &set.middle, &set.right};
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        CSkinButton* button = m_buttons[i];
        button->hide();
        const sMessageBoxButton& kind = *kinds[i];
        // A result of -1 marks a slot that the button set does not use; its button stays hidden.
        if (kind.result == -1) continue;
        button->setText(Translated(kind.textId));
        button->SetImage(ProgramIcon(kind.iconId));
        place(button, m_layout.buttons[i]);
        const int result = kind.result;
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        button->show();
    }
    setFixedSize(m_layout.clientWidth, m_layout.clientHeight);
}

void CKeltMessageBox::reject()
{
    // QDialog::reject would finish with 0; this way Escape and the close box report the platform's
    // cancel number instead.
    done(kIdCancel);
}

namespace {

// Opens a box that reports its answer and goes when it is closed.
CKeltMessageBox* OpenBox(QWidget* parent, const std::string& text, const std::string& caption, uint32_t flags,
                         const platform::IDesktop::Answer& answer)
{
    auto* box = new CKeltMessageBox(caption, text, flags, parent);
    QObject::connect(box, &QDialog::finished, box, [box, answer](int result) {
        // The answer goes out first. The deletion is deferred because the box is still emitting
        // its own signal here.
        answer(result);
        box->deleteLater();
    });
    // open() returns at once; the result arrives later through the finished signal.
    box->open();
    if (box->IsTopMost()) QApplication::alert(box);
    return box;
}

}  // namespace

int KeltMessageBox(platform::IDesktop& desktop, QWidget* parent, const std::string& text,
                   const std::string& caption, uint32_t flags)
{
    return desktop.RunModal(
        [=](const platform::IDesktop::Answer& answer) -> platform::IDesktop::Work {
            CKeltMessageBox* box = OpenBox(parent, text, caption, flags, answer);
            // The QPointer turns null when the box has deleted itself, so calling this after an
            // answer deletes nothing.
            return [closing = QPointer<CKeltMessageBox>(box)] { delete closing.data(); };
        },
        kIdCancel);
}

void KeltMessageBoxNotice(platform::IDesktop& desktop, QWidget* parent, const std::string& text,
                          const std::string& caption, uint32_t flags)
{
    // The strings are captured by value because the posted work can run after the caller has
    // returned. The parent is held only as a pointer and must still exist when the box opens.
    desktop.Post([=] { OpenBox(parent, text, caption, flags, [](int) {}); });
}

}  // namespace ui
