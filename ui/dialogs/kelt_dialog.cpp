/*
 * Carries a dialog from its first showing to its end. setVisible calls Init, which runs
 * OnInitDialog once to set the icon, flags, stored placement, translated texts and background;
 * done saves the placement and then closes. The registry key and the top-most and bring-to-front
 * members are read during that start, so they must be set before it. The free functions choose
 * where a message box runs and take a dialog from another thread to the desktop and its result
 * back.
 */
#include "ui/dialogs/kelt_dialog.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include "foundation/log/log.h"
#include "foundation/registry_key.h"
#include "platform/desktop/desktop.h"
#include "ui/controls/skin_message.h"
#include "ui/dialog_placement.h"
#include "ui/dialogs/kelt_message_box.h"
#include "ui/dialogs/program_icons.h"
#include "ui/helpers/apply_fonts.h"
#include "ui/helpers/translate_window.h"

namespace ui {

namespace {

constexpr uint32_t kProgramIcon = 100;

}  // namespace

CKeltDialog::CKeltDialog(int templateId, QWidget* parent, platform::IDesktop* desktop)
    : QDialog(parent), m_nTemplateID(templateId), m_pDesktop(desktop)
{
}

CKeltDialog::~CKeltDialog() = default;

void CKeltDialog::Init()
{
    if (m_bInitialised) return;
    // Set before the call, so a nested Init during OnInitDialog returns at once.
    m_bInitialised = true;
    OnInitDialog();
}

bool CKeltDialog::OnInitDialog()
{
    setWindowIcon(ProgramIcon(kProgramIcon));
    if (m_bTopMost) setWindowFlag(Qt::WindowStaysOnTopHint);
    if (m_bTopMost || m_bBringToFront) {
        raise();
        activateWindow();
    }
    // Controls and size limits set in a constructor still hold: Qt keeps the restored size within
    // a dialog's fixed size.
    RestorePlacement(-1);
    TranslateWindow(this);
    // Overwrites colour and mode, so a subclass that wants another background sets it after
    // calling this method.
    m_crBackground = SkinPalette[1];
    m_nBackgroundMode = kBackgroundSolid;
    return true;
}

void CKeltDialog::setVisible(bool visible)
{
    // Before the window appears: its flags (top-most) are set while it is hidden.
    if (visible) Init();
    QDialog::setVisible(visible);
}

void CKeltDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_bTopMost) QApplication::alert(this);
}

bool CKeltDialog::RestorePlacement(int)
{
    // Having no key is not a failure; there is simply nothing to restore.
    if (m_strRegistryKey.empty()) return true;
    cRegistryKey key;
    if (const uint32_t code = key.Open(platform::HKEY_LOCAL_MACHINE, m_strRegistryKey, platform::KEY_READ);
        code != 0) {
        LogWarn("key.Open-> %ld", static_cast<long>(code));
        return false;
    }
    int32_t position[2];
    int32_t size[2];
    // Both values must hold two numbers. If either does not, the window keeps the geometry it has,
    // not half of a stored one.
    if (key.ReadLongList("Position", position, false) != 2 || key.ReadLongList("Size", size, false) != 2)
        return false;
    const QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
    // For example, position -30, 40 and size 10, 300 on a 1920 by 1080 screen become 0, 40 and 50,
    // 300.
    const sRect placed =
        ClampDialogPlacement({position[0], position[1], size[0], size[1]}, screen.width(), screen.height());
    setGeometry(placed.x, placed.y, placed.width, placed.height);
    return true;
}

void CKeltDialog::SavePlacement()
{
    if (m_strRegistryKey.empty()) return;
    // While minimized, the normal geometry is saved, so the next start gets the window's usual
    // place.
    const QRect window = isMinimized() ? normalGeometry() : geometry();
    cRegistryKey key;
    if (const uint32_t code = key.Create(platform::HKEY_LOCAL_MACHINE, m_strRegistryKey, platform::KEY_WRITE);
        code != 0) {
        LogError("key.Create(%s) -> %ld", m_strRegistryKey, static_cast<long>(code));
        return;
    }
    const int32_t position[2] = {window.x(), window.y()};
    const int32_t size[2] = {window.width(), window.height()};
    key.WriteLongList("Position", position, false);
    key.WriteLongList("Size", size, false);
}

// OK buttons and reject both end here. A placement that cannot be saved is logged and does not
// stop the closing.
void CKeltDialog::done(int result)
{
    SavePlacement();
    QDialog::done(result);
}

void CKeltDialog::reject()
{
    done(kIdCancel);
}

void CKeltDialog::ApplyFonts(QWidget* window)
{
    ui::ApplyFonts(window != nullptr ? window : this, DialogFontRule);
}

void CKeltDialog::DrawBackground(QPainter& painter, const QRect* area)
{
    PaintBackground(painter, rect(), area);
}

void CKeltDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawBackground(painter, nullptr);
}

int CKeltDialog::MessageBox(const std::string& text, const std::string& caption, uint32_t flags)
{
    return ShowDialogMessageBox(m_pDesktop, this, text, caption, flags);
}

int ShowDialogMessageBox(platform::IDesktop* desktop, QWidget* parent, const std::string& text,
                         const std::string& caption, uint32_t flags)
{
    if (desktop != nullptr) return KeltMessageBox(*desktop, parent, text, caption, flags);
    // On the heap: the window it belongs to may be destroyed while the box waits
    // (a widget closed meanwhile), and its children with it.
    QPointer<CKeltMessageBox> box = new CKeltMessageBox(caption, text, flags, parent);
    const int answer = box->exec();
    // If the parent's destruction took the box along, the pointer is null by now and the delete
    // does nothing.
    delete box.data();
    return answer;
}

int OpenKeltDialog(platform::IDesktop& desktop, const std::function<CKeltDialog*()>& make,
                   const std::function<void(CKeltDialog&, int)>& ended)
{
    return desktop.RunModal(
        [&make, ended](const platform::IDesktop::Answer& answer) -> platform::IDesktop::Work {
            CKeltDialog* dialog = make();
            // The handler runs after the opening function has returned, so it holds its own copy
            // of ended. That callback comes before answer, so what it stores is ready when the
            // result is handed over. deleteLater is used because the dialog is still sending its
            // signal.
            QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer, ended](int result) {
                if (ended) ended(*dialog, result);
                answer(result);
                dialog->deleteLater();
            });
            dialog->open();
            // Deletes a dialog that is still there; the guarded pointer is null once the dialog
            // has gone.
            return [closing = QPointer<CKeltDialog>(dialog)] { delete closing.data(); };
        },
        kIdCancel);
}

}  // namespace ui
