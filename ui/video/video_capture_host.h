#pragma once
// What the video capture widget needs of the service it runs in: the
// VideoCapture settings, its folders, and the sending of frames to clients.
// Called on the widget's (user-interface) thread.

#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/settings/sections/settings_video_capture.h"

namespace ui {

class IVideoCaptureHost {
public:
    virtual ~IVideoCaptureHost() = default;
    virtual sVideoCaptureSettings Settings() = 0;
    // The CapturedFrames folder (the system's path form).
    virtual std::string CapturedFramesFolder() = 0;
    // A folder that only the service's user may write, for the frames being sent.
    virtual std::filesystem::path PrivateFolder() = 0;
    // Sends the image file to every subscribed client; 0 or the send failure.
    virtual uint32_t SendVideoFrameToAllClients(const std::filesystem::path& file) = 0;
    // Sends the image file to one client with the image format in its header.
    virtual uint32_t SendVideoFrameToClient(const std::filesystem::path& file, int32_t clientId,
                                            int32_t imageFormat) = 0;
    // Opens the control panel at the video section; false when it cannot.
    virtual bool OpenControlPanel() = 0;
};

}  // namespace ui
