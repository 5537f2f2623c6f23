// cVentrelTrackerMoverMX: construction, connection, the kinematic model, the arm
// information, the status texts, the sounds and the close-down.
#include "trackers/mx_tracker_mover.h"

#include "trackers/mx_tracker_errors.h"

#include "foundation/files/sound_file.h"
#include "foundation/operator/error_box.h"
#include "foundation/translation/trans_engine.h"
#include "movers/kinetra_kinematics.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "scanners/scanner_services.h"

namespace {

constexpr std::size_t kBannerWidth = 76;
constexpr std::size_t kStatusChars = 100;
constexpr uint32_t kTextConnected = 10080;
constexpr uint32_t kTextServerUnreachable = 10164;

std::string DisconnectedBanner()
{
    const std::string full(kBannerWidth, '*');
    // Each side takes half of what the 14 characters of " DISCONNECTED " leave of the width: (76 -
    // 14) / 2 = 31 stars, and 31 + 14 + 31 is again 76. Another word needs the 14 changed with it.
    const std::string side((kBannerWidth - 14) / 2, '*');
    return full + "\r\n" + side + " DISCONNECTED " + side + "\r\n" + full + "\r\n";
}

// A widget owned by the options wins over the plain pointer. The link gets a raw pointer, which
// stays valid when the options move into m_Options, since moving a unique_ptr leaves its object in
// place.
sMXAPIOptions LinkOptions(const sMoverContext& context, sMXTrackerMoverOptions& options)
{
    return sMXAPIOptions{.settings = context.settings,
                         .clock = context.clock,
                         .socketFactory = options.socketFactory,
                         .pWidget = options.widget ? options.widget.get() : options.pWidget};
}

}  // namespace

std::string TrackerSpecsPath(const CKeltSettings& settings)
{
    return platform::Format("%s\\ArmSpecs\\%s", settings.Copy(&CKeltSettings::m_Directories).sCommonAppData,
                            cVentrelTrackerMoverMX::kSpecsFileName);
}

// Base classes are built before members, so LinkOptions reads the options while they are still
// whole; only then does m_Options take them over.
cVentrelTrackerMoverMX::cVentrelTrackerMoverMX(const sMoverContext& context, sMXTrackerMoverOptions options)
    : CPCMM(context), cMXAPI(LinkOptions(context, options)), m_Options(std::move(options))
{
    m_eMoverType = MOVER_TRACKER_MX;
}

// Members die before base classes, so a widget owned by m_Options is gone before the cMXAPI part
// is destroyed. That is one more reason to close the link here.
cVentrelTrackerMoverMX::~cVentrelTrackerMoverMX()
{
    if (m_context.dwLoggingLevel > 9) LogInfo("%s ...", "cVentrelTrackerMoverMX::~cVentrelTrackerMoverMX");
    // The receive thread reads this object: it ends before the mover goes.
    cMXAPI::Close();
    CloseScanner();
}

// An empty text is ignored, and a text equal to the stored one is not logged again. A failure that
// repeats in the same words makes one log entry until the stored text changes.
void cVentrelTrackerMoverMX::StoreError(const cGuardSite& site, const std::string& text)
{
    std::string stored;
    if (text.empty() || GetLastErrorText(stored) == text) return;
    SetLastErrorText(text);
    LogCaughtError(site, text.c_str());
}

// Starts the link, loads the kinematic model and fills the arm information, in that order; a raise
// at one step skips the rest. linkStarted tells a link that never came up from a later failure,
// because only the latter leaves a link to close here.
ResultCode cVentrelTrackerMoverMX::PreparePCMM(CKeltSettings& settings)
{
    constexpr const char* kMethod = "cVentrelTrackerMoverMX::PreparePCMM";
    if (m_context.dwLoggingLevel > 9) LogInfo("%s ...", kMethod);
    CPCMM::PreparePCMM(settings);
    bool linkStarted = false;
    ResultCode result = ORX_ERROR_UNKNOWN;
    const ResultCode final = KELT_STORING_ERROR(kMethod, result, [&]() -> ResultCode {
        if (cMXAPI::Init() != 0) {
            const ResultCode code = GetLastErrorCode();
            RaiseError("%s (0x%lX, %s)", GlobalTransEngine().GetString(kTextServerUnreachable), code,
                       ::GetErrorText(code));
        }
        linkStarted = true;
        if (Kinetra_Init() != 0) RaiseError("");  // Kinetra_Init stored its own text
        GetMoverData();
        LogInfo("%s OK", kMethod);
        return 0;
    });
    if (final == 0) {
        m_bCommunicationOK = true;
        SetLastErrorText({});
    } else if (linkStarted) {
        // The next attempt starts a link of its own: this one ends now.
        cMXAPI::Close();
    }
    // Taken only to publish the outcome, after the connection and model work. FinishStatus writes
    // the live arm information, so it must run before CopyLiveToSnapshot passes that on to the
    // snapshot GetStatusText reads.
    std::lock_guard lock(m_csRecord);
    FinishStatus(final == 0);
    CopyLiveToSnapshot();
    return final;
}

void cVentrelTrackerMoverMX::WriteStatusText(const std::string& text)
{
    sArmInfo& info = m_pLive->ArmInfo;
    // Cleared first, so that a short text leaves no tail of a longer one behind it.
    std::fill(std::begin(info.wszStatusText), std::end(info.wszStatusText), u'\0');
    platform::WriteUtf16Field(platform::CutToUtf16Units(text, kStatusChars),
                              std::as_writable_bytes(std::span(info.wszStatusText)));
}

void cVentrelTrackerMoverMX::FinishStatus(bool ok)
{
    sArmInfo& info = m_pLive->ArmInfo;
    if (!ok) {
        std::string text;
        info.dwDataStatus = 0;
        WriteStatusText(GetLastErrorText(text));
        return;
    }
    info.dwDataStatus = 1;
    WriteStatusText(GlobalTransEngine().GetString(kTextConnected));
}

ResultCode cVentrelTrackerMoverMX::ApplySettingsChanges()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    ui::cErrorBox errorBox(m_context.pMessageBox);
    return KELT_GUARDED("cVentrelTrackerMoverMX::ApplySettingsChanges", result, errorBox.Policy(),
                        [&]() -> ResultCode {
                            if (const ResultCode code = CPCMM::ApplySettingsChanges(); code != 0)
                                RaiseError("");
                            return 0;
                        });
}

// The model lock is held for the whole reload, from freeing the old model to the last step on the
// new one. m_pKinetra is set before the steps that can fail, so only a return of 0 tells that the
// model is ready.
ResultCode cVentrelTrackerMoverMX::Kinetra_Init()
{
    constexpr const char* kMethod = "cVentrelTrackerMoverMX::Kinetra_Init";
    std::lock_guard modelLock(m_csKinetra);
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_STORING_ERROR(kMethod, result, [&]() -> ResultCode {
        if (m_context.dwLoggingLevel > 9) LogInfo("%s ...", kMethod);
        Kinetra_Free();
        LogInfo("Using Kinetra.dll v%s\r\n", KinetraVersionText());
        auto owned =
            std::make_unique<cKinetraKinematics>(std::make_unique<kinematics::cKinetra>(m_context.clock));
        kinematics::cKinetra& model = owned->Model();
        m_pKinetra = std::move(owned);
        const std::string path = TrackerSpecsPath(m_context.settings);
        LogInfo("Specs used = '%s'", path);
        const auto check = [](ResultCode code, const char* call) {
            if (code != 0) RaiseError("m_pKinetra->%s -> 0x%lx (%s)", call, code, ::GetErrorText(code));
        };
        // The first non-zero code raises with the name of its call in the text, and the calls
        // after it are not made.
        check(model.InitUsingSpecsBlobFile(platform::ToNativePath(path).string()), "InitUsingSpecsBlobFile");
        check(model.SelectAssemblyUsingIndex(0), "SelectAssemblyUsingIndex(0)");
        check(model.InitSubModels(), "InitSubModels");
        LogInfo("%s OK", kMethod);
        SetLastErrorText({});
        return 0;
    });
}

bool cVentrelTrackerMoverMX::GetMoverData()
{
    sArmInfo& info = m_pLive->ArmInfo;
    info.dwEncoderBoardCount = 3;
    // Keeps the low 32 bits: 4294967297 would become 1. As text that is at most 10 digits, well
    // inside the 39 characters the write is limited to.
    const uint32_t serial = static_cast<uint32_t>(GetSystemStatus().llValue5);
    std::fill(std::begin(info.wszSerialNumber), std::end(info.wszSerialNumber), u'\0');
    platform::WriteUtf16Field(platform::Format("%lu", serial),
                              std::as_writable_bytes(std::span(info.wszSerialNumber).first(39)));
    info.dwSerialNumber = serial;
    info.nMoverType = m_eMoverType;
    info.dwComponentIdCount = 1;
    info.qwComponentIds[0] = 1;
    info.bRemoteMouse = m_RemoteMouse.IsOn() ? 1 : 0;
    // GetStatusText tests this flag first: at 0 it would show text 30042 and never reach the probe
    // and step checks.
    info.bAllAxesReset = 1;
    std::fill(std::begin(info.btResetDone), std::end(info.btResetDone), uint8_t{1});
    info.bVideoCaptureOpen = 0;
    info.bHeadLight = m_bHasHeadLight ? 1 : 0;
    info.dwPerformanceLevel = 0;
    info.dwArmVersion = 0;
    return true;
}

ResultCode cVentrelTrackerMoverMX::GetAxesResetStatus(std::array<uint32_t, 8>& states)
{
    // A tracker has no axes to reset; success is 0, as every mover reports it.
    states.fill(0);
    m_bCommunicationOK = true;
    return 0;
}

ResultCode cVentrelTrackerMoverMX::GetStatusText(bool& show, std::string& text, uint32_t& iconCode)
{
    // The snapshot lock only: the data cycle holds the record lock across the
    // tracker's answers (up to 2 s when a scan starts or stops), and the requests
    // and the notification area must not wait for them. The probe is the copy the
    // cycle left beside the snapshot.
    std::lock_guard snapshotLock(m_csSnapshot);
    if (!m_bCommunicationOK) return ORX_ERROR_NOT_INITIALIZED;
    show = false;
    text.clear();
    iconCode = 0;
    const cTransEngine& trans = GlobalTransEngine();
    const sCurrentProbe& probe = m_StatusProbe;
    const auto showText = [&](std::string shown) {
        show = true;
        text = std::move(shown);
    };
    // The first condition that holds picks the text, so the order is a priority: with neither
    // probe nor scanner, 30023 is shown and not 30057. When none holds, the step is Ready and show
    // stays false with an empty text.
    if (m_pSnapshot->ArmInfo.bAllAxesReset == 0)
        showText(trans.GetString(30042));
    else if (probe.qwProbeId == kNoProbeId)
        showText(trans.GetString(30023));
    else if (!probe.bScannerPresent)
        showText(trans.GetString(30057));
    else if ((probe.dwStatusFlags & kProbeFlagQualified) == 0)
        showText(trans.GetString(60036));
    else if ((probe.dwStatusFlags & kProbeFlagQualificationAcceptable) == 0)
        showText(trans.GetString(60037));
    else if (GetStep() != MX_STEP_READY)
        showText(GetStepText());
    return 0;
}

ResultCode cVentrelTrackerMoverMX::GetMoverStatistics(std::string& text)
{
    // The pair is all queued records, then those of kind 5, and the text turns it round: 3 queued,
    // 2 of them of kind 5, gives "Mover events=2/3".
    const auto [total, continuous] = GetMeasurementCountWithKind(5);
    text = platform::Format("Mover events=%ld/%ld", static_cast<long>(continuous), static_cast<long>(total));
    return 0;
}

ResultCode cVentrelTrackerMoverMX::SpeakerSound(uint32_t, uint32_t)
{
    // Every sound of the main thread plays the Default sound file on the PC.
    const std::string file = m_context.settings.Copy(&CKeltSettings::m_Sounds).sDefault;
    const std::string folder = m_context.settings.Copy(&CKeltSettings::m_Directories).sSoundFiles;
    return PlaySoundFile(file, folder) ? ResultCode{0} : ResultCode{ORX_ERROR_FILE_ACCESS};
}

bool cVentrelTrackerMoverMX::CloseDownArm()
{
    if (m_context.dwLoggingLevel > 9) LogInfo("%s ...", "cVentrelTrackerMoverMX::CloseDownArm");
    cMXAPI::Close();
    // Reads and clears the flag in one step, so a second close without new data in between finds
    // false and logs no banner.
    const bool wasReceiving = m_bDataReceived.exchange(false);
    m_bCommunicationOK = false;
    if (wasReceiving) LogInfo("%s", DisconnectedBanner());
    return true;
}

bool cVentrelTrackerMoverMX::HasScanner()
{
    std::lock_guard lock(m_csRecord);
    return m_pScanner != nullptr;
}

// A failing Close is only logged and the scanner is released all the same, so that ScanningInit,
// which refuses while one exists, can make a new one.
void cVentrelTrackerMoverMX::CloseScanner()
{
    if (m_pScanner == nullptr) return;
    if (const ResultCode code = m_pScanner->Close(); code != 0)
        LogError("m_pScanner->Close -> 0x%lx (%s)", code, ::GetErrorText(code));
    m_pScanner.reset();
}

// An existing scanner is kept, not replaced. If the factory returns null, the pointer stays null
// and a later call may try again.
ResultCode cVentrelTrackerMoverMX::ScanningInit()
{
    if (m_pScanner != nullptr) return ORX_ERROR_ALREADY_EXISTS;
    if (!m_Options.makeScanner) return ORX_ERROR_NOT_IMPLEMENTED;
    m_pScanner = m_Options.makeScanner();
    return m_pScanner != nullptr ? ResultCode{0} : ResultCode{ORX_ERROR_UNKNOWN};
}
