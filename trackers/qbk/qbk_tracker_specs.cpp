// cVentrelTrackerMoverQBK: the specs of the tracker-mounted scanner in the
// kinematic model, the copy of the bytes that live in the scanner's sensor memory,
// and the specs handed to and taken from clients.
#include <cstring>

#include "foundation/log/log.h"
#include "foundation/operator/error_box.h"
#include "foundation/translation/trans_engine.h"
#include "movers/kinetra_kinematics.h"
#include "platform/folders.h"
#include "scanners/scanner.h"
#include "trackers/mx_tracker_errors.h"
#include "trackers/qbk/qbk_target_texts.h"
#include "trackers/qbk/qbk_tracker_mover.h"

namespace {

constexpr uint32_t kQBKTextNoScanner = 30133;
constexpr const char* kQBKNotFromSensor =
    "Impossible to continue. Service is not using specs coming from the sensor.";
// The scanner's sensor type: the last 32-bit word of its description block.
constexpr std::size_t kQBKSensorTypeOffset = scanners::kScannerDescriptionSize - sizeof(int32_t);

// The cast is unchecked and the reference is dereferenced at once, so a caller tests m_pKinetra
// for null first. The reference points into the shared model: callers hold m_csKinetra for as long
// as they use it.
kinematics::cKinetra& QBKModel(IMoverKinematics& kinematics)
{
    // This mover's model is always the library's own (PreparePCMM creates it).
    return static_cast<cKinetraKinematics&>(kinematics).Model();
}

// Does nothing when `code` is 0, and then leaves `result` as it was. `call` is used only in the
// message, so it has to name the library call whose code is passed in.
void RaiseOnModelFailure(ResultCode& result, ResultCode code, const char* call)
{
    if (code != 0)
        RaiseErrorCode(result, code, "m_pKinetra->%s -> 0x%lx (%s)", call, code, ::GetErrorText(code));
}

// Loads a specs blob into `model` and selects its first assembly; raises with the
// failing call and stores its code into `result`.
void LoadQBKSpecsBlob(kinematics::cKinetra& model, std::span<const std::byte> specs, ResultCode& result)
{
    // The assembly can only be selected in a model that has loaded its specs. A failed load raises
    // here, so the selection is not tried on it.
    RaiseOnModelFailure(result, model.InitUsingSpecsBlob(specs), "InitUsingSpecsBlob");
    if (const ResultCode code = model.SelectAssemblyUsingIndex(0); code != 0)
        RaiseErrorCode(result, code, "m_pKinetra->SelectAssemblyUsingIndex(%lu) -> 0x%lx (%s)", 0, code,
                       ::GetErrorText(code));
}

// Copied out with memcpy because the description is raw bytes, with no promise that the word is
// aligned for an int32_t read.
int32_t QBKSensorType(const CScanner& scanner)
{
    const auto description = scanner.Description();
    int32_t type = 0;
    std::memcpy(&type, description.data() + kQBKSensorTypeOffset, sizeof(type));
    return type;
}

}  // namespace

// Takes the model lock itself. Methods that already hold m_csKinetra take it again through nested
// calls, so the mutex has to stay a recursive one.
uint32_t cVentrelTrackerMoverQBK::SpecsMode()
{
    std::lock_guard modelLock(m_csKinetra);
    return m_dwSpecsMode;
}

// Returns a copy made under the lock, so the caller can keep or send the bytes while
// SetSensorSpecs replaces the member.
std::vector<std::byte> cVentrelTrackerMoverQBK::SensorSpecs()
{
    std::lock_guard modelLock(m_csKinetra);
    return m_SensorSpecs;
}

// Replaces only the stored bytes. The model keeps the specs it had and the specs mode does not
// change until Kinetra_InitUsingGivenSpecs is called.
void cVentrelTrackerMoverQBK::SetSensorSpecs(std::vector<std::byte> specs)
{
    std::lock_guard modelLock(m_csKinetra);
    m_SensorSpecs = std::move(specs);
}

// Loads the model from disk. Neither m_SensorSpecs nor m_dwSpecsMode is touched, so a later
// Kinetra_InitUsingGivenSpecs still loads the sensor's bytes over what was read here.
ResultCode cVentrelTrackerMoverQBK::Kinetra_InitUsingFile(const std::string& path)
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::Kinetra_InitUsingFile";
    LogTrace("%s...", kMethod);
    std::lock_guard modelLock(m_csKinetra);
    ResultCode result = ORX_ERROR_UNKNOWN;
    const ResultCode final = KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        KELT_RAISE_UNLESS(m_pKinetra != nullptr);
        // Cleared before the first library call: if the load or the selection raises, the flag
        // stays false and FaceChanged refuses to select a probe in a half-initialized model.
        m_bKinetraLoaded = false;
        kinematics::cKinetra& model = QBKModel(*m_pKinetra);
        // Only the library gets the native form. The test below looks at the path as it was passed
        // in and is case-sensitive, so "arm.sb" is loaded as a blob and "arm.SB" as text specs.
        const std::string native = platform::ToNativePath(path).string();
        // ".sb" anywhere in the path names a specs blob file; anything else is text specs.
        if (path.find(".sb") != std::string::npos)
            RaiseOnModelFailure(result, model.InitUsingSpecsBlobFile(native), "InitUsingSpecsBlobFile");
        else
            RaiseOnModelFailure(result, model.InitArmModelUsingFilesPath(native),
                                "InitUsingTextSpecsBlobFile");
        if (const ResultCode code = model.SelectAssemblyUsingIndex(0); code != 0)
            RaiseErrorCode(result, code, "m_pKinetra->SelectAssemblyUsingIndex(%lu) -> 0x%lx (%s)", 0, code,
                           ::GetErrorText(code));
        // Reached only when both the load and the assembly selection returned 0.
        m_bKinetraLoaded = true;
        return 0;
    });
    LogTrace("%s OK", kMethod);
    return final;
}

// Same flag handling as Kinetra_InitUsingFile, but from bytes in memory. The span is not owned:
// the caller keeps the buffer alive and unchanged during the call, which
// Kinetra_InitUsingGivenSpecs does by holding the model lock around m_SensorSpecs.
ResultCode cVentrelTrackerMoverQBK::Kinetra_InitUsingMemory(std::span<const std::byte> specs)
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::Kinetra_InitUsingMemory";
    LogTrace("%s...", kMethod);
    std::lock_guard modelLock(m_csKinetra);
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        KELT_RAISE_UNLESS(m_pKinetra != nullptr);
        m_bKinetraLoaded = false;
        LoadQBKSpecsBlob(QBKModel(*m_pKinetra), specs, result);
        m_bKinetraLoaded = true;
        LogTrace("%s OK", kMethod);
        return 0;
    });
}

// Loads the stored sensor bytes into the model; the sensor mode is the only one accepted. `mode`
// is passed by value, so SetNewSpecs can hand in m_dwSpecsMode itself although the member is reset
// below.
ResultCode cVentrelTrackerMoverQBK::Kinetra_InitUsingGivenSpecs(uint32_t mode)
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::Kinetra_InitUsingGivenSpecs";
    std::lock_guard modelLock(m_csKinetra);
    ResultCode result = ORX_ERROR_UNKNOWN;
    // A failure that repeats every cycle is logged once: the text is kept as the last error.
    return KELT_STORING_ERROR(kMethod, result, [&]() -> ResultCode {
        KELT_RAISE_UNLESS(m_pKinetra != nullptr);
        // Reset first, so a refused mode leaves kQBKSpecsModeNone, and GetSpecs then refuses user
        // specs.
        m_dwSpecsMode = kQBKSpecsModeNone;
        if (mode != kQBKSpecsModeSensor) RaiseError("Unexpected specs mode %lu", mode);
        // Set before the load, so the mode stays "sensor" even if the load fails. Whether the
        // model is usable is told by m_bKinetraLoaded, not by the mode.
        m_dwSpecsMode = kQBKSpecsModeSensor;
        if (const ResultCode code = Kinetra_InitUsingMemory(m_SensorSpecs); code != 0)
            RaiseErrorCode(result, code, "Kinetra_InitUsingMemory -> 0x%lx (%s)", code, ::GetErrorText(code));
        SetLastErrorText({});
        return 0;
    });
}

// The face flag wins: with both flags set only the face block is returned. With neither flag, and
// the sensor mode active, the call succeeds with an empty blob and kind 0. A face request does not
// depend on the specs mode.
ResultCode cVentrelTrackerMoverQBK::GetSpecs(uint32_t flags, std::vector<std::byte>& blob, uint32_t& kind,
                                             uint32_t probeIndex)
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::GetSpecs";
    kind = 0;
    blob.clear();
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        if (flags & kQBKSpecsFace) {
            // The unsigned index is checked as a signed one: 0xFFFFFFFF becomes -1 and is refused,
            // while 0 and up go on to the face name lookup.
            const auto index = static_cast<int32_t>(probeIndex);
            if (index < 0) RaiseError("ProbeIndex is invalid");
            int32_t sensorType = 0;
            std::string probeName;
            {
                // The scanner pointer and the probe name are used only under the record lock. What
                // is needed later is copied out, so the lock is gone before the template lookup.
                std::lock_guard recordLock(m_csRecord);
                const CScanner* scanner = ScannerDriver();
                if (scanner == nullptr) RaiseError("m_pScanner is nul, exact scanner type can't determined");
                sensorType = QBKSensorType(*scanner);
                probeName = m_CurrentProbe.strProbeName;
            }
            std::string face;
            std::string error;
            if (!QBKScannerFaceName(sensorType, index, face, error)) RaiseError("%s", error);
            // Looked up without the model lock: the lookup may show a box.
            std::string path;
            if (const ResultCode code = GetProbeTemplateFilePath(path, face.c_str()); code != 0)
                RaiseError("GetProbeTemplateFilePath(%s) failed (0x%lx, %s)", probeName, code,
                           ::GetErrorText(code));
            // Taken only after the lookup, so the model pointer is tested here, under the lock
            // that covers its use.
            std::lock_guard modelLock(m_csKinetra);
            KELT_RAISE_UNLESS(m_pKinetra != nullptr);
            if (const ResultCode code = QBKModel(*m_pKinetra).ConvertProbeSpecsFileToVarsBlock(path, blob);
                code != 0)
                RaiseError("ConvertProbeSpecsFileToVarsBlock failed (0x%lx, %s)", code, ::GetErrorText(code));
            kind = kQBKSpecsFace;
            return 0;
        }
        // One lock covers the mode test, the empty test and the copy, so all three see the same
        // specs.
        std::lock_guard modelLock(m_csKinetra);
        if (m_dwSpecsMode != kQBKSpecsModeSensor) RaiseError(kQBKNotFromSensor);
        if (flags & kQBKSpecsUser) {
            if (m_SensorSpecs.empty()) RaiseError("User specs unavailable");
            // A copy: a probe change may replace the buffer while the caller still sends it.
            blob = m_SensorSpecs;
            kind = kQBKSpecsUser;
        }
        return 0;
    });
}

// Without the user flag nothing is sent to the sensor, but the model is still reloaded from the
// stored bytes and the face selected again. The last parameter is ignored.
ResultCode cVentrelTrackerMoverQBK::SetNewSpecs(const std::vector<std::byte>& specs, uint32_t flags, uint32_t)
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::SetNewSpecs";
    ResultCode result = ORX_ERROR_UNKNOWN;
    ui::cErrorBox errorBox(m_context.pMessageBox);
    return KELT_GUARDED(kMethod, result, errorBox.Policy(), [&]() -> ResultCode {
        if (SpecsMode() != kQBKSpecsModeSensor) RaiseError(kQBKNotFromSensor);
        if (flags & kQBKSpecsUser) {
            LogTrace("Sending specs to sensor...");
            // The blob must load into a model of its own before the sensor keeps it:
            // a refused blob leaves the sensor and the loaded specs as they were.
            kinematics::cKinetra scratch(m_context.clock);
            LoadQBKSpecsBlob(scratch, specs, result);
            // The sensor interface takes uint8_t, so the bytes are copied over. The empty case
            // skips memcpy, whose pointers must be valid even for a size of 0.
            std::vector<uint8_t> content(specs.size());
            if (!specs.empty()) std::memcpy(content.data(), specs.data(), specs.size());
            {
                std::lock_guard recordLock(m_csRecord);
                CScanner* scanner = ScannerDriver();
                if (scanner == nullptr) RaiseError("%s", GlobalTransEngine().GetString(kQBKTextNoScanner));
                if (const ResultCode code = scanner->SetSensorMemoryContent(content); code != 0)
                    RaiseErrorCode(result, code, "m_pScanner->SetSensorMemoryContent -> 0x%lx (%s)", code,
                                   ::GetErrorText(code));
            }
            // Stored only after the sensor has accepted the content, so a failed write leaves the
            // copy matching the earlier specs.
            SetSensorSpecs(specs);
        }
        {
            // The lock ends with this block because FaceChanged below takes the record lock before
            // the model lock; holding the model lock there would reverse that order. With no
            // stored bytes the reload is skipped and the model stays as it is.
            std::lock_guard modelLock(m_csKinetra);
            if (!m_SensorSpecs.empty()) {
                if (const ResultCode code = Kinetra_InitUsingGivenSpecs(m_dwSpecsMode); code != 0)
                    RaiseErrorCode(result, code, "Kinetra_InitUsingGivenSpecs -> 0x%lx (%s)", code,
                                   ::GetErrorText(code));
            }
        }
        // The reload replaced the model's specs, so the face has to be selected again. A tracker
        // scanner with nLastWord 3 gives FaceChanged(3); with nLastWord 0, or with another probe
        // type, the current probe is reset instead.
        const sCurrentProbe probe = CurrentProbeCopy();
        if (probe.nProbeType == PROBE_TYPE_TRACKER_SCANNER && probe.nLastWord > 0) {
            if (const ResultCode code = FaceChanged(probe.nLastWord); code != 0)
                RaiseErrorCode(result, code, "FaceChanged -> 0x%lx (%s)", code, ::GetErrorText(code));
        } else {
            std::lock_guard recordLock(m_csRecord);
            m_CurrentProbe.Reset();
        }
        return 0;
    });
}
