/*
 * Builds two small top-most dialogs whose controls are laid out in dialog units and scaled by the
 * dialog's font. The reset dialog shows one box per axis of a mask and reports a cancel through an
 * atomic flag that it shares with its creator. The setup dialog keeps its state in m_Setup: a
 * click changes that state first, and Show then sets the check boxes from it. Neither dialog hands
 * out its controls' state as the result.
 */
#include "ui/dialogs/tavero_dialogs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "ui/helpers/control_id.h"
#include "ui/helpers/dialog_units.h"

namespace ui {

namespace {

constexpr int kTaveroResetTemplate = 102;
constexpr int kTaveroSetupTemplate = 103;
constexpr int kTaveroIgnoreSmartProbes = 1000;
constexpr int kTaveroForceProbe = 1001;
constexpr int kTaveroSetupValue = 1015;
constexpr int kTaveroAlwaysLoad = 1068;
constexpr int kTaveroLightsOn = 1074;
constexpr int kTaveroOverlimitSound = 1075;

// Places a control of a template in dialog units of the dialog's font.
template <class Control>
Control* AddTaveroControl(QWidget* dialog, int id, const QRect& units, const char* text = nullptr)
{
    // The dialog becomes the parent and thus deletes the control.
    auto* control = new Control(dialog);
    if (text != nullptr) control->setText(text);
    SetControlId(control, id);
    // The scale is taken from the font at this moment; a font set on the dialog later would not
    // move the control.
    control->setGeometry(DialogUnitsToPixels(units, DialogBaseUnits(dialog->font())));
    return control;
}

void SizeTaveroDialog(QWidget* dialog, const QSize& units)
{
    dialog->setFixedSize(
        DialogUnitsToPixels(QRect(QPoint(0, 0), units), DialogBaseUnits(dialog->font())).size());
}

}  // namespace

// The flag is shared so that it outlives whichever side ends first. It must not be null, since
// reject writes to it without a test.
CTaveroResetDlg::CTaveroResetDlg(uint32_t resetMask, std::shared_ptr<std::atomic<bool>> cancelled)
    : CKeltDialog(kTaveroResetTemplate, nullptr), m_pCancelled(std::move(cancelled))
{
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle("Reset");
    SizeTaveroDialog(this, {186, 90});
    for (int axis = 0; axis < kTaveroAxisBoxes; ++axis) {
        // Axis 0 gives "A", axis 2 gives "C"; the second element ends the string.
        const char letter[] = {static_cast<char>('A' + axis), '\0'};
        QCheckBox* box = AddTaveroControl<QCheckBox>(this, kTaveroFirstAxisBox + axis,
                                                     {10 + 21 * axis, 30, 20, 10}, letter);
        // The poller ticks the boxes; the operator only cancels.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without focus, the space bar cannot tick a box either.
        box->setFocusPolicy(Qt::NoFocus);
        // Bit n stands for axis n: a mask of 0x5 shows A and C. Hidden boxes keep their place in
        // the row, so the letters do not close up.
        box->setVisible((resetMask & (1u << axis)) != 0);
        m_axes[static_cast<std::size_t>(axis)] = box;
    }
    auto* cancel = AddTaveroControl<QPushButton>(this, kIdCancel, {68, 66, 50, 14}, "Cancel");
    // Goes through the override below, so the button sets the flag just as Escape does.
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

void CTaveroResetDlg::CheckAxis(int axis)
{
    // An axis outside the row is ignored. A hidden box may be ticked without effect on the
    // display.
    if (axis >= 0 && axis < kTaveroAxisBoxes) m_axes[static_cast<std::size_t>(axis)]->setChecked(true);
}

// Sets the flag before closing, so it already reads true when the dialog's end is noticed.
void CTaveroResetDlg::reject()
{
    *m_pCancelled = true;
    CKeltDialog::reject();
}

CTaveroSetupDlg::CTaveroSetupDlg(const sTaveroSetupValues& values)
    : CKeltDialog(kTaveroSetupTemplate, nullptr), m_Setup(values)
{
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle("Tavero Arm Setup");
    SizeTaveroDialog(this, {216, 124});
    // The first three values have hidden controls: they are kept as given.
    AddTaveroControl<QCheckBox>(this, kTaveroIgnoreSmartProbes, {10, 10, 120, 10}, "Ignore Smart Probes")
        ->hide();
    AddTaveroControl<QCheckBox>(this, kTaveroForceProbe, {10, 24, 120, 10}, "Force Probe")->hide();
    AddTaveroControl<QLineEdit>(this, kTaveroSetupValue, {10, 38, 40, 12})->hide();
    m_pAlwaysLoad = AddTaveroControl<QCheckBox>(this, kTaveroAlwaysLoad, {10, 56, 196, 10},
                                                "Always load armspecs when launching Kelt");
    m_pLightsOn = AddTaveroControl<QCheckBox>(this, kTaveroLightsOn, {10, 70, 196, 10}, "Lights On");
    m_pOverlimitSound = AddTaveroControl<QCheckBox>(this, kTaveroOverlimitSound, {10, 84, 196, 10},
                                                    "Enable Arm Overlimit Sound");
    auto* ok = AddTaveroControl<QPushButton>(this, kIdOk, {50, 103, 50, 14}, "OK");
    auto* cancel = AddTaveroControl<QPushButton>(this, kIdCancel, {116, 103, 50, 14}, "Cancel");
    // Makes Enter press OK.
    ok->setDefault(true);
    // clicked is sent for the operator's clicks but not for setChecked, so Show can set the boxes
    // from these handlers without calling them again.
    connect(m_pAlwaysLoad, &QCheckBox::clicked, this, [this] {
        m_Setup.ClickAlwaysLoad();
        Show();
    });
    connect(m_pLightsOn, &QCheckBox::clicked, this, [this] {
        m_Setup.ClickLightsOn();
        Show();
    });
    connect(m_pOverlimitSound, &QCheckBox::clicked, this, [this] {
        m_Setup.ClickOverlimitSound();
        Show();
    });
    connect(ok, &QPushButton::clicked, this, [this] { done(kIdOk); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    // Brings the boxes to the given values before the first click.
    Show();
}

// Sets all three boxes from m_Setup, which overrides the tick that a clicked box has just given
// itself.
void CTaveroSetupDlg::Show()
{
    m_pAlwaysLoad->setChecked(m_Setup.AlwaysLoadChecked());
    m_pLightsOn->setChecked(m_Setup.LightsOnChecked());
    m_pOverlimitSound->setChecked(m_Setup.OverlimitSoundChecked());
}

}  // namespace ui
