/*
 * Runs the tracker's control window, from starting its thread to closing it. The widget creates
 * the thread object, which builds the frame, and the frame builds the bar on the owner's data
 * source. An operator's choice or a posted update goes to the logic first, and Show then copies
 * the logic's control state into the Qt controls. The data source has to be set before the frame
 * is created and has to live until the bar is gone.
 */
#include "ui/tracker/mx_tracker_widget.h"

#include <QCheckBox>
#include <QFont>
#include <QSignalBlocker>

#include "foundation/log/log.h"
#include "platform/desktop/qt/ui_thread.h"
#include "trackers/mx_tracker_widget_source.h"
#include "ui/controls/skin_button.h"
#include "ui/controls/skin_combo_box.h"
#include "ui/controls/skin_edit.h"
#include "ui/controls/skin_static.h"
#include "ui/helpers/apply_skin.h"
#include "ui/helpers/control_id.h"
#include "ui/helpers/dialog_units.h"
#include "ui/tracker/mx_tracker_bar_layout.h"

namespace ui {
namespace {

// The framework's update message also names a timer the bar leaves alone.
constexpr uint64_t kUpdateTimer = WM_WIDGET_UPDATE;

class cVentrelTrackerWidgetThread : public cWidgetThread {
public:
    explicit cVentrelTrackerWidgetThread(cVentrelTrackerWidget& owner) : m_Owner(owner) {}
    bool InitInstance() override
    {
        // The frame is recorded before OnCreate runs, so the pointer is still held in m_pFrame
        // when the start fails.
        auto* frame = new cVentrelTrackerWidgetFrame(*m_pUi, m_Owner);
        m_pFrame = frame;
        if (frame->OnCreate() != 0) {
            LogError("%s(%d) - %s", "cVentrelTrackerWidgetThread::InitInstance", __LINE__,
                     "m_pFrame->CreateEx -> FALSE");
            return false;
        }
        return true;
    }

private:
    cVentrelTrackerWidget& m_Owner;
};

// Refills a list only when its entries changed, so that an open list keeps its
// place; the selection and the enabled state follow the logic every time.
void ShowList(CSkinComboBox* list, const sMXComboState& state)
{
    // clear, addItem and setCurrentIndex can emit currentIndexChanged; the blocker holds the
    // list's signals back until the function returns.
    const QSignalBlocker quiet(list);
    // The counts are compared first, so the loop cannot index past the end of state.items. Name
    // and data must both match: an entry with the same name but another lData causes a refill.
    bool same = list->count() == static_cast<int>(state.items.size());
    for (int i = 0; same && i < list->count(); ++i)
        same = list->itemText(i).toStdString() == state.items[static_cast<std::size_t>(i)].sName &&
               list->itemData(i).toInt() == state.items[static_cast<std::size_t>(i)].lData;
    if (!same) {
        list->clear();
        for (const sMXListItem& item : state.items)
            list->addItem(QString::fromStdString(item.sName), QVariant(item.lData));
    }
    // QComboBox selects the first entry added to an empty list, so the logic's selection has to be
    // set after a refill. An index of -1 leaves nothing selected.
    list->setCurrentIndex(state.nSelected);
    list->setEnabled(state.bEnabled);
}

}  // namespace

// The base units are computed in the initialiser list because the resize and each Place call in
// the body convert dialog units with them. The controls are children of the bar, so Qt deletes
// them with it.
cVentrelTrackerWidgetDialog::cVentrelTrackerWidgetDialog(cWidgetFrame& frame, IMXWidgetSource& source,
                                                         IMessageBox* messageBox)
    : cWidgetDialog(frame),
      m_BaseUnits(DialogBaseUnits(QFont(kMXBarFontFamily, kMXBarFontPoints))),
      m_ErrorBox(messageBox),
      m_Logic(source, messageBox)
{
    resize(DialogUnitsToPixels(QRect(QPoint(0, 0), kMXBarUnits), m_BaseUnits).size());
    AddLabel(kMXLabelStatus, "Status");
    m_pStatus = new CSkinEdit(this);
    m_pStatus->setReadOnly(true);
    Place(m_pStatus, MXW_Status);
    AddLabel(kMXLabelModes, "Measurement modes");
    m_pModes = new CSkinComboBox(this);
    Place(m_pModes, MXW_MeasurementModes);
    AddLabel(kMXLabelReflectors, "Reflectors");
    m_pReflectors = new CSkinComboBox(this);
    Place(m_pReflectors, MXW_Reflectors);
    AddLabel(kMXLabelTips, "Tip adapters");
    m_pTips = new CSkinComboBox(this);
    Place(m_pTips, MXW_TipAdapters);
    AddButton(MXW_BirthBath, "Go to birth bath");
    AddButton(MXW_Initialize, "Initialize");
    AddButton(MXW_MeasureStationary, "Measure Stationary Point");
    AddButton(MXW_StartContinuous, "Start Continuous Measurement");
    AddButton(MXW_StopMeasurement, "Stop Measurement");
    m_pDisplayRTPos = new QCheckBox("Display real-time positions", this);
    Place(m_pDisplayRTPos, MXW_DisplayRTPos);
    AddButton(MXW_LeftClick, "Left click");
    AddButton(MXW_MiddleClick, "Middle click");
    AddButton(MXW_RightClick, "Right click");
    AddLabel(kMXLabelCommandResult, "Command result");
    m_pCommandResult = new CSkinEdit(this);
    m_pCommandResult->setReadOnly(true);
    Place(m_pCommandResult, MXW_CommandResult);

    // Only the operator's choices reach the logic: activated is not sent when
    // Show sets a selection.
    connect(m_pReflectors, &QComboBox::activated, this, [this](int index) {
        m_Logic.OnReflectorSelected(index);
        Show();
    });
    connect(m_pTips, &QComboBox::activated, this, [this](int index) {
        m_Logic.OnTipSelected(index);
        Show();
    });
    connect(m_pModes, &QComboBox::activated, this, [this](int index) {
        m_Logic.OnModeSelected(index);
        Show();
    });
    // No Show follows, because Show does not write this check box: it keeps the state that the
    // click gave it.
    connect(m_pDisplayRTPos, &QCheckBox::clicked, this, [this](bool on) { m_Logic.OnDisplayRTPos(on); });
}

// The id is set even when the template has no place for it; such a control keeps Qt's default
// geometry.
void cVentrelTrackerWidgetDialog::Place(QWidget* control, int32_t id)
{
    SetControlId(control, id);
    for (const sMXBarPlace& place : MXBarPlaces())
        if (place.nId == id) control->setGeometry(DialogUnitsToPixels(place.units, m_BaseUnits));
}

void cVentrelTrackerWidgetDialog::AddLabel(int32_t id, const char* text)
{
    auto* label = new CSkinStatic(this);
    label->setText(text);
    Place(label, id);
}

void cVentrelTrackerWidgetDialog::AddButton(eMXWidgetControl id, const char* text)
{
    auto* button = new CSkinButton(this);
    button->setText(text);
    Place(button, id);
    // The id is captured by value, so one handler serves all these buttons and the logic decides
    // what a click means. Show follows because a command can change the lists, texts and visible
    // buttons.
    connect(button, &QPushButton::clicked, this, [this, id] {
        m_Logic.OnButton(id);
        Show();
    });
    // The array has 8 slots and the constructor adds exactly 8 buttons. With a ninth, at() would
    // throw std::out_of_range, so the array's size has to grow with the buttons.
    m_Buttons.at(m_nButtons++) = {id, button};
}

bool cVentrelTrackerWidgetDialog::OnInitDialog()
{
    bool result = false;
    return KELT_GUARDED("cVentrelTrackerWidgetDialog::OnInitDialog", result, m_ErrorBox.Policy(), [&] {
        if (!cWidgetDialog::OnInitDialog()) RaiseError("cWidgetDialog::OnInitDialog -> FALSE");
        ApplySkin(this);
        // Anchors name their controls by id, which works because Place gave the controls their ids
        // in the constructor. All anchors are added before the resizer is attached and run for the
        // first time.
        for (const sMXBarAnchor& anchor : MXBarAnchors()) m_Resizer.AddAnchor(anchor.nId, anchor.dwFlags);
        m_Resizer.Attach(this);
        m_Resizer.Resize();
        // Show only copies what the logic holds, so the logic has to refresh its controls first.
        m_Logic.RefreshControls();
        Show();
        return true;
    });
}

void cVentrelTrackerWidgetDialog::OnSize(int cx, int cy)
{
    cWidgetDialog::OnSize(cx, cy);
    // Before the start the resizer is not attached and moves nothing.
    m_Resizer.Resize();
    update();
}

void cVentrelTrackerWidgetDialog::OnTimer(uint64_t id)
{
    if (id != kUpdateTimer) cWidgetDialog::OnTimer(id);
}

// wParam is the update code that the logic interprets; lParam is not used, and PostUpdate passes 0
// for it.
int64_t cVentrelTrackerWidgetDialog::OnUpdate(uint64_t wParam, int64_t)
{
    m_Logic.OnUpdate(wParam);
    Show();
    return 0;
}

QWidget* cVentrelTrackerWidgetDialog::Control(eMXWidgetControl id) const
{
    switch (id) {
        case MXW_Reflectors:
            return m_pReflectors;
        case MXW_MeasurementModes:
            return m_pModes;
        case MXW_TipAdapters:
            return m_pTips;
        case MXW_Status:
            return m_pStatus;
        case MXW_CommandResult:
            return m_pCommandResult;
        case MXW_DisplayRTPos:
            return m_pDisplayRTPos;
        default:
            // Unused slots hold a null button, so an id without a button gives null whether or not
            // it equals a slot's initial id.
            for (const auto& [buttonId, button] : m_Buttons)
                if (buttonId == id) return button;
            return nullptr;
    }
}

// The one place where the logic's state reaches the windows. It can be called at any time after
// construction and repeated freely: lists are refilled only on a change, and the texts go through
// SetTextIfChanged.
void cVentrelTrackerWidgetDialog::Show()
{
    const sMXWidgetControls& shown = m_Logic.Controls();
    ShowList(m_pReflectors, shown.reflectors);
    ShowList(m_pModes, shown.modes);
    ShowList(m_pTips, shown.tips);
    m_pStatus->SetTextIfChanged(QString::fromStdString(shown.sStatus));
    m_pCommandResult->SetTextIfChanged(QString::fromStdString(shown.sCommandResult));
    // The three click buttons share one flag and so appear and vanish together.
    const std::pair<eMXWidgetControl, bool> visible[] = {
        {MXW_BirthBath, shown.bShowBirthBath},
        {MXW_Initialize, shown.bShowInitialize},
        {MXW_MeasureStationary, shown.bShowMeasureStationary},
        {MXW_StartContinuous, shown.bShowStartContinuous},
        {MXW_StopMeasurement, shown.bShowStopMeasurement},
        {MXW_LeftClick, shown.bShowClicks},
        {MXW_MiddleClick, shown.bShowClicks},
        {MXW_RightClick, shown.bShowClicks}};
    // Control's result is used without a null check, which holds because the constructor adds a
    // button for each id in this table. A new row here needs its AddButton call there.
    for (const auto& [id, on] : visible) Control(id)->setVisible(on);
}

cVentrelTrackerWidgetFrame::cVentrelTrackerWidgetFrame(platform::cUiThread& ui, cVentrelTrackerWidget& owner)
    : cWidgetFrame(ui, "VentrelTrackerWidgetFrame"), m_Owner(owner)
{
}

int cVentrelTrackerWidgetFrame::OnCreate()
{
    // The pointer is cast back to IMXWidgetSource, the type under which Start handed it over.
    // Without a source there is nothing to build the bar on, and -1 makes InitInstance fail.
    auto* source = static_cast<IMXWidgetSource*>(m_Owner.DataSource());
    if (source == nullptr) {
        LogError("%s(%d) - %s", "cVentrelTrackerWidgetFrame::OnCreate", __LINE__,
                 "m_pDialog->Create -> FALSE");
        return -1;
    }
    setWindowTitle("Ventrel Tracker");
    auto* bar = new cVentrelTrackerWidgetDialog(*this, *source, m_Owner.MessageBox());
    // The bar is stored here because Bar() reads slot 0; the bar and the state sizes are in place
    // before the base class's OnCreate runs.
    m_pBars[0] = bar;
    bar->OnInitDialog();
    SetStateSizes(2, 800, 300, 370, 300, 800, 500);
    SetStateSizes(0, 700, 300, 450, 300, 700, 500);
    return cWidgetFrame::OnCreate();
}

void cVentrelTrackerWidgetFrame::OnClose()
{
    // The close box ends the widget without waiting; a later Close finds nothing.
    cVentrelTrackerWidget* owner = &m_Owner;
    // Close is posted so that it does not run inside the frame's own close handler. The call
    // captures the owner and not the frame, so the owner has to be alive when it runs.
    Ui().Post([owner] { owner->Close(); });
}

cVentrelTrackerWidget::cVentrelTrackerWidget(platform::cUiThread* desktop, platform::Clock& clock,
                                             IMessageBox* messageBox)
    : cWidget(desktop, clock), m_pMessageBox(messageBox)
{
}

cVentrelTrackerWidget::~cVentrelTrackerWidget()
{
    // The running bar reads the link's source: it ends first.
    cWidget::Close();
}

// The widget owns the adapter around the link. The bar was built on a reference to that adapter,
// so replacing it during a run would leave the bar reading a destroyed object.
ResultCode cVentrelTrackerWidget::Init(cMXAPI& source)
{
    // A widget still running keeps the source it was started with.
    if (!IsRunning()) m_pLinkSource = std::make_unique<cMXAPIWidgetSource>(source);
    return Start(*m_pLinkSource);
}

// Only the address is passed on; the widget takes no ownership of this source.
ResultCode cVentrelTrackerWidget::Start(IMXWidgetSource& source)
{
    return cWidget::Init(&source);
}

ResultCode cVentrelTrackerWidget::Close()
{
    return cWidget::Close();
}

void cVentrelTrackerWidget::PostUpdate(eMXWidgetUpdate what)
{
    cWidget::PostUpdate(what, 0);
}

// Null while there is no thread. The cast holds because CreateThread makes a thread whose
// InitInstance stores this frame type.
cVentrelTrackerWidgetFrame* cVentrelTrackerWidget::Frame() const
{
    return Thread() != nullptr ? static_cast<cVentrelTrackerWidgetFrame*>(Thread()->m_pFrame) : nullptr;
}

std::unique_ptr<cWidgetThread> cVentrelTrackerWidget::CreateThread()
{
    return std::make_unique<cVentrelTrackerWidgetThread>(*this);
}

}  // namespace ui
