/*
 * Builds the scanning widget's window and moves the logic's results into its controls. The
 * widget's thread creates the frame; the frame creates three bars and a compact gauge, then a
 * timer that refreshes it every 200 ms. Frame and bars share one cScanningWidgetLogic, owned by
 * the frame: their OnUpdate methods ask it for a view and copy that into the controls, while a
 * missing view returns -1 and leaves them as they were. Clicks go the other way, from the header's
 * controls to the logic.
 */
#include "ui/scanning/scanning_widget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/error_raising.h"
#include "foundation/images/pellkit_image.h"
#include "foundation/log/log.h"
#include "foundation/translation/trans_engine.h"
#include "platform/desktop/qt/ui_thread.h"
#include "ui/controls/skin_button.h"
#include "ui/controls/skin_combo_box.h"
#include "ui/dialogs/program_icons.h"
#include "ui/helpers/apply_skin.h"
#include "ui/helpers/drawn_texts.h"
#include "ui/helpers/image_bitmaps.h"
#include "ui/helpers/program_fonts.h"
#include "ui/scanning/gradient_gauge.h"
#include "ui/scanning/stripe_image.h"

namespace ui {
namespace {

// The frame's refresh timer has the update message's number.
constexpr uint64_t kScanRefreshTimer = WM_WIDGET_UPDATE;
constexpr uint32_t kScanRefreshMs = 200;
constexpr int kImageMinHeight = 200;
constexpr COLORREF kScanDarkTop = 0x151309;     // RGB 9, 19, 21
constexpr COLORREF kScanDarkBottom = 0x4E4201;  // RGB 1, 66, 78
constexpr COLORREF kScanFieldText = 0xF0F0F0;
constexpr uint32_t kTextSpeed = 10890;
constexpr uint32_t kTextDepth = 10889;
constexpr uint32_t kTextStatus = 10888;

void UseTinyFont(QWidget* widget)
{
    if (const QFont* font = ProgramFont("Tiny")) widget->setFont(*font);
}

std::string Translated(uint32_t id)
{
    return GlobalTransEngine().GetString(id);
}

class cScanningWidgetThread : public cWidgetThread {
public:
    explicit cScanningWidgetThread(cScanningWidget& owner) : m_Owner(owner) {}
    bool InitInstance() override
    {
        auto* frame = new cScanningWidgetFrame(*m_pUi, m_Owner);
        // cScanningWidget::Frame casts this pointer back, so it must stay a cScanningWidgetFrame.
        m_pFrame = frame;
        frame->setWindowTitle("cScanningWidgetFrame");
        if (frame->OnCreate() != 0) {
            LogError("%s(%d) - %s", "cScanningWidgetThread::InitInstance", __LINE__,
                     "m_pFrame->CreateEx -> FALSE");
            return false;
        }
        return true;
    }

private:
    cScanningWidget& m_Owner;
};

}  // namespace

// ---- main bar ----

cScanningWidgetDialog::cScanningWidgetDialog(cWidgetFrame& frame, cScanningWidgetLogic& logic)
    : cWidgetDialog(frame), m_Logic(logic)
{
    // The bar is the Qt parent and owns both texts; the object name carries the control's number,
    // so a text can be found by its id.
    m_pStatus = new cDrawnText(this);
    m_pStatus->setObjectName(QString::number(SCW_Status));
    m_pStatus->SetTextColour(kScanFieldText);
    m_pDiagnostics = new cDrawnText(this);
    m_pDiagnostics->setObjectName(QString::number(SCW_Diagnostics));
    m_pDiagnostics->SetTextColour(kScanWhite);
    // Stays hidden until an update finds diagnostics switched on.
    m_pDiagnostics->hide();
}

std::string cScanningWidgetDialog::StatusText() const
{
    return m_pStatus->text().toStdString();
}

COLORREF cScanningWidgetDialog::StatusColour() const
{
    return m_pStatus->TextColour();
}

std::string cScanningWidgetDialog::DiagnosticsText() const
{
    return m_pDiagnostics->text().toStdString();
}

bool cScanningWidgetDialog::ShowsDiagnostics() const
{
    // isHidden tells whether the text itself was hidden, so the answer holds even while the window
    // is not on screen.
    return !m_pDiagnostics->isHidden();
}

bool cScanningWidgetDialog::OnInitDialog()
{
    cWidgetDialog::OnInitDialog();
    // Edit fields in the bold small font.
    for (cDrawnText* field : {m_pStatus, m_pDiagnostics})
        if (const QFont* bold = ProgramFont("TinyBold")) field->setFont(*bold);
    return true;
}

int64_t cScanningWidgetDialog::OnUpdate(uint64_t, int64_t)
{
    // The logic calls the lambda while it holds the scanner's image lock, so the lambda converts
    // the picture and queues a paint instead of painting there.
    const std::optional<sScanningMainView> view =
        m_Logic.MainUpdate(m_bShowImage, [this](Pellkit::CImage& image) { SetImage(image, false); });
    if (!view) return -1;
    m_pStatus->setText(QString::fromStdString(view->status.sText));
    m_pStatus->SetTextColour(view->status.crColour);
    m_pDiagnostics->setText(QString::fromStdString(view->sDiagnostics));
    m_pDiagnostics->setVisible(view->bDiagnostics);
    // A new status text can wrap to another number of lines, which moves the diagnostics below it.
    LayOutTexts();
    update();
    return 0;
}

void cScanningWidgetDialog::SetImage(Pellkit::CImage& image, bool immediate)
{
    // The bitmap description is made first if it is missing, before the picture is converted.
    if (image.GetBitmapInfo() == nullptr) image.UpdateBitmapInfo();
    m_Image = CreateHBitmap(image);
    // repaint draws before it returns; update queues a paint, and Qt merges several such requests
    // into one.
    if (immediate)
        repaint();
    else
        update();
}

void cScanningWidgetDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Black while there is no picture; an old one stays until SetImage replaces it.
    if (m_Image.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), ShrinkKeepingLight(m_Image, size()));
    // The texts come after the picture, which would otherwise cover them.
    DrawChildTexts(painter, *this);
}

void cScanningWidgetDialog::resizeEvent(QResizeEvent* event)
{
    cWidgetDialog::resizeEvent(event);
    LayOutTexts();
}

void cScanningWidgetDialog::LayOutTexts()
{
    // The status across the top, the diagnostics below it.
    const int width = std::max(0, this->width() - 8);
    // heightForWidth gives -1 when a widget has no such height; the clamp turns that into 0.
    m_pStatus->setGeometry(4, 4, width, std::max(0, m_pStatus->heightForWidth(width)));
    // bottom() is the last pixel inside the text, not the one after it: a status 20 high covers 4
    // to 23, so the diagnostics start at 29 and, in a bar 200 high, get 200 - 29 - 4 = 167.
    const int top = m_pStatus->geometry().bottom() + 6;
    m_pDiagnostics->setGeometry(4, top, width, std::max(0, height() - top - 4));
}

// ---- header ----

cScanningWidgetDialogHeader::cScanningWidgetDialogHeader(cWidgetFrame& frame, cScanningWidgetLogic& logic)
    : cWidgetDialog(frame), m_Logic(logic)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    auto* row = new QHBoxLayout();
    column->addLayout(row);
    m_pControlPanel = AddButton(SCW_ControlPanel, 20204, 32, 10887);
    m_pStatusLight = AddButton(SCW_StatusLight, 20100, 32, kTextStatus);
    m_pPoints = AddButton(SCW_Points, 20174, 16, 10886);
    m_pStripes = AddButton(SCW_Stripes, 20173, 16, 10885);
    m_pExposure = AddButton(SCW_Exposure, 20182, 24, 30102);
    // The same colour for both states, so the exposure text does not change under the mouse.
    m_pExposure->m_clrRegular = kScanWhite;
    m_pExposure->m_clrHover = kScanWhite;
    m_pSensorOff = AddButton(SCW_SensorOff, 20148, 24, 30101);
    for (CSkinButton* button :
         {m_pControlPanel, m_pStatusLight, m_pPoints, m_pStripes, m_pExposure, m_pSensorOff})
        row->addWidget(button);
    m_pProfiles = new CSkinComboBox(this);
    m_pProfiles->setObjectName(QString::number(SCW_Profiles));
    // The stretch of 1 gives the list the width that the buttons leave.
    row->addWidget(m_pProfiles, 1);
    m_pDepth = new cGradientGauge(this);
    m_pDepth->setObjectName(QString::number(SCW_DepthGauge));
    m_pDepth->setMinimumHeight(12);
    // Red at both ends and green in the middle, so either limit of the depth looks alike.
    m_pDepth->SetColours({kScanRed, kScanGreen, kScanRed});
    m_pDepth->SetText(Translated(kTextDepth));
    column->addWidget(m_pDepth);

    // With the header as context object, Qt drops these connections when the header is destroyed,
    // so no lambda runs with a dead pointer.
    connect(m_pControlPanel, &QPushButton::clicked, this, [this] { m_Logic.OnControlPanel(); });
    connect(m_pExposure, &QPushButton::clicked, this, [this] { OnExpTime(); });
    connect(m_pSensorOff, &QPushButton::clicked, this, [this] { OnSensorOff(); });
    // Only the operator's choice: activated is not sent when a list is shown.
    connect(m_pProfiles, &QComboBox::activated, this,
            [this](int chosen) { m_Logic.OnProfileChosen(m_pProfiles->itemData(chosen).toInt()); });
}

// Makes a child button that can be found by its control id, as its object name is that number. The
// tip is a translation id, not a text, and is translated once, here.
CSkinButton* cScanningWidgetDialogHeader::AddButton(eScanningControl id, uint32_t icon, int iconSize,
                                                    uint32_t tip)
{
    auto* button = new CSkinButton(this);
    button->setObjectName(QString::number(id));
    // The skinned button draws its image; the icon tells the same to the rest.
    button->SetImage(ProgramIcon(icon));
    button->setIcon(button->Image());
    button->setIconSize(QSize(iconSize, iconSize));
    button->SetImageSize(iconSize);
    button->setToolTip(QString::fromStdString(Translated(tip)));
    return button;
}

bool cScanningWidgetDialogHeader::OnInitDialog()
{
    cWidgetDialog::OnInitDialog();
    ApplySkin(this);
    m_bHorizontalGradient = false;
    m_crGradientFrom = kScanDarkBottom;
    m_crGradientTo = kScanDarkTop;
    UseTinyFont(m_pDepth);
    // Tries to fill the controls now, because the frame starts its timer only after the bars are
    // set up.
    OnUpdate(kScanUpdateFirst, 0);
    return true;
}

int64_t cScanningWidgetDialogHeader::OnUpdate(uint64_t wParam, int64_t)
{
    // The compact flag goes along because the logic leaves out the control panel, exposure,
    // sensor-off button and profile list in that state.
    const std::optional<sScanningHeaderView> view = m_Logic.HeaderUpdate(wParam, m_bCompact);
    if (!view) return -1;
    Show(*view);
    return 0;
}

void cScanningWidgetDialogHeader::Show(const sScanningHeaderView& view)
{
    // Present only when the logic has rebuilt the list; otherwise the rows and the shown choice
    // stay as they are.
    if (view.profiles) ShowProfiles(*view.profiles);
    // Without a scanner the view holds nothing but defaults, so the controls keep their last
    // values.
    if (!view.bScanner) {
        // Still no scanner settings: the list waits, disabled.
        if (m_Logic.IsRefreshPending()) m_pProfiles->setEnabled(false);
        return;
    }
    m_pStatusLight->SetImage(ProgramIcon(view.status.nIcon));
    m_pStatusLight->setIcon(m_pStatusLight->Image());
    m_pStatusLight->setToolTip(QString::fromStdString(view.status.sText));
    m_pStatusLight->setVisible(!m_bCompact);
    m_pPoints->setText(QString::fromStdString(view.counters.sPoints));
    m_pPoints->setVisible(view.counters.bShowPoints);
    m_pStripes->setText(QString::fromStdString(view.counters.sStripes));
    m_pStripes->setVisible(view.counters.bShowStripes);
    m_pControlPanel->setVisible(view.bControlPanelShown);
    m_pDepth->SetPosition(view.nDepth);
    m_pExposure->setText(QString::fromStdString(view.sExposure));
    m_pExposure->setVisible(view.bExposureShown);
    m_pExposure->setEnabled(view.bExposureEnabled);
    m_pSensorOff->setVisible(view.bSensorOffShown);
    m_pProfiles->setEnabled(view.bProfilesEnabled);
    m_pProfiles->setVisible(view.bProfilesShown);
}

// Refills the list and stores with each row its index in the settings' names, since calibration
// profiles are left out and the two numbers can differ. With the names A, a calibration profile
// and B, rows 0 and 1 carry 0 and 2, so choosing B sends 2 to OnProfileChosen.
void cScanningWidgetDialogHeader::ShowProfiles(const sScanningProfileList& list)
{
    // A refill must not look like a choice: clear, addItem and setCurrentIndex can send
    // currentIndexChanged.
    const QSignalBlocker quiet(m_pProfiles);
    m_pProfiles->clear();
    for (const auto& [name, index] : list.items)
        m_pProfiles->addItem(QString::fromStdString(name), QVariant(index));
    // A row of -1 leaves nothing selected.
    m_pProfiles->setCurrentIndex(list.nSelectedRow);
}

// Turns the gauge at once; the visibility of the other controls follows the flag at the next
// OnUpdate.
void cScanningWidgetDialogHeader::SetCompact(bool compact)
{
    m_bCompact = compact;
    m_pDepth->SetVertical(compact);
}

// Gives null for ids that belong to the other bars, such as SCW_SpeedGauge.
QWidget* cScanningWidgetDialogHeader::Control(eScanningControl id) const
{
    switch (id) {
        case SCW_ControlPanel:
            return m_pControlPanel;
        case SCW_StatusLight:
            return m_pStatusLight;
        case SCW_Points:
            return m_pPoints;
        case SCW_Stripes:
            return m_pStripes;
        case SCW_Exposure:
            return m_pExposure;
        case SCW_SensorOff:
            return m_pSensorOff;
        case SCW_DepthGauge:
            return m_pDepth;
        case SCW_Profiles:
            return m_pProfiles;
        default:
            return nullptr;
    }
}

void cScanningWidgetDialogHeader::OnExpTime()
{
    // A successful switch is shown at once instead of at the next timer tick; the flags of 0 ask
    // for no new profile list.
    if (m_Logic.OnExpTime() == 0) OnUpdate(0, 0);
}

void cScanningWidgetDialogHeader::OnSensorOff()
{
    m_Logic.OnSensorOff();
}

void cScanningWidgetDialogHeader::paintEvent(QPaintEvent* event)
{
    // Goes straight to CKeltDialogBar's painting and not through cWidgetDialog.
    CKeltDialogBar::paintEvent(event);
}

void cScanningWidgetDialogHeader::resizeEvent(QResizeEvent* event)
{
    cWidgetDialog::resizeEvent(event);
    // The compact header is its gauge.
    if (m_bCompact) m_pDepth->setGeometry(rect());
}

// ---- footer ----

cScanningWidgetDialogFooter::cScanningWidgetDialogFooter(cWidgetFrame& frame, cScanningWidgetLogic& logic)
    : cWidgetDialog(frame), m_Logic(logic)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 4);
    m_pSpeed = new cGradientGauge(this);
    m_pSpeed->setObjectName(QString::number(SCW_SpeedGauge));
    m_pSpeed->setMinimumHeight(12);
    // Green at 0, turning red towards the maximum.
    m_pSpeed->SetColours({kScanGreen, kScanRed});
    row->addWidget(m_pSpeed);
}

bool cScanningWidgetDialogFooter::OnInitDialog()
{
    cWidgetDialog::OnInitDialog();
    m_bHorizontalGradient = false;
    m_crGradientFrom = kScanDarkTop;
    m_crGradientTo = kScanDarkBottom;
    m_pSpeed->SetText(Translated(kTextSpeed));
    UseTinyFont(m_pSpeed);
    return true;
}

int64_t cScanningWidgetDialogFooter::OnUpdate(uint64_t, int64_t)
{
    const std::optional<sScanningFooterView> view = m_Logic.FooterUpdate();
    if (!view) return -1;
    // The maximum comes from the profile settings and may differ from the last update, so the
    // range is set before the position.
    m_pSpeed->SetRange(0, view->nMaximum);
    m_pSpeed->SetPosition(view->nPosition);
    return 0;
}

void cScanningWidgetDialogFooter::paintEvent(QPaintEvent* event)
{
    CKeltDialogBar::paintEvent(event);
}

// ---- frame ----

cScanningWidgetFrame::cScanningWidgetFrame(platform::cUiThread& ui, cScanningWidget& owner)
    : cWidgetFrame(ui, "ScanningWidgetFrame"), m_Owner(owner), m_Logic(owner.Source(), owner.MessageBox())
{
}

cScanningWidgetFrame::~cScanningWidgetFrame()
{
    // The timer's callback captures this frame, so no tick may come after it is gone. OnDestroy
    // stops the timers too; this covers a frame deleted without it.
    Ui().KillTimers(this);
}

int cScanningWidgetFrame::OnCreate()
{
    // InitInstance takes anything but 0 as a failure, so the result starts at -1 and becomes 0
    // only when the setup runs to its end.
    int result = -1;
    return KELT_GUARDED("cScanningWidgetFrame::OnCreate", result, [&] {
        auto* header = new cScanningWidgetDialogHeader(*this, m_Logic);
        auto* footer = new cScanningWidgetDialogFooter(*this, m_Logic);
        auto* main = new cScanningWidgetDialog(*this, m_Logic);
        // The order is fixed: Main, Header and Footer cast entries 0, 1 and 2 to their classes, so
        // a swap here would cast a bar to the wrong type.
        m_pBars = {main, header, footer};
        main->OnInitDialog();
        header->OnInitDialog();
        footer->OnInitDialog();
        // A second depth gauge, child of the frame and not of the header, because the compact
        // state hides all three bars.
        m_pDepth = new cGradientGauge(this);
        m_pDepth->setObjectName(QString::number(SCW_DepthGauge));
        m_pDepth->SetVertical(true);
        m_pDepth->SetColours({kScanGreen, kScanRed, kScanGreen});
        UseTinyFont(m_pDepth);
        m_pDepth->hide();

        setWindowTitle("Kelt Scanning");
        m_ptDefault = {0, 0};
        SetStateSizes(kScanStateLarge, 520, 540, 470, 200, 512, 540);
        SetStateSizes(kScanStateNormal, 470, 200, 470, 200, 512, 540);
        SetStateSizes(kScanStateCompact, 50, 300, 30, 100, 120, 600);
        m_nCurrentState = kScanStateLarge;
        m_nDefaultOpacity = 100;
        if (cWidgetFrame::OnCreate() != 0) RaiseError("cWidgetFrame::OnCreate -> -1");
        // Chosen from the probe type alone; OnUpdate replaces it when the logic finds an icon for
        // the scanner's sub-type.
        SetIcon(m_Logic.InitialIcon());
        ApplyStateLayout();
        // At the start the state decides about the image, whatever ApplyStateLayout has just
        // chosen from the bar's height.
        Main()->SetShowImage(m_nCurrentState == kScanStateLarge);
        Ui().SetTimer(this, kScanRefreshTimer, kScanRefreshMs, [this] { OnTimer(kScanRefreshTimer); });
        // The first refresh runs now, not 200 ms later.
        OnTimer(kScanRefreshTimer);
        return 0;
    });
}

void cScanningWidgetFrame::SetIcon(uint32_t icon)
{
    m_nIcon = icon;
    setWindowIcon(ProgramIcon(icon));
}

void cScanningWidgetFrame::ApplyStateLayout()
{
    const bool compact = m_nCurrentState == kScanStateCompact;
    SetToolWindow(compact);
    // Strictly above the limit: a bar 200 high takes no new images, one 201 high does.
    Main()->SetShowImage(Main()->height() > kImageMinHeight);
    Header()->SetCompact(compact);
    for (cWidgetDialog* bar : m_pBars) bar->setVisible(!compact);
    m_pDepth->setVisible(compact);
    m_pDepth->setGeometry(rect());
    // In the compact state the bars are hidden and need no places, as the gauge covers the whole
    // frame.
    if (!compact) RecalcLayout();
    update();
}

// Stacks the bars by their size hints and gives the main bar the rest. A frame 540 high with a
// header of 60 and a footer of 20 puts the footer at 520 and leaves the main bar 460. If the frame
// is only 50 high, the footer starts at 60, right under the header, and the main bar gets 0.
void cScanningWidgetFrame::RecalcLayout()
{
    // Header on top, footer at the bottom, the main bar between them.
    if (Header() == nullptr || Footer() == nullptr || Main() == nullptr) return;
    const int headerHeight = Header()->sizeHint().height();
    const int footerHeight = Footer()->sizeHint().height();
    Header()->setGeometry(0, 0, width(), headerHeight);
    Footer()->setGeometry(0, std::max(headerHeight, height() - footerHeight), width(), footerHeight);
    Main()->setGeometry(0, headerHeight, width(), std::max(0, height() - headerHeight - footerHeight));
}

void cScanningWidgetFrame::OnSysCommand(uint32_t id)
{
    // Windows uses the low four bits of a system command itself, so they are masked off: 0xF063
    // must still count as SC_CLOSE, 0xF060.
    const uint32_t command = id & 0xFFF0;
    if (command == SC_CLOSE) {
        // Closing minimises: the widget keeps running.
        SetToolWindow(false);
        // Notes the state before the base class minimises the window and the current state is
        // lost.
        m_nPreviousState = m_nCurrentState;
        cWidgetFrame::OnSysCommand(SC_MINIMIZE);
    } else {
        // A tool window has no taskbar button, so the style goes off before minimising;
        // ApplyStateLayout puts it back for the compact state.
        if (command == SC_MINIMIZE) SetToolWindow(false);
        cWidgetFrame::OnSysCommand(id);
    }
    // A command can change the state, so the layout is applied again; a minimised frame has
    // nothing to lay out.
    if (m_nCurrentState != kFrameStateMinimised) ApplyStateLayout();
}

int64_t cScanningWidgetFrame::OnUpdate(uint64_t wParam, int64_t)
{
    // The flags go to the logic before anything can return early, so that a request for new
    // settings is not lost while the widget is disconnecting.
    m_Logic.KeepRefreshAsked(wParam);
    const std::optional<sScanningFrameView> view = m_Logic.FrameUpdate();
    if (!view) return -1;
    // Reached only with a view, so the base class is not updated in the disconnect and delete
    // steps.
    cWidgetFrame::OnUpdate(wParam, 0);
    // Depth and icon are empty without a scanner, and the icon also for an unlisted sub-type; what
    // is shown then stays.
    if (view->nDepth) m_pDepth->SetPosition(*view->nDepth);
    if (view->nIcon) SetIcon(*view->nIcon);
    return 0;
}

void cScanningWidgetFrame::OnSize(int cx, int cy)
{
    // The gauge is made in OnCreate, and a size that comes earlier must not touch it.
    if (m_pDepth != nullptr) m_pDepth->setGeometry(0, 0, cx, cy);
}

void cScanningWidgetFrame::OnDestroy()
{
    Ui().KillTimers(this);
    cWidgetFrame::OnDestroy();
}

void cScanningWidgetFrame::OnTimer(uint64_t id)
{
    if (id == kScanRefreshTimer) OnUpdate(kScanUpdatePeriodic, 0);
}

// ---- owner ----

cScanningWidget::cScanningWidget(platform::cUiThread* desktop, platform::Clock& clock,
                                 IScanningWidgetSource& source, IMessageBox* messageBox)
    : cWidget(desktop, clock), m_Source(source), m_pMessageBox(messageBox)
{
}

cScanningWidget::~cScanningWidget()
{
    // The running bars read the source: the widget ends first.
    cWidget::Close();
}

ResultCode cScanningWidget::Init()
{
    return cWidget::Init(nullptr);
}

ResultCode cScanningWidget::Close()
{
    return cWidget::Close();
}

void cScanningWidget::PostSettingsChanged()
{
    // This flag is what makes HeaderUpdate read the profile names again and rebuild the list.
    cWidget::PostUpdate(kScanUpdateSettings, 0);
}

cScanningWidgetFrame* cScanningWidget::Frame() const
{
    // The cast holds because CreateThread makes a cScanningWidgetThread, whose InitInstance stores
    // a frame of this class. The result is null while there is no thread or it has no frame yet.
    return Thread() != nullptr ? static_cast<cScanningWidgetFrame*>(Thread()->m_pFrame) : nullptr;
}

std::unique_ptr<cWidgetThread> cScanningWidget::CreateThread()
{
    return std::make_unique<cScanningWidgetThread>(*this);
}

}  // namespace ui
