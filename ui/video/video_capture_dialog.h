#pragma once
// The video capture widget's frame and bar. The bar holds the capture, shows its
// live picture (as large as fits with the image's aspect ratio) or the reason it
// cannot, written straight onto its dark gradient, retries every second, and
// turns a grabbed frame into a file sent to the clients. Its Retry and Configure
// buttons are skinned, with icons. User-interface thread only.

#include <QImage>
#include <cstdint>
#include <string>

#include "ui/video/video_cap.h"
#include "ui/video/video_capture_widget.h"
#include "ui/widgets/widget.h"
#include "ui/widgets/widget_dialog.h"
#include "ui/widgets/widget_frame.h"

namespace ui {

class CSkinButton;
class cDrawnText;

inline constexpr uint64_t kVideoStartTimer = 1888;    // retry of the camera start
inline constexpr uint64_t kVideoPreviewTimer = 1889;  // live picture refresh
inline constexpr uint32_t kVideoRetryMs = 1000;
inline constexpr uint32_t kVideoPreviewMs = 100;

// The capture options of the VideoCapture settings (the rest at their defaults).
sVideoCaptureOptions OptionsFromSettings(const sVideoCaptureSettings& settings);

class cVideoCaptureWidgetDialog : public cWidgetDialog {
public:
    cVideoCaptureWidgetDialog(cWidgetFrame& frame, platform::IVideoInputs& inputs, platform::Clock& clock,
                              IVideoCaptureHost& host);
    ~cVideoCaptureWidgetDialog() override;

    bool OnInitDialog() override;
    void OnTimer(uint64_t id) override;
    // One try of the camera (the start message).
    void OnInitVideoCapture();
    // Grabs, saves and sends one frame for the request; 0 or the failure.
    int32_t CaptureFrame(int32_t clientId, const VideoRequestRecord* record);
    void ApplySettings(const sVideoCaptureSettings& settings);

    cVideoCap& Capture() { return m_Cap; }
    int32_t Attempts() const { return m_nAttempts; }
    std::string StatusText() const;
    bool IsStatusShown() const;
    bool IsConfigureShown() const;
    CSkinButton* RetryButton() const { return m_pRetry; }
    CSkinButton* ConfigureButton() const { return m_pConfigure; }
    // The Configure button's command.
    void OnConfigure();
    // Where the live picture is drawn.
    sPreviewRect PreviewRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Saves the grabbed frame privately, keeps a copy when asked and sends it.
    int32_t SendGrabbedFrame();
    void KeepCopy(const std::string& file, const std::string& extension);

    cVideoCap m_Cap;
    platform::Clock& m_clock;
    IVideoCaptureHost& m_host;
    CSkinButton* m_pRetry = nullptr;
    CSkinButton* m_pConfigure = nullptr;
    cDrawnText* m_pStatus = nullptr;
    int32_t m_nAttempts = 0;
    int32_t m_nClientId = -1;
    VideoRequestRecord m_Request{};
    QImage m_Preview;
};

class cVideoCaptureWidgetFrame : public cWidgetFrame {
public:
    cVideoCaptureWidgetFrame(platform::cUiThread& ui, platform::IVideoInputs& inputs, platform::Clock& clock,
                             IVideoCaptureHost& host);
    int OnCreate() override;
    cVideoCaptureWidgetDialog* Dialog() const { return static_cast<cVideoCaptureWidgetDialog*>(m_pBars[0]); }

private:
    platform::IVideoInputs& m_inputs;
    platform::Clock& m_clock;
    IVideoCaptureHost& m_host;
};

}  // namespace ui
