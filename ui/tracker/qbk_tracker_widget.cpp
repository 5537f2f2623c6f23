/*
 * Runs the QBK tracker's control window, with a main page and a settings page on one bar. The
 * widget creates a thread object, which builds the frame, and the frame builds the bar on the
 * owner's data source. Clicks, edits, F2, posted updates and a refresh timer all go to the logic,
 * and Show then writes the logic's state into the controls. Initialising the bar also registers
 * its source with the shared widget mover, and closing the widget takes it out again before the
 * base class ends the window. The window's close command minimises it instead of ending it.
 */
#include "ui/tracker/qbk_tracker_widget.h"

#include <QFont>
#include <QKeyEvent>
#include <QPointer>
#include <QSignalBlocker>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/translation/trans_engine.h"
#include "platform/desktop/qt/ui_thread.h"
#include "trackers/qbk/qbk_widget_mover.h"
#include "ui/controls/skin_button.h"
#include "ui/controls/skin_combo_box.h"
#include "ui/controls/skin_edit.h"
#include "ui/controls/skin_static.h"
#include "ui/dialogs/program_icons.h"
#include "ui/helpers/apply_fonts.h"
#include "ui/helpers/apply_skin.h"
#include "ui/helpers/control_id.h"
#include "ui/helpers/dialog_units.h"
#include "ui/helpers/program_fonts.h"
#include "ui/helpers/wait_cursor.h"

namespace ui {
namespace {

constexpr int kQBKFrameCx = 740;
constexpr int kQBKFrameCy = 220;
constexpr int kQBKIconSize = 32;
constexpr int kQBKPageOrigin = 10;
constexpr int32_t kQBKMaximisedState = 2;
// Windows uses the low four bits of a system command internally, so they are cleared before
// comparing: 0xF063 becomes 0xF060, which is SC_CLOSE.
constexpr uint32_t kQBKCommandMask = ~0xFu;
// The program font the status takes once the mover has answered: the tenth.
constexpr std::size_t kQBKStatusFontIndex = 9;

// The places of the controls in dialog units (x, y, width, height); each page
// moves to the bar's origin.
struct sQBKPlace {
    int32_t nId;
    QRect units;
};
// The profile parameter with its unit and the accuracy list lie on the same spot: both spans run
// from 160 to 250 (214 + 36 and 160 + 90). Their labels coincide too, so the logic's visibility
// flags have to decide which of them is seen.
constexpr sQBKPlace kQBKPlaces[] = {
    {QBKW_Information, {0, 0, 330, 40}},
    {QBKW_Settings, {340, 0, 26, 26}},
    {QBKW_TargetLabel, {0, 48, 100, 10}},
    {QBKW_Targets, {0, 60, 200, 14}},
    {QBKW_StableProbing, {210, 48, 26, 26}},
    {QBKW_Measure, {240, 48, 26, 26}},
    {QBKW_Start, {270, 48, 26, 26}},
    {QBKW_Stop, {300, 48, 26, 26}},
    {QBKW_ShowOvc, {340, 48, 26, 26}},
    {QBKW_ProfileLabel, {0, 100, 100, 10}},
    {QBKW_Profiles, {0, 112, 150, 14}},
    {QBKW_ProfileParameterLabel, {160, 100, 90, 10}},
    {QBKW_ProfileParameter, {160, 112, 50, 14}},
    {QBKW_UnitLabel, {214, 114, 36, 10}},
    {QBKW_AccuracyLabel, {160, 100, 90, 10}},
    {QBKW_Accuracy, {160, 112, 90, 14}},
    {QBKW_Main, {340, 100, 26, 26}},
    {QBKW_Initialize, {160, 134, 26, 26}},
    {QBKW_Relatch, {190, 134, 26, 26}},
    {QBKW_FindReflector, {220, 134, 26, 26}},
};

// The buttons: their icon and their translated tooltip.
struct sQBKButton {
    int32_t nId;
    uint32_t dwIcon;
    uint32_t dwTooltip;
    bool bCheckBox;
};
// The two check boxes are push-like buttons that stay down, and their handlers pass the checked
// state on. Measure and Start share an icon and differ in their tooltip. Each row needs a place in
// kQBKPlaces and a case in AddButton's click handler.
constexpr sQBKButton kQBKButtons[] = {
    {QBKW_Settings, 20120, 10263, false}, {QBKW_StableProbing, 20226, 10253, true},
    {QBKW_Measure, 20227, 10249, false},  {QBKW_Start, 20227, 10250, false},
    {QBKW_Stop, 20228, 10251, false},     {QBKW_ShowOvc, 20214, 10248, false},
    {QBKW_Main, 20110, 10262, false},     {QBKW_Initialize, 20229, 10071, false},
    {QBKW_Relatch, 20225, 10252, true},   {QBKW_FindReflector, 20213, 10247, false},
};
// The order matters: the position in this table is the index that OnAccuracySelected receives and
// that Show selects.
constexpr uint32_t kQBKAccuracyTexts[] = {30120, 30121, 30122};

QString QBKTranslated(uint32_t id)
{
    return QString::fromStdString(GlobalTransEngine().GetString(id));
}

// Chooses a font by window class. A null font name tells ApplyFonts to leave the control with the
// font it already has.
sFontChoice QBKBarFontRule(const std::string& windowClass)
{
    if (windowClass == "Static" || windowClass == "Button" || windowClass == "ComboBox")
        return {"Tiny", false};
    if (windowClass == "Edit") return {"TinyBold", false};
    return {nullptr, false};
}

// Refills a list only when its entries changed, so that an open list keeps its place.
void ShowQBKList(CSkinComboBox* list, const std::vector<std::string>& items, int32_t selected)
{
    const QSignalBlocker quiet(list);
    // The counts are compared first, so the loop stays inside items. The entries carry no data, so
    // equal texts in equal order count as unchanged.
    bool same = list->count() == static_cast<int>(items.size());
    for (int i = 0; same && i < list->count(); ++i)
        same = list->itemText(i).toStdString() == items[static_cast<std::size_t>(i)];
    if (!same) {
        list->clear();
        for (const std::string& item : items) list->addItem(QString::fromStdString(item));
    }
    // Set on each call, because the selection can change while the entries stay the same, and
    // because a refill disturbs it.
    list->setCurrentIndex(selected);
}

class cVentrelTrackerQBKWidgetThread : public cWidgetThread {
public:
    explicit cVentrelTrackerQBKWidgetThread(cVentrelTrackerQBKWidget& owner) : m_Owner(owner) {}
    bool InitInstance() override
    {
        // The frame is recorded before OnCreate runs, so m_pFrame still holds it when the start
        // fails.
        auto* frame = new cVentrelTrackerQBKWidgetFrame(*m_pUi, m_Owner);
        m_pFrame = frame;
        if (frame->OnCreate() != 0) {
            LogError("%s(%d) - %s", "cVentrelTrackerQBKWidgetThread::InitInstance", __LINE__,
                     "m_pFrame->CreateEx -> FALSE");
            return false;
        }
        return true;
    }

private:
    cVentrelTrackerQBKWidget& m_Owner;
};

}  // namespace

// Creates and places the controls and connects them. Icons, tooltips, accuracy texts and page
// groups follow in OnInitDialog, which relies on all controls being here already.
cVentrelTrackerQBKWidgetDialog::cVentrelTrackerQBKWidgetDialog(cWidgetFrame& frame, IQBKWidgetSource& source,
                                                               IMessageBox* messageBox)
    : cWidgetDialog(frame),
      m_Source(source),
      m_BaseUnits(DialogBaseUnits(QFont("Arial", 8))),
      m_ErrorBox(messageBox),
      m_Logic(messageBox)
{
    m_pInformation = new CSkinEdit(this);
    m_pInformation->setReadOnly(true);
    Place(m_pInformation, QBKW_Information);
    AddLabel(QBKW_TargetLabel, "Selected Target");
    m_pTargets = new CSkinComboBox(this);
    Place(m_pTargets, QBKW_Targets);
    AddLabel(QBKW_ProfileLabel, "Measurement profile");
    m_pProfiles = new CSkinComboBox(this);
    Place(m_pProfiles, QBKW_Profiles);
    m_pParameterLabel = AddLabel(QBKW_ProfileParameterLabel, "Profile parameter");
    m_pParameter = new CSkinEdit(this);
    Place(m_pParameter, QBKW_ProfileParameter);
    m_pUnitLabel = AddLabel(QBKW_UnitLabel, "unit");
    AddLabel(QBKW_AccuracyLabel, "Accuracy");
    m_pAccuracy = new CSkinComboBox(this);
    Place(m_pAccuracy, QBKW_Accuracy);
    // Relatch and stable probing are kept as members because Show writes their checked state back
    // on each call.
    for (const sQBKButton& button : kQBKButtons) {
        CSkinButton* made =
            AddButton(button.nId, button.bCheckBox ? BS_AUTOCHECKBOX | BS_PUSHLIKE : BS_PUSHBUTTON);
        if (button.nId == QBKW_Relatch) m_pRelatch = made;
        if (button.nId == QBKW_StableProbing) m_pStableProbing = made;
    }

    // Only the operator's choices reach the logic: activated and textEdited are
    // not sent when Show sets a selection or a text.
    connect(m_pTargets, &QComboBox::activated, this, [this](int index) {
        m_Logic.OnTargetSelected(index);
        Show();
    });
    connect(m_pProfiles, &QComboBox::activated, this, [this](int index) {
        m_Logic.OnProfileSelected(index);
        Show();
    });
    connect(m_pAccuracy, &QComboBox::activated, this, [this](int index) {
        m_Logic.OnAccuracySelected(index);
        Show();
    });
    // Each keystroke goes to the logic, and Show writes the text back only if the logic holds a
    // different one, so ordinary typing is not disturbed.
    connect(m_pParameter, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_Logic.OnParameterEdited(text.toStdString());
        Show();
    });
}

void cVentrelTrackerQBKWidgetDialog::Place(QWidget* control, int32_t id)
{
    SetControlId(control, id);
    // This map is what Control searches, so a control that is not placed through here cannot be
    // found by its id.
    m_Controls[id] = control;
    for (const sQBKPlace& place : kQBKPlaces)
        if (place.nId == id) control->setGeometry(DialogUnitsToPixels(place.units, m_BaseUnits));
}

CSkinStatic* cVentrelTrackerQBKWidgetDialog::AddLabel(int32_t id, const char* text)
{
    auto* label = new CSkinStatic(this);
    label->setText(text);
    Place(label, id);
    return label;
}

CSkinButton* cVentrelTrackerQBKWidgetDialog::AddButton(int32_t id, uint32_t style)
{
    auto* button = new CSkinButton(this, style);
    Place(button, id);
    // The id and the button are captured by value, so each button has its own handler. Every case
    // ends in the same Show, so the logic's result appears whichever button was clicked.
    connect(button, &QPushButton::clicked, this, [this, id, button] {
        switch (id) {
            case QBKW_Settings:
                m_Logic.OnSettings();
                break;
            case QBKW_Main:
                m_Logic.OnMain();
                break;
            case QBKW_Measure: {
                // The measuring state is shown before the measurement starts. repaint draws the
                // field at once; an update would only be painted after OnMeasure had returned to
                // the event loop.
                m_Logic.ShowMeasuring();
                Show();
                m_pInformation->repaint();
                // The braces around this case limit the wait cursor's life: it ends after
                // OnMeasure and before the final Show.
                const cWaitCursor busy(&Frame().Ui());
                m_Logic.OnMeasure();
                break;
            }
            case QBKW_Start:
                m_Logic.OnStart();
                break;
            case QBKW_Stop:
                m_Logic.OnStop();
                break;
            case QBKW_StableProbing:
                // Qt changes a checkable button's state before it sends clicked, so isChecked is
                // already the new value. The Show below sets the button back if the logic did not
                // accept it.
                m_Logic.OnStableProbing(button->isChecked());
                break;
            case QBKW_ShowOvc:
                m_Logic.OnShowOvc();
                break;
            case QBKW_Initialize:
                m_Logic.OnInitialize();
                break;
            case QBKW_Relatch:
                m_Logic.OnRelatch(button->isChecked());
                break;
            case QBKW_FindReflector:
                m_Logic.OnFindReflector();
                break;
            default:
                break;
        }
        Show();
    });
    return button;
}

bool cVentrelTrackerQBKWidgetDialog::OnInitDialog()
{
    bool result = false;
    return KELT_GUARDED("cVentrelTrackerQBKWidgetDialog::OnInitDialog", result, m_ErrorBox.Policy(), [&] {
        if (!cWidgetDialog::OnInitDialog()) RaiseError("cWidgetDialog::OnInitDialog -> FALSE");
        m_crGradientFrom = SkinPalette[15];
        m_crGradientTo = SkinPalette[16];
        ApplyFonts();
        // Registers this bar's source with the shared mover; the widget's Close clears the
        // registration again.
        QBKWidgetMover().Set(&m_Source);
        ApplySkin(this);
        m_pInformation->SetTextColor(SkinPalette[3], 1);
        m_pInformation->setAlignment(Qt::AlignCenter);
        for (const sQBKButton& button : kQBKButtons) {
            // The cast relies on the constructor having made a CSkinButton for each row of the
            // same table.
            auto* made = static_cast<CSkinButton*>(Control(button.nId));
            made->setText({});
            made->SetImage(ProgramIcon(button.dwIcon));
            made->setIconSize(QSize(kQBKIconSize, kQBKIconSize));
            made->SetTooltip(QBKTranslated(button.dwTooltip));
        }
        for (uint32_t text : kQBKAccuracyTexts) m_pAccuracy->addItem(QBKTranslated(text));
        // This comes after ApplyFonts, whose pass over the children could otherwise replace the
        // font.
        if (const QFont* font = ProgramFont("NormalBig")) m_pInformation->setFont(*font);
        m_Pages.m_pWnd = this;
        m_Pages.m_nOriginX = m_Pages.m_nOriginY = kQBKPageOrigin;
        // Show uses the logic's page number directly as the current group, so the groups have to
        // be added in page order, main page first.
        for (int32_t page : {kQBKMainPage, kQBKSettingsPage}) {
            const std::vector<int32_t>& ids = QBKPageControls(page);
            m_Pages.AddGroup({ids.begin(), ids.end()});
        }
        m_Resizer.Attach(this);
        m_Resizer.Resize(geometry());
        // The logic fills its lists, then works out its controls, and only then does Show copy
        // them to the windows.
        m_Logic.FillUp();
        m_Logic.RefreshControls();
        Show();
        SetTimer(kQBKRefreshTimer, kQBKRefreshMs);
        // Queues a first refresh, so the bar need not wait a whole timer period for it. It runs
        // from the event loop, after this initialisation, and Qt drops it if the bar is destroyed
        // before then.
        QMetaObject::invokeMethod(
            this, [this] { OnTimer(kQBKRefreshTimer); }, Qt::QueuedConnection);
        return true;
    });
}

// The base class sets its fonts first, so the bar's own rule wins where it names one. Only direct
// children are visited, and a font that the program does not have leaves the control unchanged.
void cVentrelTrackerQBKWidgetDialog::ApplyFonts()
{
    cWidgetDialog::ApplyFonts();
    for (QObject* child : children())
        if (auto* control = qobject_cast<QWidget*>(child)) {
            const sFontChoice choice = QBKBarFontRule(WindowClass(control));
            if (choice.font == nullptr) continue;
            if (const QFont* font = ProgramFont(choice.font)) control->setFont(*font);
        }
}

void cVentrelTrackerQBKWidgetDialog::OnSize(int cx, int cy)
{
    cWidgetDialog::OnSize(cx, cy);
    m_Resizer.Resize(geometry());
    update();
}

void cVentrelTrackerQBKWidgetDialog::OnTimer(uint64_t id)
{
    // Other timers belong to the base class. The refresh timer stays here, and its first tick also
    // arrives through the queued call in OnInitDialog.
    if (id != kQBKRefreshTimer) return cWidgetDialog::OnTimer(id);
    m_Logic.OnTimer();
    Show();
}

// Unlike the timer, an update has an answer: the logic's result goes back to the caller after the
// controls are shown.
int64_t cVentrelTrackerQBKWidgetDialog::OnUpdate(uint64_t wParam, int64_t)
{
    const int64_t result = m_Logic.OnUpdate(wParam);
    Show();
    return result;
}

void cVentrelTrackerQBKWidgetDialog::OnF2()
{
    m_Logic.OnF2();
    Show();
}

QWidget* cVentrelTrackerQBKWidgetDialog::Control(int32_t id) const
{
    const auto found = m_Controls.find(id);
    return found != m_Controls.end() ? found->second : nullptr;
}

// Copies the logic's whole state to the controls and sends nothing back to the logic, since the
// connected signals fire for the operator's actions alone. It can therefore follow any event.
void cVentrelTrackerQBKWidgetDialog::Show()
{
    const sQBKWidgetControls& shown = m_Logic.Controls();
    m_pInformation->SetTextIfChanged(QString::fromStdString(shown.sInformation));
    // The colour is an index into the skin palette; at() throws if it is out of range.
    m_pInformation->SetBackColor(SkinPalette.at(static_cast<std::size_t>(shown.nInformationColour)), 1);
    // The field switches to the caption font when the flag is set. Nothing here switches back, so
    // it keeps that font when the flag is later cleared.
    if (const QFont* font = shown.bInformationCaptionFont ? ProgramFontAt(kQBKStatusFontIndex) : nullptr)
        m_pInformation->setFont(*font);
    m_pTargets->SetDefaultText(QString::fromStdString(shown.sTargetDefault));
    ShowQBKList(m_pTargets, shown.targets, shown.nTarget);
    m_pTargets->setEnabled(shown.bTargetsEnabled);
    m_pTargets->update();
    ShowQBKList(m_pProfiles, shown.profiles, shown.nProfile);
    m_pAccuracy->setCurrentIndex(shown.nAccuracy);
    // QLineEdit's setText moves the cursor to the end, so it is skipped while the text is equal;
    // otherwise each refresh would disturb an operator who is typing.
    if (m_pParameter->text().toStdString() != shown.sParameter)
        m_pParameter->setText(QString::fromStdString(shown.sParameter));
    // An empty label means no change: the text already shown stays. The unit below follows the
    // same rule.
    if (!shown.sParameterLabel.empty())
        m_pParameterLabel->setText(QString::fromStdString(shown.sParameterLabel));
    if (!shown.sUnitLabel.empty()) m_pUnitLabel->setText(QString::fromStdString(shown.sUnitLabel));
    m_pRelatch->setChecked(shown.bRelatch);
    m_pStableProbing->setChecked(shown.bStableProbing);
    // The current page has to be set before Update, which applies the visibility flags for it.
    m_Pages.m_nCurrentGroup = shown.nPage;
    m_Pages.Update({shown.visibility.begin(), shown.visibility.end()});
}

cVentrelTrackerQBKWidgetFrame::cVentrelTrackerQBKWidgetFrame(platform::cUiThread& ui,
                                                             cVentrelTrackerQBKWidget& owner)
    : cWidgetFrame(ui, "VentrelTrackerQBKWidgetFrame"), m_Owner(owner)
{
}

int cVentrelTrackerQBKWidgetFrame::OnCreate()
{
    // Cast back to the type under which Init handed the source over. Without a source no bar is
    // built, and -1 makes InitInstance fail.
    auto* source = static_cast<IQBKWidgetSource*>(m_Owner.DataSource());
    if (source == nullptr) {
        LogError("%s(%d) - %s", "cVentrelTrackerQBKWidgetFrame::OnCreate", __LINE__,
                 "m_pDialog->Create -> FALSE");
        return -1;
    }
    setWindowIcon(ProgramIcon(100));
    auto* bar = new cVentrelTrackerQBKWidgetDialog(*this, *source, m_Owner.MessageBox());
    m_pBars[0] = bar;
    bar->OnInitDialog();
    setWindowTitle("Ventrel Tracker");
    // All three pairs of sizes are 740 x 220 in both states, so the window has one size.
    for (int32_t state : {kQBKMaximisedState, kFrameStateNormal})
        SetStateSizes(state, kQBKFrameCx, kQBKFrameCy, kQBKFrameCx, kQBKFrameCy, kQBKFrameCx, kQBKFrameCy);
    return cWidgetFrame::OnCreate();
}

void cVentrelTrackerQBKWidgetFrame::OnSysCommand(uint32_t id)
{
    if ((id & kQBKCommandMask) != SC_CLOSE) return cWidgetFrame::OnSysCommand(id);
    // The frame can be destroyed before the posted call runs; the QPointer is then null and the
    // call does nothing. SC_MINIMIZE is not SC_CLOSE, so the second pass goes to the base class
    // and does not post again.
    QPointer<cVentrelTrackerQBKWidgetFrame> frame(this);
    Ui().Post([frame] {
        if (frame) frame->OnSysCommand(SC_MINIMIZE);
    });
}

void cVentrelTrackerQBKWidgetFrame::OnClose()
{
    cVentrelTrackerQBKWidget* owner = &m_Owner;
    // Posted so that the widget is not closed from inside its own frame's handler; the owner has
    // to be alive when the call runs.
    Ui().Post([owner] { owner->Close(); });
}

void cVentrelTrackerQBKWidgetFrame::keyPressEvent(QKeyEvent* event)
{
    // F2 is consumed here and the other keys go to the base class. Bar() needs the slot that
    // OnCreate fills.
    if (event->key() != Qt::Key_F2) return cWidgetFrame::keyPressEvent(event);
    Bar()->OnF2();
    event->accept();
}

cVentrelTrackerQBKWidget::cVentrelTrackerQBKWidget(platform::cUiThread* desktop, platform::Clock& clock,
                                                   IMessageBox* messageBox)
    : cWidget(desktop, clock), m_pMessageBox(messageBox)
{
}

cVentrelTrackerQBKWidget::~cVentrelTrackerQBKWidget()
{
    // Runs this class's Close, so the mover lets go of the source even when nobody closed the
    // widget before.
    Close();
}

ResultCode cVentrelTrackerQBKWidget::Init(IQBKWidgetSource& source)
{
    return cWidget::Init(&source);
}

ResultCode cVentrelTrackerQBKWidget::Close()
{
    // The source is read and cleared from the mover before the base class ends the widget, so the
    // mover does not keep it after the bar is gone.
    QBKWidgetMover().Clear(static_cast<IQBKWidgetSource*>(DataSource()));
    return cWidget::Close();
}

void cVentrelTrackerQBKWidget::PostUpdate(uint32_t code)
{
    // The code travels as wParam to the bar's OnUpdate, which ignores the second value.
    cWidget::PostUpdate(code, 0);
}

cVentrelTrackerQBKWidgetFrame* cVentrelTrackerQBKWidget::Frame() const
{
    // Null while there is no thread; the cast holds because this widget's thread stores only this
    // frame type.
    return Thread() != nullptr ? static_cast<cVentrelTrackerQBKWidgetFrame*>(Thread()->m_pFrame) : nullptr;
}

std::unique_ptr<cWidgetThread> cVentrelTrackerQBKWidget::CreateThread()
{
    return std::make_unique<cVentrelTrackerQBKWidgetThread>(*this);
}

}  // namespace ui
