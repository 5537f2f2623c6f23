/*
 * Provides the sample widget as a thread object that makes a frame, which makes a single bar.
 * Updates posted by the owner arrive in the bar's OnUpdate and its own timer in OnTimer; both
 * change a counter and redraw the two labels through Show.
 */
#include "tools/gallery/gallery_widget.h"

#include <QLabel>

#include "platform/desktop/qt/ui_thread.h"
#include "ui/widgets/widget_dialog.h"
#include "ui/widgets/widget_frame.h"

namespace gallery {

namespace {

// The wParam that marks a count of readings; the owner must post its updates with the same number.
constexpr uint64_t kReadings = 1;
constexpr uint64_t kRefreshTimer = ui::WM_WIDGET_UPDATE;

class cGalleryBar : public ui::cWidgetDialog {
public:
    explicit cGalleryBar(ui::cWidgetFrame& frame)
        : cWidgetDialog(frame), m_pReadings(new QLabel(this)), m_pTime(new QLabel(this))
    {
        m_pReadings->setGeometry(16, 16, 288, 40);
        m_pTime->setGeometry(16, 64, 288, 32);
        QFont large = m_pReadings->font();
        large.setPointSize(16);
        large.setBold(true);
        m_pReadings->setFont(large);
    }
    bool OnInitDialog() override
    {
        // Five ticks a second, the rate by which Show divides.
        SetTimer(kRefreshTimer, 200);
        Show();
        return cWidgetDialog::OnInitDialog();
    }
    int64_t OnUpdate(uint64_t wParam, int64_t lParam) override
    {
        // An update with another wParam leaves the count alone but still redraws.
        if (wParam == kReadings) m_nReadings = lParam;
        Show();
        return 0;
    }
    void OnTimer(uint64_t id) override
    {
        if (id != kRefreshTimer) return;
        ++m_nTicks;
        Show();
    }

private:
    void Show()
    {
        m_pReadings->setText(QString("%1 readings").arg(m_nReadings));
        // Whole seconds, rounded down: 12 ticks of 200 ms show as 2 s.
        m_pTime->setText(QString("Refreshed for %1 s").arg(m_nTicks / 5));
    }
    QLabel* m_pReadings;
    QLabel* m_pTime;
    int64_t m_nReadings = 0;
    int m_nTicks = 0;
};

class cGalleryFrame : public ui::cWidgetFrame {
public:
    // No key: the gallery keeps no state in the registry.
    explicit cGalleryFrame(platform::cUiThread& ui) : cWidgetFrame(ui, "") {}
    int OnCreate() override
    {
        setWindowTitle("cGalleryWidgetFrame");
        auto* bar = new cGalleryBar(*this);
        // The bar is put in its slot and initialised before the base class's OnCreate runs.
        m_pBars[0] = bar;
        bar->OnInitDialog();
        SetStateSizes(2, 320, 60, 320, 60, 320, 60);
        return cWidgetFrame::OnCreate();
    }
};

class cGalleryThread : public ui::cWidgetThread {
public:
    // m_pUi must be set before this runs, as the frame is built from it. An OnCreate result other
    // than 0 makes the start fail.
    bool InitInstance() override
    {
        auto* frame = new cGalleryFrame(*m_pUi);
        m_pFrame = frame;
        return frame->OnCreate() == 0;
    }
};

}  // namespace

std::unique_ptr<ui::cWidgetThread> cGalleryWidget::CreateThread()
{
    return std::make_unique<cGalleryThread>();
}

}  // namespace gallery
