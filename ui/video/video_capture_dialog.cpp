#include "ui/video/video_capture_dialog.h"

#include <QPainter>
#include <QVBoxLayout>
#include <cstring>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "platform/clock.h"
#include "platform/desktop/qt/ui_thread.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/io/file_handle.h"
#include "platform/io/file_replace.h"
#include "platform/io/no_link_files.h"
#include "ui/controls/skin_button.h"
#include "ui/dialogs/kelt_message_box.h"
#include "ui/dialogs/program_icons.h"
#include "ui/helpers/apply_skin.h"
#include "ui/helpers/drawn_texts.h"
#include "ui/video/video_capture_host.h"
#include "ui/video/video_texts.h"

namespace ui {

namespace {

constexpr uint32_t kTextStarting = 31202;
constexpr uint32_t kTextRetrying = 31203;
constexpr uint32_t kRetryIcon = 20133;
constexpr uint32_t kConfigureIcon = 20135;
constexpr int kButtonIconSize = 32;
// The background runs between skin palette entries 15 and 16.
constexpr COLORREF kVideoGradientFrom = SkinPalette[15];
constexpr COLORREF kVideoGradientTo = SkinPalette[16];
constexpr COLORREF kVideoStatusText = SkinPalette[3];
constexpr uint32_t kNoControlPanelFlags = 0x30;  // exclamation

CSkinButton* IconButton(QWidget* parent, const char* text, uint32_t icon)
{
    auto* button = new CSkinButton(parent);
    button->setText(text);
    // The skinned button draws its image; the icon tells the same to the rest.
    button->SetImage(ProgramIcon(icon));
    button->setIcon(button->Image());
    button->setIconSize(QSize(kButtonIconSize, kButtonIconSize));
    return button;
}

bool Exists(const std::filesystem::path& file)
{
    platform::FileHandle handle;
    return handle.Open(file, platform::FileAccess::Read, platform::FileDisposition::OpenExistingNoLink);
}

}  // namespace

sVideoCaptureOptions OptionsFromSettings(const sVideoCaptureSettings& settings)
{
    sVideoCaptureOptions options;
    options.DevicePath = settings.sDevicePath;
    options.DeviceName = settings.sDeviceName;
    options.ImageWidth = static_cast<int32_t>(std::min<uint32_t>(settings.dwImageWidth, INT32_MAX));
    options.ImageHeight = static_cast<int32_t>(std::min<uint32_t>(settings.dwImageHeight, INT32_MAX));
    options.FlipHorizontal = settings.bFlipHorizontal;
    options.FlipVertical = settings.bFlipVertical;
    options.JPEGQuality = static_cast<int32_t>(std::min<uint32_t>(settings.dwJPEGQuality, 100));
    return options;
}

cVideoCaptureWidgetDialog::cVideoCaptureWidgetDialog(cWidgetFrame& frame, platform::IVideoInputs& inputs,
                                                     platform::Clock& clock, IVideoCaptureHost& host)
    : cWidgetDialog(frame), m_Cap(inputs, clock), m_clock(clock), m_host(host)
{
    auto* layout = new QVBoxLayout(this);
    m_pStatus = new cDrawnText(this);
    m_pStatus->SetTextColour(kVideoStatusText);
    m_pRetry = IconButton(this, "Retry", kRetryIcon);
    m_pConfigure = IconButton(this, "Configure", kConfigureIcon);
    layout->addWidget(m_pStatus, 1);
    layout->addWidget(m_pRetry);
    layout->addWidget(m_pConfigure);
    QObject::connect(m_pRetry, &QPushButton::clicked, this, [this] { OnInitVideoCapture(); });
    QObject::connect(m_pConfigure, &QPushButton::clicked, this, [this] { OnConfigure(); });
}

void cVideoCaptureWidgetDialog::OnConfigure()
{
    if (m_host.OpenControlPanel()) return;
    LogError("%s", "Unable to launch control panel");
    // A notice: the widget's thread goes on while the box is open.
    KeltMessageBoxNotice(Frame().Ui(), this, "Unable to launch control panel", "Error", kNoControlPanelFlags);
}

cVideoCaptureWidgetDialog::~cVideoCaptureWidgetDialog()
{
    KillTimer(kVideoStartTimer);
    KillTimer(kVideoPreviewTimer);
    m_Cap.Close();
}

bool cVideoCaptureWidgetDialog::OnInitDialog()
{
    if (!cWidgetDialog::OnInitDialog()) {
        LogError("%s(%d) - %s", "cVideoCaptureWidgetDialog::OnInitDialog", __LINE__,
                 "cWidgetDialog::OnInitDialog -> FALSE");
        return false;
    }
    m_bHorizontalGradient = false;
    m_crGradientFrom = kVideoGradientFrom;
    m_crGradientTo = kVideoGradientTo;
    ApplySkin(this);
    // The camera starts as soon as the window is up.
    QMetaObject::invokeMethod(
        this, [this] { OnInitVideoCapture(); }, Qt::QueuedConnection);
    return true;
}

void cVideoCaptureWidgetDialog::OnTimer(uint64_t id)
{
    if (id == kVideoStartTimer) {
        OnInitVideoCapture();
    } else if (id == kVideoPreviewTimer && m_Cap.IsRunning()) {
        m_Preview = m_Cap.PreviewFrame();
        update();
    }
}

void cVideoCaptureWidgetDialog::OnInitVideoCapture()
{
    KillTimer(kVideoStartTimer);
    ++m_nAttempts;
    m_pStatus->setText(QString::fromStdString(VideoText(kTextStarting, "Starting video capture...")));
    m_pStatus->show();
    m_pRetry->hide();
    // Repeated failures are logged once.
    m_Cap.m_bErrorLogging = m_nAttempts == 1;
    m_Cap.m_Options = OptionsFromSettings(m_host.Settings());
    const char* failure = m_Cap.DeviceExists() != 0   ? "Device has not been found"
                          : m_Cap.Init() != 0         ? "Unable to initialize camera"
                          : m_Cap.StartCapture() != 0 ? "Unable to start capture"
                                                      : nullptr;
    if (failure == nullptr) {
        m_pStatus->hide();
        m_pConfigure->hide();
        SetTimer(kVideoPreviewTimer, kVideoPreviewMs);
    } else {
        if (m_nAttempts == 1)
            LogError("%s(%d) - %s", "cVideoCaptureWidgetDialog::OnInitVideoCapture", __LINE__, failure);
        m_pStatus->setText(QString::fromStdString(platform::Format(
            "%s\r\n\r\n%s", m_Cap.GetLastErrorText(), VideoText(kTextRetrying, "Retrying every second..."))));
        m_pStatus->show();
        m_pConfigure->show();
        SetTimer(kVideoStartTimer, kVideoRetryMs);
    }
    update();
}

void cVideoCaptureWidgetDialog::ApplySettings(const sVideoCaptureSettings& settings)
{
    m_Cap.m_Options = OptionsFromSettings(settings);
}

int32_t cVideoCaptureWidgetDialog::CaptureFrame(int32_t clientId, const VideoRequestRecord* record)
{
    m_nClientId = clientId;
    // A request without a record asks for nothing of what the previous one did.
    m_Request = record != nullptr ? *record : VideoRequestRecord{};
    if (const int32_t code = m_Cap.CaptureFrame(); code != 0) return code;
    return SendGrabbedFrame();
}

int32_t cVideoCaptureWidgetDialog::SendGrabbedFrame()
{
    const sVideoCaptureSettings settings = m_host.Settings();
    const std::string extension = settings.lImageFormat == 1 ? ".bmp" : ".jpeg";
    const std::filesystem::path folder = m_host.PrivateFolder();
    std::filesystem::path file;
    platform::FileHandle handle;
    if (!platform::EnsureFolder(folder, 0700) ||
        !platform::FolderTrustProblem(folder, platform::FolderTrust::Owner).empty() ||
        !handle.CreatePrivate(folder, "tmpvideocaptureframe", file)) {
        LogError("Cannot create a private file in '%s'", folder.string());
        return kVideoCapFailed;
    }
    handle.Close();
    // The encoder follows the extension; the bytes go to the private file.
    const std::string target = file.string() + extension;
    int32_t result = m_Cap.SaveImage(target);
    if (result != 0) {
        LogError("cVideoCap::SaveImage -> %ld", static_cast<long>(result));
        platform::DeleteFile(file);
        return result;
    }
    platform::DeleteFile(file);
    int32_t requested = 0;
    std::memcpy(&requested, m_Request.data(), sizeof requested);
    if (settings.bStoreAllCapturedFramesToDisk || (m_nClientId != -1 && requested == 1))
        KeepCopy(target, extension);
    const uint32_t sent = m_nClientId == -1
                              ? m_host.SendVideoFrameToAllClients(target)
                              : m_host.SendVideoFrameToClient(target, m_nClientId, settings.lImageFormat);
    platform::DeleteFile(target);
    if (sent != 0) result = static_cast<int32_t>(sent);
    // The preview runs on after the grab.
    m_Cap.StopCapture();
    m_Cap.StartCapture();
    return result;
}

void cVideoCaptureWidgetDialog::KeepCopy(const std::string& file, const std::string& extension)
{
    const platform::SystemTime now = m_clock.LocalTime();
    const std::string day = platform::Format("%s\\%04lu%02lu%02lu", m_host.CapturedFramesFolder(), now.wYear,
                                             now.wMonth, now.wDay);
    // The day folder may have been planted as a link before it was due: it is never followed.
    if (!platform::MakeFolderNoLink(platform::ToNativePath(day))) {
        LogError("Cannot create '%s'", day);
        return;
    }
    const std::string stem =
        platform::Format("%s\\%02lu%02lu%02lu", day, now.wHour, now.wMinute, now.wSecond);
    // Copies of the same second get a counter, so none replaces another.
    std::string copy = stem + extension;
    for (int n = 1; Exists(platform::ToNativePath(copy)); ++n)
        copy = platform::Format("%s_%d%s", stem, n, extension);
    std::string bytes;
    platform::FileHandle in;
    uint64_t size = 0;
    std::size_t read = 0;
    if (in.Open(file, platform::FileAccess::Read, platform::FileDisposition::OpenExisting) &&
        in.GetSize(size)) {
        bytes.resize(size);
        if (!in.Read(bytes.data(), bytes.size(), read) || read != size) bytes.clear();
    }
    if (!bytes.empty() && platform::ReplaceFileContent(platform::ToNativePath(copy), bytes))
        LogTrace("'%s' saved", copy);
    else
        LogError("CopyFile -> %ld", static_cast<long>(platform::GetLastError()));
}

std::string cVideoCaptureWidgetDialog::StatusText() const
{
    return m_pStatus->text().toStdString();
}
bool cVideoCaptureWidgetDialog::IsStatusShown() const
{
    return !m_pStatus->isHidden();
}
bool cVideoCaptureWidgetDialog::IsConfigureShown() const
{
    return !m_pConfigure->isHidden();
}

sPreviewRect cVideoCaptureWidgetDialog::PreviewRect() const
{
    return LayoutPreview(width(), height(), m_Cap.m_Options.ImageWidth, m_Cap.m_Options.ImageHeight);
}

void cVideoCaptureWidgetDialog::paintEvent(QPaintEvent* event)
{
    cWidgetDialog::paintEvent(event);
    QPainter painter(this);
    // The status stands directly on the gradient.
    DrawChildTexts(painter, *this);
    if (m_Preview.isNull() || !m_Cap.IsRunning()) return;
    const sPreviewRect rect = PreviewRect();
    painter.drawImage(QRect(rect.left, rect.top, rect.width, rect.height), m_Preview);
}

cVideoCaptureWidgetFrame::cVideoCaptureWidgetFrame(platform::cUiThread& ui, platform::IVideoInputs& inputs,
                                                   platform::Clock& clock, IVideoCaptureHost& host)
    : cWidgetFrame(ui, "VideoCaptureFrame"), m_inputs(inputs), m_clock(clock), m_host(host)
{
}

int cVideoCaptureWidgetFrame::OnCreate()
{
    auto* dialog = new cVideoCaptureWidgetDialog(*this, m_inputs, m_clock, m_host);
    m_pBars[0] = dialog;
    if (!dialog->OnInitDialog()) {
        LogError("%s(%d) - %s", "cVideoCaptureWidgetFrame::OnCreate", __LINE__, "m_pDialog->Create -> FALSE");
        return -1;
    }
    setWindowTitle("Kelt Video capture");
    // A caption without minimise and maximise boxes; the size is fixed.
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    SetStateSizes(kFrameStateNormal, 320, 240, 320, 240, 320, 240);
    return cWidgetFrame::OnCreate();
}

}  // namespace ui
