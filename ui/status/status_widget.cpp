/*
 * Runs the status window, which polls its facts instead of being told of changes. The widget
 * creates a thread object, whose InitInstance builds the frame; the frame builds the one dialog
 * that holds the controls. From then on a timer in the dialog calls the source, passes the facts
 * through StatusTexts and writes the strings into the fields. Closing goes the other way: the
 * frame asks the widget to end it.
 */
#include "ui/status/status_widget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>

#include "foundation/log/log.h"
#include "platform/desktop/qt/ui_thread.h"
#include "ui/controls/skin_edit.h"
#include "ui/controls/skin_static.h"
#include "ui/helpers/apply_fonts.h"
#include "ui/helpers/apply_skin.h"

namespace ui {
namespace {

constexpr uint64_t kRefreshTimer = 0x750;
constexpr uint32_t kRefreshMs = 200;
constexpr COLORREF kWhite = 0xFFFFFF;
// A COLORREF keeps red in its lowest byte, so 0x0078FA is blue 0x00, green 0x78 and red 0xFA.
constexpr COLORREF kStatusColour = 0x0078FA;     // RGB 250, 120, 0
constexpr COLORREF kReferenceColour = 0x008000;  // RGB 0, 128, 0
constexpr uint32_t kProbeControlPanelSection = 3;
constexpr uint32_t kExclamation = 0x30;

// One line of the grid. The table's order is the order on screen, while the field value decides
// where the control is stored.
struct sRow {
    const char* label;  // none: the field shares the row above's label
    eStatusField field;
};

// A field value left out here would have no control in m_pFields, yet OnInitDialog and OnTimer go
// through all of them.
constexpr sRow kRows[] = {{kStatusLabels[0], kFieldMachine},  {nullptr, kFieldConnection},
                          {kStatusLabels[1], kFieldProbe},    {kStatusLabels[2], kFieldStatus},
                          {kStatusLabels[3], kFieldPosition}, {kStatusLabels[4], kFieldTemperature},
                          {kStatusLabels[5], kFieldPower},    {kStatusLabels[6], kFieldClients},
                          {kStatusLabels[7], kFieldRate},     {kStatusLabels[8], kFieldReference}};

// The status bar's own fonts: "Tiny" on the labels, "TinyBold" on the fields.
sFontChoice StatusFontRule(const std::string& windowClass)
{
    if (windowClass == "Static") return {"Tiny", false};
    if (windowClass == "Edit") return {"TinyBold", false};
    return {nullptr, false};
}

class cStatusWidgetThread : public cWidgetThread {
public:
    explicit cStatusWidgetThread(cStatusWidget& owner) : m_Owner(owner) {}
    bool InitInstance() override
    {
        auto* frame = new cStatusWidgetFrame(*m_pUi, m_Owner);
        m_pFrame = frame;
        // A result other than 0 from OnCreate makes the start of the instance fail.
        return frame->OnCreate() == 0;
    }

private:
    cStatusWidget& m_Owner;
};

}  // namespace

cStatusWidgetDialog::cStatusWidgetDialog(cWidgetFrame& frame, StatusSource source,
                                         ControlPanelOpener openControlPanel)
    : cWidgetDialog(frame), m_Source(std::move(source)), m_OpenControlPanel(std::move(openControlPanel))
{
    auto* grid = new QGridLayout(this);
    int row = 0;
    // The row number advances with the field and not with the label, so a field without a label
    // gets its own line with the left cell empty: machine is on row 0, connection on row 1 and
    // probe on row 2.
    for (const sRow& entry : kRows) {
        if (entry.label != nullptr) {
            auto* label = new CSkinStatic(this);
            label->setText(entry.label);
            grid->addWidget(label, row, 0);
        }
        auto* field = new CSkinEdit(this);
        field->setReadOnly(true);
        grid->addWidget(field, row++, 1);
        m_pFields[entry.field] = field;
    }
    m_pProgress = new QProgressBar(this);
    m_pProgress->setRange(0, 100);
    grid->addWidget(m_pProgress, row++, 0, 1, 2);
    auto* tracking = new QCheckBox(kStatusLabels[9], this);
    grid->addWidget(tracking, row, 0, 1, 2);
    tracking->hide();
    // The field is a read-only edit, so its clicks are caught by a filter here rather than by a
    // signal.
    m_pFields[kFieldProbe]->installEventFilter(this);
}

void cStatusWidgetDialog::ApplyFonts()
{
    // The base goes first so that the status bar's own font rule is applied last.
    cWidgetDialog::ApplyFonts();
    ui::ApplyFonts(this, StatusFontRule);
}

// The dialog is the context object of the queued call, so Qt drops the call if the dialog is
// destroyed before the loop gets to it. The event itself is still handed to the base, matched or
// not.
bool cStatusWidgetDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Acted on from the loop, not inside the field's own event: the box it may
    // open waits, and the widget may end meanwhile.
    if (watched == m_pFields[kFieldProbe] && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        QMetaObject::invokeMethod(
            this, [this] { OnProbeClicked(); }, Qt::QueuedConnection);
    return cWidgetDialog::eventFilter(watched, event);
}

void cStatusWidgetDialog::OnProbeClicked()
{
    // Without an opener a click does nothing; the box appears only when an opener is set and
    // reports failure.
    if (m_OpenControlPanel && !m_OpenControlPanel(kProbeControlPanelSection))
        MessageBox("Unable to launch control panel", "KeltService", kExclamation);
}

bool cStatusWidgetDialog::OnInitDialog()
{
    const bool done = cWidgetDialog::OnInitDialog();
    ApplySkin(this);
    // After the skin, which gives every control its own colours.
    for (CSkinEdit* field : m_pFields) field->SetTextColor(kWhite, 1);
    // These two follow the loop, which would otherwise paint them white again.
    m_pFields[kFieldStatus]->SetTextColor(kStatusColour, 1);
    m_pFields[kFieldReference]->SetTextColor(kReferenceColour, 1);
    m_pProgress->hide();
    SetTimer(kRefreshTimer, kRefreshMs);
    // Fills the fields at once; otherwise they would stay empty for the first 200 ms.
    OnTimer(kRefreshTimer);
    return done;
}

void cStatusWidgetDialog::OnTimer(uint64_t id)
{
    if (id != kRefreshTimer) return cWidgetDialog::OnTimer(id);
    // Without a source the controls keep what they show.
    if (!m_Source) return;
    const sStatusTexts shown = StatusTexts(m_Source());
    // Indexed by eStatusField, so the entries must stand in the order of that enumeration; a
    // swapped pair would put one text into the other's field.
    const std::string* texts[kStatusFieldCount] = {
        &shown.machine,     &shown.connection, &shown.probe,   &shown.status, &shown.position,
        &shown.temperature, &shown.power,      &shown.clients, &shown.rate,   &shown.reference};
    for (int field = 0; field < kStatusFieldCount; ++field)
        m_pFields[field]->SetTextIfChanged(QString::fromStdString(*texts[field]));
    // Set before the bar is made visible, so it does not appear with the value of an earlier
    // message.
    if (shown.progressShown) m_pProgress->setValue(shown.progress);
    m_pProgress->setVisible(shown.progressShown);
}

void cStatusWidgetDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Spans the current width from left to right, so it is built anew for each paint and follows a
    // resize.
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, QColor(9, 19, 21));
    gradient.setColorAt(1, QColor(1, 66, 78));
    painter.fillRect(rect(), gradient);
}

cStatusWidgetFrame::cStatusWidgetFrame(platform::cUiThread& ui, cStatusWidget& owner)
    : cWidgetFrame(ui, "StatusWidgetFrame"), m_Owner(owner)
{
}

int cStatusWidgetFrame::OnCreate()
{
    // A caption with the close box only: no minimise or maximise box.
    setWindowFlags((windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) |
                   Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle("Kelt Status");
    auto* bar = new cStatusWidgetDialog(*this, m_Owner.Source(), m_Owner.ControlPanel());
    m_pBars[0] = bar;
    // The dialog starts its timer and reads the source in here, so the first facts are fetched
    // before the frame's own creation has finished.
    bar->OnInitDialog();
    SetStateSizes(2, 600, 350, 370, 310, 600, 350);
    SetStateSizes(0, 370, 310, 370, 310, 600, 350);
    return cWidgetFrame::OnCreate();
}

void cStatusWidgetFrame::OnClose()
{
    // The owner ends the widget, after this handler has returned.
    cStatusWidget* owner = &m_Owner;
    // Captures the owner and not the frame, because closing may destroy the frame. The owner has
    // to live until the posted call has run.
    Ui().Post([owner] { owner->Close(); });
}

cStatusWidget::cStatusWidget(platform::cUiThread* ui, platform::Clock& clock, StatusSource source,
                             ControlPanelOpener openControlPanel)
    : cWidget(ui, clock), m_Source(std::move(source)), m_OpenControlPanel(std::move(openControlPanel))
{
}

ResultCode cStatusWidget::Toggle()
{
    // The caller gets the result of whichever of the two was run.
    return IsRunning() ? Close() : Init(nullptr);
}

cStatusWidgetFrame* cStatusWidget::Frame() const
{
    // The cast relies on CreateThread, which makes only cStatusWidgetThread, whose InitInstance
    // stores a cStatusWidgetFrame. The result is null while there is no thread or no frame yet.
    return Thread() != nullptr ? static_cast<cStatusWidgetFrame*>(Thread()->m_pFrame) : nullptr;
}

std::unique_ptr<cWidgetThread> cStatusWidget::CreateThread()
{
    // The thread object keeps a reference to this widget, so the widget must outlive it.
    return std::make_unique<cStatusWidgetThread>(*this);
}

}  // namespace ui
