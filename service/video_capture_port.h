#pragma once
// The video capture widget as the main thread drives it: the widget on the
// desktop's user-interface thread, fed from the service's VideoCapture settings
// and folders, sending its frames through the API server.

#include <functional>
#include <memory>

#include "service/desktop_services.h"
#include "ui/video/video_capture_host.h"
#include "ui/video/video_capture_widget.h"

class CKeltSettings;

namespace Halvik::KeltService::APIServer {
class cOrchestrator;
}

namespace platform {
class IVideoInputs;
}

namespace ui {
class IMessageBox;
}

class cVideoCapturePort : public IVideoCaptureWidget, private ui::IVideoCaptureHost {
public:
    using ApiServer = std::function<Halvik::KeltService::APIServer::cOrchestrator*()>;

    // `desktop` null: no desktop, the widget does not start.
    cVideoCapturePort(platform::cUiThread* desktop, platform::Clock& clock, platform::IVideoInputs& inputs,
                      CKeltSettings& settings, ApiServer apiServer, ui::IMessageBox* messageBox);

    ResultCode Init() override { return m_Widget.Init(nullptr); }
    ResultCode Close() override { return m_Widget.Close(); }
    bool IsRunning() const override { return m_Widget.IsRunning(); }
    ResultCode CaptureFrame(int32_t clientId, std::span<const uint8_t> request) override
    {
        return m_Widget.CaptureFrame(clientId, request);
    }
    void ApplySettings(const sVideoCaptureSettings& settings) override { m_Widget.ApplySettings(settings); }

private:
    sVideoCaptureSettings Settings() override;
    std::string CapturedFramesFolder() override;
    std::filesystem::path PrivateFolder() override;
    uint32_t SendVideoFrameToAllClients(const std::filesystem::path& file) override;
    uint32_t SendVideoFrameToClient(const std::filesystem::path& file, int32_t clientId,
                                    int32_t imageFormat) override;
    bool OpenControlPanel() override;

    CKeltSettings& m_settings;
    ApiServer m_apiServer;
    ui::IMessageBox* m_pMessageBox;
    ui::cVideoCaptureWidget m_Widget;
};
