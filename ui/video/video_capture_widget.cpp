/*
 * Lets other threads use the video capture window, which lives on the user-interface thread.
 * CreateThread builds the thread object, and its InitInstance makes the frame from the inputs,
 * clock and host, all held by reference. CaptureFrame goes through Send because it needs the
 * dialog's result; ApplySettings goes through Post. Both look the dialog up inside the handed-over
 * work, as the frame may not exist yet or may be gone by then.
 */
#include "ui/video/video_capture_widget.h"

#include <algorithm>

#include "foundation/log/log.h"
#include "platform/desktop/qt/ui_thread.h"
#include "ui/video/video_capture_dialog.h"

namespace ui {

namespace {

constexpr ResultCode kNotRunning = 0x25145E14;

class cVideoCaptureWidgetThread : public cWidgetThread {
public:
    cVideoCaptureWidgetThread(platform::IVideoInputs& inputs, platform::Clock& clock, IVideoCaptureHost& host)
        : m_inputs(inputs), m_clock(clock), m_host(host)
    {
    }
    bool InitInstance() override
    {
        auto* frame = new cVideoCaptureWidgetFrame(*m_pUi, m_inputs, m_clock, m_host);
        // Stored before OnCreate, so that when creation fails, End and ExitInstance find the frame
        // and delete it.
        m_pFrame = frame;
        frame->setWindowTitle("cVideoCaptureWidgetFrame");
        if (frame->OnCreate() != 0) {
            LogError("%s(%d) - %s", "cVideoCaptureWidgetThread::InitInstance", __LINE__,
                     "m_pFrame->Create -> FALSE");
            return false;
        }
        return true;
    }

private:
    platform::IVideoInputs& m_inputs;
    platform::Clock& m_clock;
    IVideoCaptureHost& m_host;
};

}  // namespace

cVideoCaptureWidget::cVideoCaptureWidget(platform::cUiThread* desktop, platform::Clock& clock,
                                         platform::IVideoInputs& inputs, IVideoCaptureHost& host)
    : cWidget(desktop, clock), m_pDesktop(desktop), m_clock(clock), m_inputs(inputs), m_host(host)
{
}

std::unique_ptr<cWidgetThread> cVideoCaptureWidget::CreateThread()
{
    return std::make_unique<cVideoCaptureWidgetThread>(m_inputs, m_clock, m_host);
}

cVideoCaptureWidgetDialog* cVideoCaptureWidget::Dialog() const
{
    // The frame is null until InitInstance has run and again after ExitInstance. The cast below
    // holds because this widget's own thread class makes the frame.
    if (Thread() == nullptr || Thread()->m_pFrame == nullptr) return nullptr;
    return static_cast<cVideoCaptureWidgetFrame*>(Thread()->m_pFrame)->Dialog();
}

ResultCode cVideoCaptureWidget::CaptureFrame(int32_t clientId, std::span<const uint8_t> record)
{
    if (!IsRunning() || m_pDesktop == nullptr) return kNotRunning;
    // The request is copied here and handed over whole: nothing of it is shared.
    VideoRequestRecord request{};
    // A record longer than 260 bytes is cut to 260.
    std::copy_n(record.begin(), std::min(record.size(), request.size()), request.begin());
    const bool given = !record.empty();
    // Stays the answer when the widget counts as running but has no dialog.
    ResultCode result = kNotRunning;
    m_pDesktop->Send([&] {
        if (cVideoCaptureWidgetDialog* dialog = Dialog(); dialog != nullptr)
            result = static_cast<ResultCode>(dialog->CaptureFrame(clientId, given ? &request : nullptr));
    });
    return result;
}

void cVideoCaptureWidget::ApplySettings(const sVideoCaptureSettings& settings)
{
    if (!IsRunning() || m_pDesktop == nullptr) return;
    // `settings` is captured by value because the caller's object may be gone when this runs.
    m_pDesktop->Post([this, settings] {
        if (cVideoCaptureWidgetDialog* dialog = Dialog(); dialog != nullptr) dialog->ApplySettings(settings);
    });
}

}  // namespace ui
