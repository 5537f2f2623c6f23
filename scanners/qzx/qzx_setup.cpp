// CQZx: the camera set-up on connection and after new settings: identity,
// generation, profile, correction tables, field of view, LEDs, exposure, frame
// rate, bandwidth and trigger mode.

#include <algorithm>
#include <cstring>

#include "foundation/error_raising.h"
#include "foundation/text/version_text.h"
#include "foundation/translation/trans_engine.h"
#include "platform/format.h"
#include "scanners/qzx/qzx.h"
#include "scanners/qzx/qzx_description.h"
#include "scanners/qzx/qzx_show.h"
#include "scanners/qzx/qzx_table_files.h"
#include "scanners/settings/profile_qzx.h"
#include "scanners/settings/scanning_settings.h"

namespace {

constexpr uint32_t kWrongGenerationTitle = 30110;
constexpr uint32_t kWrongGenerationText = 30111;
// Compared with the result of FirmwareVersion, so it must use the packing of VersionTextToPacked.
// Below it, a camera with a PID under 4 runs without a CrLUT.
constexpr uint32_t kFirstCrLutFirmware = 0x01020600;
// Below it, a camera with a PID under 4 is not asked for its LUT info, and its tables are neither
// read from disk nor saved there.
constexpr uint32_t kFirstFastLoadFirmware = 0x01030300;
constexpr uint32_t kLutWaitMs = 15000;
constexpr uint32_t kCrLutWaitMs = 6000;
// The variable that UpdateBandwidth reads and writes; product id 4 uses the other number.
constexpr uint32_t kBandwidthVariable = 100;
constexpr uint32_t kBandwidthVariablePid4 = 20012;

// Generation 1 is the one that takes two PIDs: PID 2 passes for generations 1 and 2, PID 1 for
// generation 1 alone. An unknown generation accepts none, so IdentifyCamera then refuses the
// camera.
bool IsAcceptedPid(int32_t generation, int32_t pid)
{
    switch (generation) {
        case 0:
            return pid == 0;
        case 1:
            return pid == 1 || pid == 2;
        case 2:
            return pid == 2;
        case 3:
            return pid == 3;
        case 4:
            return pid == 4;
        default:
            return false;
    }
}

// The firmware version in the firmware text: after its first "v", else after its
// first "t", else from its second character.
uint32_t FirmwareVersion(std::string_view firmware)
{
    std::size_t at = firmware.find('v');
    if (at == std::string_view::npos) at = firmware.find('t');
    // The minimum keeps the start inside an empty text, where substr(1) would throw. For "v1.3.3"
    // the start is 1 and "1.3.3" is packed.
    const std::size_t start =
        at != std::string_view::npos ? at + 1 : std::min<std::size_t>(1, firmware.size());
    return VersionTextToPacked(firmware.substr(start));
}

// The serial number is part of the name, so each camera finds its own tables again: the bytes 7,
// 12, 3, 4, 5 with "lut" give "QZx_07-12-345.lut".
std::string TableFileName(const char* extension, const uint8_t s[5])
{
    return platform::Format("QZx_%02d-%02d-%01d%01d%01d.%s", s[0], s[1], s[2], s[3], s[4], extension);
}

}  // namespace

std::filesystem::path CQZx::LutFile(const uint8_t serial[5]) const
{
    return m_Options.tempFolder / TableFileName("lut", serial);
}

std::filesystem::path CQZx::CrLutFile(const uint8_t serial[5]) const
{
    return m_Options.tempFolder / TableFileName("clut", serial);
}

// Runs on connection and again after new settings. The first part is done once per first
// connection, and its order matters: IdentifyCamera reads the settings that the table step uses,
// that step fills the keystone through PrepareStripeImage, and ApplyCameraFov then replaces the
// keystone's corners with the camera's own. Exposure, frame rate, bandwidth and, for product id 0,
// LEDs and trigger mode are sent on each call.
ResultCode CQZx::SetCamera()
{
    static constexpr const char* kMethod = "CQZx::SetCamera";
    // Held for the whole set-up. UpdateBandwidth locks the same mutex again from this thread, so
    // it has to be a recursive one.
    std::lock_guard lock(m_csSettings);
    const bool trace = m_ServiceLevel.IsLoggingLevelAtLeast10();
    // IdentifyCamera gets this by reference and puts a more exact code in it before it raises for
    // a wrong generation.
    ResultCode result = ORX_ERROR_UNKNOWN;
    qzx::cShowFailure show(*this, false, &CQZx::Show);
    return KELT_GUARDED(kMethod, result, sGuardPolicy{.show = &show}, [&]() -> ResultCode {
        if (trace) LogTrace("%s...", kMethod);
        if (m_bFirstConnection) {
            IdentifyCamera(result);
            LoadCorrectionTables();
            ApplyCameraFov();
            if (ProductId() == 0) {
                // The corners are stored as Y, Z pairs with the two near ones first, so index 1 is
                // the lowest Z and index 5 the highest. They are the camera's limits here, or the
                // profile's if ApplyCameraFov could not read them.
                const float zMax = static_cast<float>(m_MaxKeyStone.Corners[5]);
                const float zMin = static_cast<float>(m_MaxKeyStone.Corners[1]);
                if (const int32_t code = QZ_API_SetDistanceLedLimits(&m_CameraRecord, zMax, zMin); code != 0)
                    LogError("QZ_API_SetDistanceLedLimits -> %ld (%s)", code, GetSRErrorText(code));
                SetLedBrightnessControl(2, 0);
            }
            // Cleared only when the steps above got through. A failure raised in them leaves it
            // set, and the next call identifies the camera and loads the tables again.
            m_bFirstConnection = false;
        }
        cScannerQzx& profile = Profile();
        if (trace)
            LogTrace("SetExposureTime(%lu, %lu)...", profile.dwExposureTimeMode, profile.dwExposureTimeValue);
        if (const ResultCode code =
                SetExposureTime(profile.dwExposureTimeMode, static_cast<float>(profile.dwExposureTimeValue));
            code != 0)
            RaiseError("SetExposureTime -> %ld", code);
        if (QZ_API_GetSysParExt(&m_CameraRecord) == nullptr) RaiseError("QZ_API_GetSysParExt -> null");
        const auto frameRate = static_cast<float>(GetScannerFrameFrequency());
        if (trace) LogTrace("QZ_API_SetFramerate(%f)...", static_cast<double>(frameRate));
        if (const int32_t code = QZ_API_SetFramerate(&m_CameraRecord, frameRate); code != 0)
            RaiseError("QZ_API_SetFramerate -> %ld", code);
        // Handles its failures itself and returns nothing, so the set-up goes on even when the
        // bandwidth could not be changed.
        UpdateBandwidth();
        if (ProductId() == 0) {
            SendWorkDistanceLeds();
            const int32_t triggerMode = m_lTriggerMode == TRIGGER_MODE_MASTER ? 0 : 1;
            LogTrace("QZ_API_SetTriggerMode(%ld)...", triggerMode);
            if (const int32_t code = QZ_API_SetTriggerMode(&m_CameraRecord, triggerMode); code != 0)
                RaiseError("QZ_API_SetTriggerMode -> %ld", code);
        }
        if (trace) LogTrace("%s OK", kMethod);
        return 0;
    });
}

// Reads who the camera is, publishes it in the description block, checks it against the configured
// generation and then loads the settings for its PID. The block, the sub type and the serial
// number are filled before the check, so they also describe a camera that is refused.
void CQZx::IdentifyCamera(ResultCode& result)
{
    sQZSystemInfo& info = m_CameraRecord.SystemInfo;
    if (const int32_t code = QZ_API_GetSystemInfo(&m_CameraRecord, &info); code != 0)
        RaiseError("QZ_API_GetSystemInfo -> %ld (%s)", code, GetSRErrorText(code));
    // The texts of the camera end inside their fields, whatever it sent.
    info.Firmware[sizeof info.Firmware - 1] = '\0';
    info.Hardware[sizeof info.Hardware - 1] = '\0';
    const uint8_t* s = info.SerialNumber;
    LogTrace("System Info: SN=%02u-%02u-%u%u%u, SW=%hs, HW=%hs, PID=%ld", s[0], s[1], s[2], s[3], s[4],
             info.Firmware, info.Hardware, info.PID);
    {
        // The mover's data read copies the block meanwhile.
        std::lock_guard descriptionLock(m_csDescription);
        qzx::PutText(m_ScannerDescription, qzx::kSensorVersionOffset, qzx::kLongTextChars,
                     platform::Format("SN:%u.%u.%u%u%u, SW:%hs, HW:%hs, PID:%ld", s[0], s[1], s[2], s[3],
                                      s[4], info.Firmware, info.Hardware, info.PID));
        qzx::PutInt(m_ScannerDescription, qzx::kSerialOffset, s[0]);
        qzx::PutInt(m_ScannerDescription, qzx::kSerialOffset + 4, s[1]);
        // The last three serial bytes are joined as decimal digits into the third word: 3, 4, 5
        // become 345.
        qzx::PutInt(m_ScannerDescription, qzx::kSerialOffset + 8, s[2] * 100u + s[3] * 10u + s[4]);
        qzx::PutInt(m_ScannerDescription, qzx::kSensorTypeOffset, static_cast<uint32_t>(info.PID));
        // Set after the fields and under the same lock, so a reader that takes the lock never sees
        // the valid byte with half-filled fields.
        m_ScannerDescription[qzx::kValidOffset] = std::byte{1};
    }
    // PrepareStripeImage picks the order of the corner indices by this value, so it must be set
    // before the tables are loaded.
    m_iScannerSubType = info.PID;
    std::copy_n(s, m_SerialNumber.size(), m_SerialNumber.begin());

    if (!IsAcceptedPid(m_lGeneration, info.PID)) {
        // Must come before the raise, which leaves the method; otherwise the caller's
        // unknown-error code would stand.
        result = ORX_ERROR_INVALID_SPECS;
        RaiseError("%s\r\n%s", GlobalTransEngine().GetString(kWrongGenerationTitle),
                   GlobalTransEngine().GetString(kWrongGenerationText));
    }
    if (const ResultCode code = m_Settings.ReadScanner(info.PID, true); code != 0)
        RaiseError("ScanningSettings.ReadScanner -> 0x%lx (%s)", code, GetErrorText(code));
    if (IsLoggingLevelAtLeast10()) m_Settings.LogSettings();
    cScannerQzx& profile = Profile();
    // PIDs 0 and 1 run in exposure mode 0 whatever the settings say. It has to follow ReadScanner,
    // which loads the settings, and come before SetCamera passes the mode to SetExposureTime.
    if (info.PID < 2) profile.dwExposureTimeMode = 0;

    // The values are only stored in the camera record and traced here, yet a failed read still
    // stops the set-up.
    sQZComPars& pars = m_CameraRecord.ComPars;
    if (const int32_t code = QZ_API_GetComPars(&m_CameraRecord, &pars); code != 0)
        RaiseError("QZ_API_GetComPars -> %ld (%s)", code, GetSRErrorText(code));
    LogTrace("Comm. Info: IP: %u.%u.%u.%u:%u/%u.%u.%u.%u, MAC=%02x.%02x.%02x.%02x.%02x.%02x",
             pars.IPAddress[0], pars.IPAddress[1], pars.IPAddress[2], pars.IPAddress[3], pars.Port,
             pars.Mask[0], pars.Mask[1], pars.Mask[2], pars.Mask[3], pars.MAC[0], pars.MAC[1], pars.MAC[2],
             pars.MAC[3], pars.MAC[4], pars.MAC[5]);
}

// Sizes the stripe image to the sensor and builds the largest keystone from the profile's field of
// view. These corners are the fallback that stays in force when ApplyCameraFov gets no answer from
// the camera.
void CQZx::PrepareStripeImage()
{
    const cScannerQzx& profile = Profile();
    {
        std::lock_guard lock(m_csStripeImage);
        // The width is narrowed to 16 bits, so the profile must keep it below 65536.
        m_StripeImage.Create(static_cast<uint16_t>(profile.SensorSize.dwWidth),
                             static_cast<int32_t>(profile.SensorSize.dwHeight), 1);
        m_bStripeImageFresh = true;
    }
    m_dZDepthMin = profile.FOV.dZDepthMin;
    m_dZDepthMax = profile.FOV.dZDepthMax;
    const sQZFieldOfView& fov = profile.FOV;
    m_MaxKeyStone.KeyStoneMode = -1;
    m_MaxKeyStone.UseKeyStone = false;
    // Corner order is near left, near right, far left, far right, each as Y, Z. Y from -50 to 50
    // and Z from 100 to 300 give -50,100, 50,100, -50,300, 50,300. SetCamera relies on this layout
    // when it picks the Z limits by index.
    const double corners[8] = {fov.dYMin, fov.dZDepthMin, fov.dYMax, fov.dZDepthMin,
                               fov.dYMin, fov.dZDepthMax, fov.dYMax, fov.dZDepthMax};
    std::copy(std::begin(corners), std::end(corners), m_MaxKeyStone.Corners);
    // Sub type 0 has the first two indices swapped against the others.
    const int32_t indices0[4] = {2, 3, 4, 5};
    const int32_t indices[4] = {3, 2, 4, 5};
    std::copy_n(m_iScannerSubType == 0 ? indices0 : indices, 4, m_MaxKeyStone.CornerIndices);
    m_MaxKeyStone.Valid = true;
    // The current keystone starts as the largest one, so an earlier choice does not survive a new
    // first connection.
    m_CurrentKeyStone = m_MaxKeyStone;
    KeepStripeImageBounds();
}

// Decides whether the CrLUT is used and whether copies on disk may be used, then tries the disk
// first and falls back to the camera's flash. With PID 3 and firmware older than
// kFirstFastLoadFirmware, for example, the LUT comes from flash and nothing is saved. The firmware
// limits do not apply from PID 4 on.
void CQZx::LoadCorrectionTables()
{
    const sQZSystemInfo& info = m_CameraRecord.SystemInfo;
    const cScannerQzx& profile = Profile();
    const uint32_t firmware = FirmwareVersion(info.Firmware);
    const int32_t pid = info.PID;
    bool bUseCrLut = true;
    if (!profile.bUseIntensityCorrectionLUT) {
        LogWarn("Use of CrLUT is disabled");
        bUseCrLut = false;
    } else if (firmware < kFirstCrLutFirmware && pid < 4) {
        LogWarn("Camera doesn't have a CrLUT");
        bUseCrLut = false;
    }
    const std::filesystem::path lutFile = LutFile(info.SerialNumber);
    const std::filesystem::path crLutFile = CrLutFile(info.SerialNumber);
    // Both start as needed and are cleared only by an upload that matched, so each path without
    // one ends in a load from flash.
    bool bLutNeeded = true;
    bool bCrLutNeeded = true;
    bool bSaving = true;
    // Stay empty when the info is not read; saving is off in that case, so they never reach a
    // file.
    char cameraLut[kQZLutInfoSize] = {};
    char cameraCrLut[kQZLutInfoSize] = {};

    if (firmware < kFirstFastLoadFirmware && pid < 4) {
        LogWarn("Camera doesn't support fast LUT loading");
        bSaving = false;
    } else {
        LogTrace("Reading LUTInfo...");
        if (const int32_t code = QZ_API_ReadLutInfo(&m_CameraRecord, cameraLut, cameraCrLut); code != 0)
            RaiseError("QZ_API_ReadLutInfo -> %ld (%s)", code, GetSRErrorText(code));
        // Ends both texts inside their buffers before they are traced as strings.
        cameraLut[kQZLutInfoSize - 1] = cameraCrLut[kQZLutInfoSize - 1] = '\0';
        if (m_ServiceLevel.IsLoggingLevelAtLeast10()) {
            LogTrace("Camera LUT info=%hs", cameraLut);
            LogTrace("Camera CrLUT info=%hs", cameraCrLut);
        }
        // Only copies in a folder nobody else may write are trusted and kept.
        if (const std::string problem = qzx::TableFolderProblem(m_Options.tempFolder); !problem.empty()) {
            LogWarn("Correction tables are not kept on disk: %s", problem);
            bSaving = false;
        } else {
            bLutNeeded = !UploadTableFile(false, lutFile, cameraLut);
            if (bUseCrLut) bCrLutNeeded = !UploadTableFile(true, crLutFile, cameraCrLut);
        }
    }
    PrepareStripeImage();
    // The two loads run one after the other because they share the event, the awaited status and
    // the loaded flag.
    if (bLutNeeded) LoadTableFromFlash(false, lutFile, cameraLut, bSaving);
    if (bUseCrLut && bCrLutNeeded) LoadTableFromFlash(true, crLutFile, cameraCrLut, bSaving);
}

// Returns true only when the file was loaded and its info equals the camera's. Each other outcome
// returns false without raising, and the caller then loads the table from flash.
bool CQZx::UploadTableFile(bool crLut, const std::filesystem::path& file, const char* cameraInfo)
{
    const char* name = crLut ? "CrLUT" : "LUT";
    LogTrace("Reading %s from disk (%s)...", name, file.string());
    // The checksum is tested before the library gets the file. A missing file is not refused here:
    // the library call's result code decides.
    if (std::filesystem::exists(file) && !qzx::HasValidChecksum(file)) {
        LogWarn("%s file %s does not match its checksum: not uploaded", name, file.string());
        return false;
    }
    // Zeroed like the camera's info buffers, because the comparison at the end covers the full
    // size, including bytes behind the terminator.
    char diskInfo[kQZLutInfoSize] = {};
    const std::string path = file.string();
    const int32_t code = crLut ? QZ_API_WriteFileToCrLUT(&m_CameraRecord, path.c_str(), diskInfo)
                               : QZ_API_WriteFileToLUT(&m_CameraRecord, path.c_str(), diskInfo);
    if (code != 0) {
        LogWarn("%s -> %ld (%s)", crLut ? "QZ_API_WriteFileToCrLUT" : "QZ_API_WriteFileToLUT", code,
                GetSRErrorText(code));
        return false;
    }
    diskInfo[kQZLutInfoSize - 1] = '\0';
    LogTrace("%s loaded from disk", name);
    if (m_ServiceLevel.IsLoggingLevelAtLeast10()) LogTrace("Disk %s info=%hs", name, diskInfo);
    // The file's info is known only after its load, so an outdated copy is noticed here and the
    // flash load follows it.
    return std::memcmp(diskInfo, cameraInfo, kQZLutInfoSize) == 0;
}

// Starts the load, waits for its end and then, if wanted, saves a copy for the next first
// connection. Failures up to the loaded check are raised; failures to save are only logged, since
// the table is already loaded by then.
void CQZx::LoadTableFromFlash(bool crLut, const std::filesystem::path& file, const char* cameraInfo,
                              bool saving)
{
    const char* name = crLut ? "CrLUT" : "LUT";
    LogTrace("Loading %s from camera...", name);
    // The event, the awaited status and the flag are prepared before the command starts, so that a
    // quick answer is not wiped out by a late reset.
    m_hCommandDone.Reset();
    m_dwAwaitedStatus = crLut ? kQZStatusCrLutLoaded : kQZStatusLutLoaded;
    m_bLutLoaded = false;
    const int32_t code = crLut ? QZ_API_LoadCrLutFromCameraFlash(&m_CameraRecord)
                               : QZ_API_LoadLutFromCameraFlash(&m_CameraRecord);
    if (code != 0)
        RaiseError("%s -> %ld (%s)",
                   crLut ? "QZ_API_LoadCrLutFromCameraFlash" : "QZ_API_LoadLutFromCameraFlash", code,
                   GetSRErrorText(code));
    if (const ResultCode wait = WaitEndOfCommand(crLut ? kCrLutWaitMs : kLutWaitMs); wait != 0)
        RaiseError("WaitEndOfCommand -> 0x%lx (%s)", wait, GetErrorText(wait));
    // The end of the wait alone does not prove success: the flag cleared above must have been set
    // in the meantime.
    if (!m_bLutLoaded) RaiseError("Loading of %s failed !", name);
    LogTrace("%s loaded from camera", name);
    if (!saving) return;
    LogTrace("Writing %s to disk (%s)...", name, file.string());
    const std::string path = file.string();
    // The camera's info goes to the writer along with the table; UploadTableFile later compares
    // the info it gets from the file with the camera's.
    const int32_t written = crLut ? QZ_API_WriteCrLUTtoFile(&m_CameraRecord, path.c_str(), cameraInfo)
                                  : QZ_API_WriteLUTtoFile(&m_CameraRecord, path.c_str(), cameraInfo);
    // The checksum is renewed only after a successful write. After a failed one, a changed table
    // no longer agrees with the old checksum and is not uploaded.
    if (written != 0)
        LogError("%s -> %ld (%s)", crLut ? "QZ_API_WriteCrLUTtoFile" : "QZ_API_WriteLUTtoFile", written,
                 GetSRErrorText(written));
    else if (!qzx::WriteChecksum(file))
        LogError("The checksum of %s cannot be written", path);
}

// Replaces the keystone's corners with the limits the camera reports, narrowed by the profile when
// points outside the Z field are rejected. It must run after PrepareStripeImage, which would
// overwrite them.
void CQZx::ApplyCameraFov()
{
    float fov[6] = {};
    if (const int32_t code = QZ_API_GetFov(&m_CameraRecord, fov); code != 0) {
        LogError("QZ_API_GetFov -> %ld (%s)", code, GetSRErrorText(code));
        return;
    }
    // The camera's order is the far Z with its highest and lowest Y, then the near Z with the
    // same.
    const auto [maxZ, maxZmaxY, maxZminY, minZ, minZmaxY, minZminY] =
        std::array<double, 6>{fov[0], fov[1], fov[2], fov[3], fov[4], fov[5]};
    LogTrace(
        "MaxFov from camera: maxZ=%.1f ; maxZmaxY=%.1f ; maxZminY=%.1f ; minZ=%.1f ; minZmaxY=%.1f ; "
        "minZminY=%.1f",
        maxZ, maxZmaxY, maxZminY, minZ, minZmaxY, minZminY);
    const sQZFieldOfView& profile = Profile().FOV;
    // The Y limits at the near Z are used for both depths; those at the far Z are only traced.
    double yMin = minZminY, yMax = minZmaxY, zMin = minZ, zMax = maxZ;
    if (Profile().bRejectPointsIfOutsideZFOV) {
        // Takes the overlap of profile and camera. Camera Y -40 to 40, Z 100 to 300 and profile Y
        // -30 to 60, Z 120 to 400 give Y -30 to 40, Z 120 to 300.
        yMin = std::max(profile.dYMin, minZminY);
        yMax = std::min(profile.dYMax, minZmaxY);
        zMin = std::max(profile.dZDepthMin, minZ);
        zMax = std::min(profile.dZDepthMax, maxZ);
    }
    const double corners[8] = {yMin, zMin, yMax, zMin, yMin, zMax, yMax, zMax};
    std::copy(std::begin(corners), std::end(corners), m_MaxKeyStone.Corners);
    LogTrace("Applied MaxFov: YMin=%.1lf ; YMax=%.1lf ; ZMin=%.1lf ; ZMax=%.1lf", yMin, yMax, zMin, zMax);
    m_CurrentKeyStone = m_MaxKeyStone;
    KeepStripeImageBounds();
}

// Sends the colours and then the thresholds, one byte per command. A failed command is logged and
// the rest are still sent.
void CQZx::SendWorkDistanceLeds()
{
    const cScannerQzx& profile = Profile();
    const auto steps = static_cast<int32_t>(kQZWorkDistanceSteps);
    // A negative count sends nothing, and one above the number of steps is cut to it; the trace
    // shows the count as configured.
    const int32_t colours = std::clamp(profile.iNbWorkDistanceLEDColors, 0, steps);
    LogTrace("Sending WorkDistanceLEDColors, %ld values...", profile.iNbWorkDistanceLEDColors);
    for (int32_t i = 0; i < colours; ++i) {
        for (uint32_t c = 0; c < 3; ++c) {
            // The colour's lowest byte goes first. Step 2 with colour 0x112233 sends {7, 6, 0x33},
            // {7, 7, 0x22} and {7, 8, 0x11}.
            const uint8_t command[3] = {7, static_cast<uint8_t>(3 * i + static_cast<int32_t>(c)),
                                        static_cast<uint8_t>(profile.WorkDistanceLEDColors[i] >> (8 * c))};
            uint32_t answer = 0;
            if (const int32_t code = QZ_API_LedCommand(&m_CameraRecord, command, &answer); code != 0)
                LogError("QZ_API_LedCommand(%ld, %u) -> %ld", i, c, code);
        }
    }
    const int32_t thresholds = std::clamp(profile.iNbWorkDistanceThresholds, 0, steps);
    LogTrace("Sending WorkDistanceThresholds, %ld values...", profile.iNbWorkDistanceThresholds);
    for (int32_t i = 0; i < thresholds; ++i) {
        // Thresholds are numbered from 1, unlike the colour bytes, which count from 0.
        const uint8_t command[3] = {9, static_cast<uint8_t>(i + 1), profile.WorkDistanceThresholds[i]};
        uint32_t answer = 0;
        if (const int32_t code = QZ_API_LedCommand(&m_CameraRecord, command, &answer); code != 0)
            LogError("QZ_API_LedCommand(%ld) -> %ld", i, code);
    }
}

// Reads the camera's present value and writes only when the profile's value for the current link,
// wireless or wired, differs. A failed read is logged and ends the method; a failed write is
// raised inside the guard and shown.
void CQZx::UpdateBandwidth()
{
    static constexpr const char* kMethod = "CQZx::UpdateBandwidth";
    const bool trace = m_ServiceLevel.IsLoggingLevelAtLeast10();
    if (trace) LogTrace("%s...", kMethod);
    std::lock_guard lock(m_csSettings);
    const uint32_t id = ProductId() == 4 ? kBandwidthVariablePid4 : kBandwidthVariable;
    if (trace) LogTrace("QZ_API_GetVariable(%u)...", id);
    uint32_t current = 0;
    if (const int32_t code = QZ_API_GetVariable(&m_CameraRecord, id, 0, &current); code != 0) {
        LogError("QZ_API_GetVariable(%lu) -> %ld (%s)", id, code, GetSRErrorText(code));
        return;
    }
    ResultCode result = ORX_ERROR_UNKNOWN;
    qzx::cShowFailure show(*this, false, &CQZx::Show);
    KELT_GUARDED(kMethod, result, sGuardPolicy{.show = &show}, [&]() -> ResultCode {
        const cScannerQzx& profile = Profile();
        const uint32_t wanted = IsWireless() ? profile.dwCountMaxWifiMode : profile.dwCountMaxWiredMode;
        if (wanted != current) {
            if (trace) LogTrace("QZ_API_SetVariable(%u)...", id);
            if (const int32_t code = QZ_API_SetVariable(&m_CameraRecord, id, 2, 0, &wanted); code != 0)
                RaiseError("QZ_API_SetVariable -> %ld (%s)", code, GetSRErrorText(code));
            LogTrace("Bandwidth changed from %d to %d", current, wanted);
        }
        return 0;
    });
    if (trace) LogTrace("%s OK", kMethod);
}
