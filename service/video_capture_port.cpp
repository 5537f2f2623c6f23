/*
 * Acts as the host of the video capture widget: the widget calls back here for its settings and
 * folders, to send captured frames through the API server, and to open the control panel.
 */
#include "service/video_capture_port.h"

#include "api/orchestrator.h"
#include "foundation/result_codes.h"
#include "foundation/settings/kelt_settings.h"
#include "movers/control_panel.h"
#include "platform/folders.h"

namespace {

constexpr uint32_t kVideoSection = 7;

}  // namespace

// The widget receives this object as its host. It is declared last, so the members the callbacks
// use are constructed before it and destroyed after it.
cVideoCapturePort::cVideoCapturePort(platform::cUiThread* desktop, platform::Clock& clock,
                                     platform::IVideoInputs& inputs, CKeltSettings& settings,
                                     ApiServer apiServer, ui::IMessageBox* messageBox)
    : m_settings(settings),
      m_apiServer(std::move(apiServer)),
      m_pMessageBox(messageBox),
      m_Widget(desktop, clock, inputs, *this)
{
}

sVideoCaptureSettings cVideoCapturePort::Settings()
{
    return m_settings.Copy(&CKeltSettings::m_VideoCapture);
}

std::string cVideoCapturePort::CapturedFramesFolder()
{
    return m_settings.Copy(&CKeltSettings::m_Directories).sCapturedFrames;
}

std::filesystem::path cVideoCapturePort::PrivateFolder()
{
    return platform::RuntimeDir() / "video";
}

uint32_t cVideoCapturePort::SendVideoFrameToAllClients(const std::filesystem::path& file)
{
    // The server is looked up for each frame, so it may appear or go away while the widget runs;
    // null gives an error code.
    auto* server = m_apiServer();
    return server != nullptr ? server->SendVideoFrameToAllClients(file.string()) : ORX_ERROR_UNKNOWN;
}

uint32_t cVideoCapturePort::SendVideoFrameToClient(const std::filesystem::path& file, int32_t clientId,
                                                   int32_t imageFormat)
{
    auto* server = m_apiServer();
    return server != nullptr ? server->SendVideoFrameToClient(file.string(), clientId, imageFormat)
                             : ORX_ERROR_UNKNOWN;
}

bool cVideoCapturePort::OpenControlPanel()
{
    // The leading :: is needed, since the method's own name hides the global function.
    return ::OpenControlPanel(kVideoSection, nullptr, m_pMessageBox);
}
