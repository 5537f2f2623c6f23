#pragma once
// cVideoCap: still pictures from a video input device. It picks the camera by
// its device path, streams it for the owner's live preview, grabs one frame when
// asked and writes it as JPEG, BMP or GIF at the configured image size,
// optionally cropped and flipped, with the logo and caption drawn on it.
// Results: 0, 1287 for a failure, 1168 when DeviceExists misses the device; the
// last error text says why. Lives on its owner's user-interface thread.

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/video/video_capture.h"
#include "ui/video/video_capture_options.h"

namespace platform {
class Clock;
}

namespace ui {

inline constexpr int32_t kVideoCapFailed = 1287;    // ERROR_UNIDENTIFIED_ERROR
inline constexpr int32_t kVideoCapNotFound = 1168;  // ERROR_NOT_FOUND

// Where the preview of a video goes in a window: the image's aspect ratio, as
// large as fits, centred.
struct sPreviewRect {
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool operator==(const sPreviewRect&) const = default;
};
sPreviewRect LayoutPreview(int32_t windowWidth, int32_t windowHeight, int32_t imageWidth,
                           int32_t imageHeight);

class cVideoCap {
public:
    cVideoCap(platform::IVideoInputs& inputs, platform::Clock& clock);
    virtual ~cVideoCap();
    cVideoCap(const cVideoCap&) = delete;
    cVideoCap& operator=(const cVideoCap&) = delete;

    // 0 when a camera with exactly the configured DevicePath is present.
    int32_t DeviceExists();
    // Opens the camera (0 at once when open already).
    int32_t Init();
    int32_t StartCapture();
    int32_t StopCapture();
    // Grabs one frame; it stays until the next grab, for SaveImage.
    int32_t CaptureFrame();
    int32_t SaveImage(const std::string& path);
    int32_t Close();
    std::string GetLastErrorText() const { return m_sLastError; }

    // The live picture: the next frame of the running capture, as the saved
    // image's crop shows it; null when there is none.
    QImage PreviewFrame();

    bool IsInitialized() const { return m_bInitialized; }
    bool IsRunning() const { return m_bRunning; }
    platform::sVideoSize CaptureSize() const { return m_RememberedSize; }

    sVideoCaptureOptions m_Options;
    bool m_bErrorLogging = true;

private:
    void Fail(const char* method, const std::string& text);

    platform::IVideoInputs& m_inputs;
    platform::Clock& m_clock;
    bool m_bInitialized = false;
    bool m_bRunning = false;
    std::string m_sLastError;
    platform::sVideoSize m_RememberedSize{0, 240};
    std::unique_ptr<platform::IVideoStream> m_pStream;
    platform::sVideoFrame m_Grabbed;
    bool m_bGrabbed = false;
};

}  // namespace ui
