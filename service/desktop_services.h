#pragma once
// What the main thread uses of the desktop user interface: the notification-area
// icon, the video-capture widget and the data collector's script start. Each is
// optional: without one, the main thread does without it.

#include <cstdint>
#include <span>
#include <string>

#include "foundation/result_codes.h"
#include "foundation/settings/sections/settings_video_capture.h"

class INotificationArea {
public:
    virtual ~INotificationArea() = default;
    virtual void SetTooltip(const std::string& text) = 0;
    virtual void SetIcon(uint32_t iconId) = 0;
    virtual void ShowBalloon(const std::string& title, const std::string& text) = 0;
};

// The widget that captures video from the arm's USB camera.
class IVideoCaptureWidget {
public:
    virtual ~IVideoCaptureWidget() = default;
    // Starts the widget's thread (0 also when it runs already).
    virtual ResultCode Init() = 0;
    // Ends the widget's thread; 0 also when it does not run.
    virtual ResultCode Close() = 0;
    virtual bool IsRunning() const = 0;
    // Captures one frame for the client (-1 for none) with the request's bytes.
    virtual ResultCode CaptureFrame(int32_t clientId, std::span<const uint8_t> request) = 0;
    virtual void ApplySettings(const sVideoCaptureSettings& settings) = 0;
};

// Starts the data collector with the script that a request names.
class IScriptLauncher {
public:
    virtual ~IScriptLauncher() = default;
    // 0 when the data collector was started.
    virtual ResultCode ExecuteScript(std::span<const uint8_t> request, int32_t probeType,
                                     int32_t scannerModel, bool positionGiven, uint32_t armWord1,
                                     uint32_t armWord2, uint32_t probeModeFlags) = 0;
};
