#pragma once
// The video capture widget: a small window with the camera's live picture that
// turns frame requests into image files sent to the clients. Its owner starts it
// (Init) and ends it (Close). The camera is tried at once and, while it fails,
// again every second with the reason shown; only the first failure is logged.
// CaptureFrame and ApplySettings come from the service's threads: both hand their
// data to the widget's thread (the first waits for the frame's result there).

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "foundation/settings/sections/settings_video_capture.h"
#include "ui/widgets/widget.h"

namespace platform {
class IVideoInputs;
}

namespace ui {

class IVideoCaptureHost;
class cVideoCaptureWidgetDialog;

inline constexpr std::size_t kVideoRequestRecordSize = 260;
using VideoRequestRecord = std::array<uint8_t, kVideoRequestRecordSize>;

class cVideoCaptureWidget : public cWidget {
public:
    cVideoCaptureWidget(platform::cUiThread* desktop, platform::Clock& clock, platform::IVideoInputs& inputs,
                        IVideoCaptureHost& host);

    // One frame for the client (-1: every subscribed client) with its request
    // record (empty: none; a shorter one is padded with zeros). 0 once the frame
    // was sent; 0x25145E14 when the widget does not run; else the failure.
    ResultCode CaptureFrame(int32_t clientId, std::span<const uint8_t> record);
    // The device, image size, flips and quality of `settings`, for the next frame
    // (the device for the next start of the camera).
    void ApplySettings(const sVideoCaptureSettings& settings);

    // User-interface thread: the running widget's dialog, or null.
    cVideoCaptureWidgetDialog* Dialog() const;

protected:
    std::unique_ptr<cWidgetThread> CreateThread() override;

private:
    platform::cUiThread* m_pDesktop;
    platform::Clock& m_clock;
    platform::IVideoInputs& m_inputs;
    IVideoCaptureHost& m_host;
};

}  // namespace ui
