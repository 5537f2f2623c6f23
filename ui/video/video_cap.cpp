#include "ui/video/video_cap.h"

#include <QDateTime>
#include <QTimeZone>

#include "foundation/log/log.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/io/file_replace.h"
#include "ui/video/video_image.h"
#include "ui/video/video_texts.h"

namespace ui {

namespace {

constexpr uint32_t kTextNoDevice = 70204;
constexpr uint32_t kTextDeviceMissing = 70221;

}  // namespace

sPreviewRect LayoutPreview(int32_t windowWidth, int32_t windowHeight, int32_t imageWidth, int32_t imageHeight)
{
    if (imageWidth <= 0 || imageHeight <= 0) return {0, 0, windowWidth, windowHeight};
    sPreviewRect rect{0, 0, windowWidth, windowHeight};
    // Integer arithmetic on the ratio imageWidth / imageHeight.
    if (int64_t{windowHeight} * imageWidth > int64_t{windowWidth} * imageHeight)
        rect.height = static_cast<int32_t>(int64_t{windowWidth} * imageHeight / imageWidth);
    else
        rect.width = static_cast<int32_t>(int64_t{windowHeight} * imageWidth / imageHeight);
    rect.left = (windowWidth - rect.width) / 2;
    rect.top = (windowHeight - rect.height) / 2;
    return rect;
}

cVideoCap::cVideoCap(platform::IVideoInputs& inputs, platform::Clock& clock)
    : m_inputs(inputs), m_clock(clock)
{
}

cVideoCap::~cVideoCap()
{
    if (m_bInitialized) Close();
}

void cVideoCap::Fail(const char* method, const std::string& text)
{
    m_sLastError = text;
    if (m_bErrorLogging) LogError("%s(%d) - %s", method, __LINE__, text);
}

int32_t cVideoCap::DeviceExists()
{
    m_sLastError.clear();
    if (m_Options.DevicePath.empty()) {
        Fail("cVideoCap::DeviceExists", VideoText(kTextNoDevice, "No video capture device selected"));
        return kVideoCapFailed;
    }
    for (const platform::sVideoDevice& device : m_inputs.Devices())
        if (device.sPath == m_Options.DevicePath) return 0;
    const std::string missing = VideoText(kTextDeviceMissing, "Video capture device '%s' not found");
    Fail("cVideoCap::DeviceExists", platform::Format(missing, m_Options.DeviceName));
    return kVideoCapNotFound;
}

int32_t cVideoCap::Init()
{
    m_sLastError.clear();
    if (m_bInitialized) return 0;
    m_bRunning = false;
    LogTrace("Available video capture devices:");
    const auto devices = m_inputs.Devices();
    const platform::sVideoDevice* chosen = nullptr;
    for (const platform::sVideoDevice& device : devices) {
        LogTrace("  Name=%s, Path=%s", device.sName, device.sPath);
        // The first device that matches is bound; later ones with the same path are not.
        if (chosen == nullptr && (m_Options.DevicePath.empty() || device.sPath == m_Options.DevicePath))
            chosen = &device;
    }
    std::string error;
    if (chosen != nullptr) m_pStream = m_inputs.Open(chosen->sPath, error);
    if (m_pStream == nullptr) {
        Fail("cVideoCap::Init", error.empty() ? VideoText(kTextNoDevice, "No video capture device") : error);
        Close();
        return kVideoCapFailed;
    }
    m_Options.DeviceName = chosen->sName;
    m_Options.DevicePath = chosen->sPath;
    LogTrace("Selected device: Name=%s, Path=%s", chosen->sName, chosen->sPath);
    // A later build asks for the size the first one found.
    m_pStream->SelectSize(m_RememberedSize);
    m_RememberedSize = m_pStream->CurrentSize();
    m_bInitialized = true;
    return 0;
}

int32_t cVideoCap::StartCapture()
{
    if (!m_bInitialized || m_pStream == nullptr) {
        Fail("cVideoCap::StartCapture", "Not initialized");
        return kVideoCapFailed;
    }
    std::string error;
    if (!m_pStream->Start(error)) {
        Fail("cVideoCap::StartCapture", error);
        return kVideoCapFailed;
    }
    m_bRunning = true;
    return 0;
}

int32_t cVideoCap::StopCapture()
{
    if (!m_bInitialized || m_pStream == nullptr) {
        Fail("cVideoCap::StopCapture", "Not initialized");
        return kVideoCapFailed;
    }
    m_pStream->Stop();
    m_bRunning = false;
    return 0;
}

int32_t cVideoCap::CaptureFrame()
{
    LogTrace("%s...", "cVideoCap::CaptureFrame");
    m_bGrabbed = false;
    if (m_pStream == nullptr || !m_bRunning) {
        Fail("cVideoCap::CaptureFrame", "Not initialized");
        return kVideoCapFailed;
    }
    std::string error;
    if (!m_pStream->Grab(m_Grabbed, error)) {
        Fail("cVideoCap::CaptureFrame", error);
        return kVideoCapFailed;
    }
    m_bGrabbed = true;
    return 0;
}

QImage cVideoCap::PreviewFrame()
{
    platform::sVideoFrame frame;
    std::string error;
    if (m_pStream == nullptr || !m_bRunning || !m_pStream->Grab(frame, error)) return {};
    QImage image = FrameToImage(frame);
    if (!image.isNull() && m_Options.bCrop) {
        const QRect crop =
            QRect(m_Options.nCropLeft, m_Options.nCropTop, m_Options.nCropWidth, m_Options.nCropHeight) &
            image.rect();
        if (!crop.isEmpty()) image = image.copy(crop);
    }
    return image;
}

int32_t cVideoCap::SaveImage(const std::string& path)
{
    const auto fail = [&](const std::string& text) {
        m_sLastError = text;
        LogError("%s(%d) - %s", "cVideoCap::SaveImage", __LINE__, text);
        return kVideoCapFailed;
    };
    if (!m_bGrabbed || m_pStream == nullptr) return fail("No frame grabbed");
    const QImage frame = FrameToImage(m_Grabbed);
    if (frame.isNull()) return fail("The frame is shorter than its rows");
    // The image may be at most as large as the device's largest picture.
    const platform::sVideoSize largest = platform::LargestSize(m_pStream->Sizes());
    if (m_Options.ImageWidth <= 0 || m_Options.ImageHeight <= 0 ||
        static_cast<uint32_t>(m_Options.ImageWidth) > std::max(largest.width, m_Grabbed.width) ||
        static_cast<uint32_t>(m_Options.ImageHeight) > std::max(largest.height, m_Grabbed.height))
        return fail(
            platform::Format("Invalid image size %ld x %ld", m_Options.ImageWidth, m_Options.ImageHeight));
    QImage image = ShapeImage(frame, m_Options);
    DrawLogo(image, m_Options);
    if (m_Options.bShowDate || m_Options.bShowTime) {
        const platform::UnixMillis now = m_clock.Now();
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(now), Qt::OffsetFromUTC,
                                                               m_clock.UtcOffsetMinutes(now) * 60);
        DrawCaption(image, m_Options, CaptionDateTime(m_Options, local));
    } else {
        DrawCaption(image, m_Options, {});
    }
    QByteArray bytes;
    std::string error;
    if (!EncodeImage(image, path, m_Options.JPEGQuality, bytes, error)) return fail(error);
    if (!platform::ReplaceFileContent(
            platform::ToNativePath(path),
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
        return fail("image->Save -> cannot write " + path);
    return 0;
}

int32_t cVideoCap::Close()
{
    if (m_pStream != nullptr) m_pStream->Stop();
    m_pStream.reset();
    m_bRunning = false;
    m_bInitialized = false;
    m_bGrabbed = false;
    return 0;
}

}  // namespace ui
