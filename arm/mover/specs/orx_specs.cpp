// COrx: the arm's specs: loading them into the kinematic model, checking that they
// belong to the connected arm, handing them out and storing new ones.
#include <cstring>
#include <filesystem>

#include "arm/mover/orx.h"
#include "arm/mover/specs/specs_source.h"
#include "arm/wire_bytes.h"
#include "foundation/operator/error_box.h"
#include "foundation/system_time.h"
#include "foundation/translation/trans_engine.h"
#include "movers/kinetra_kinematics.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "vendorlibs/kinematics/kinetra.h"

namespace {

// The empty case skips memcpy, which must not be given the null pointer that an empty vector may
// return.
std::vector<std::byte> ToBytes(const std::vector<uint8_t>& data)
{
    std::vector<std::byte> bytes(data.size());
    if (!data.empty()) std::memcpy(bytes.data(), data.data(), data.size());
    return bytes;
}

std::string DateText(const platform::SystemTime& time)
{
    std::string text;
    FormatSystemTime(text, time);
    return text;
}

}  // namespace

// The pointer is dereferenced and cast without a check, so a caller must know that m_pKinetra is
// set and should hold the model lock while it uses the reference.
kinematics::cKinetra& COrx::Model()
{
    // The model of this mover is always the library's own (Kinetra_Init creates it).
    return static_cast<cKinetraKinematics&>(*m_pKinetra).Model();
}

void COrx::FreeSpecs()
{
    m_FactorySpecs.clear();
    m_UserSpecs.clear();
}

// Replaces the model and loads it from one of three sources: a blob file, a folder of files, or,
// when no path is set, the arm's own memory. The steps after the branches then bring the
// motherboard in line with the loaded model. The model lock is held for the whole run, so no other
// holder of it sees a half-loaded model.
ResultCode COrx::Kinetra_Init()
{
    constexpr const char* kMethod = "COrx::Kinetra_Init";
    std::lock_guard modelLock(m_csKinetra);
    ResultCode result = ORX_ERROR_UNKNOWN;
    return RunStoringError(kMethod, __LINE__, result, [&]() -> ResultCode {
        if (m_context.dwLoggingLevel > 9) LogInfo("%s ...", kMethod);
        Kinetra_Free();
        FreeSpecs();
        // The mode stays at NONE until the chosen source has loaded. After a failed load,
        // SetNewSpecs and the arm specs part of GetSpecs therefore refuse to work.
        m_dwSpecsMode = SPECS_MODE_NONE;
        LogInfo("Using Kinetra.dll v%s\r\n", KinetraVersionText());
        m_pKinetra =
            std::make_unique<cKinetraKinematics>(std::make_unique<kinematics::cKinetra>(m_context.clock));
        const auto check = [&](ResultCode code, const char* call) {
            if (code != 0) RaiseError("m_pKinetra->%s -> 0x%lx (%s)", call, code, ::GetErrorText(code));
        };

        const std::string specsPath = m_context.settings.Copy(&CKeltSettings::m_Directories).sArmSpecsFiles;
        if (!specsPath.empty()) {
            LogInfo("Specs path used = '%s'", specsPath);
            const std::string native = platform::ToNativePath(specsPath).string();
            if (SpecsSourceOf(specsPath) == eSpecsSource::BlobFile) {
                check(Model().InitUsingSpecsBlobFile(native), "InitUsingSpecsBlobFile");
                // The count is set directly here; only the path through the arm's memory asks the
                // motherboard for component IDs.
                m_dwComponentIdCount = 6;
                // Assembly first, then probe, then submodels: InitSubModels comes last so that it
                // works on the selections just made. Kinetra_InitUsingGivenSpecs keeps the same
                // order.
                check(Model().SelectAssemblyUsingIndex(0), "SelectAssemblyUsingIndex(0)");
                SelectReferenceProbe();
                check(Model().InitSubModels(), "InitSubModels");
                m_dwSpecsMode = SPECS_MODE_BLOB_FILE;
            } else {
                check(Model().InitArmModelUsingFilesPath(native), "InitArmModelUsingFilesPath");
                // Only this source sends the default resolutions first; SendEncoderResolutions
                // below then sends the values of the loaded model.
                if (!m_pMotherboard->SendDefaultEncodersResolutions()) {
                    const uint32_t code = m_pMotherboard->GetLastErrorCode();
                    RaiseError("m_pMotherboard->->SendDefaultEncodersResolutions -> 0x%lx (%s)", code,
                               ::GetErrorText(code));
                }
                m_dwSpecsMode = SPECS_MODE_FILES_FOLDER;
            }
        } else {
            const cTransEngine& trans = GlobalTransEngine();
            const auto warn = [&](uint32_t textId) { ShowWarning(trans.GetString(textId)); };
            std::vector<uint8_t> block;
            LogInfo("Reading user specs...");
            // Unreadable user specs are not fatal. The failure is logged, m_UserSpecs stays empty
            // after FreeSpecs, and the choice of mode below falls back to the factory specs.
            if (m_pMotherboard->ReadMemoryBlock(MEMORY_BLOCK_USER_SPECS, block)) {
                m_UserSpecs = ToBytes(block);
            } else {
                const uint32_t code = m_pMotherboard->GetLastErrorCode();
                LogError("m_pMotherboard->ReadMemoryBlock -> 0x%lx (%s)", code, ::GetErrorText(code));
            }
            LogInfo("Reading backup specs...");
            // The backup specs are required even when user specs were read, so a failure here
            // warns the operator and ends the initialisation.
            if (!m_pMotherboard->ReadMemoryBlock(MEMORY_BLOCK_BACKUP_SPECS, block)) {
                const uint32_t code = m_pMotherboard->GetLastErrorCode();
                warn(30000);
                RaiseError("m_pMotherboard->ReadMemoryBlock -> 0x%lx (%s)", code, ::GetErrorText(code));
            }
            m_FactorySpecs = ToBytes(block);
            // User specs win whenever there are any. An empty user block, whether read as empty or
            // not read at all, gives a warning and the factory mode.
            uint32_t mode = SPECS_MODE_USER;
            if (m_UserSpecs.empty()) {
                warn(30001);
                mode = SPECS_MODE_FACTORY;
            }
            if (const ResultCode code = Kinetra_InitUsingGivenSpecs(mode); code != 0) {
                // The callee can still fail after it has set the mode, when ReadArmComponentDates
                // raises, so the mode is cleared again here.
                m_dwSpecsMode = SPECS_MODE_NONE;
                return code;
            }
        }

        SendEncoderResolutions();
        const sArmModelSettings armModel = m_context.settings.Copy(&CKeltSettings::m_ArmModel);
        if (armModel.bUseStandardDeviation) {
            check(Model().ControlStandardDeviation(true, armModel.dwStandardDeviationThreshold),
                  "ControlStandardDeviation");
            LogInfo("cKinetra standard deviation feature enabled");
        }
        const sArmSettings arm = m_context.settings.Copy(&CKeltSettings::m_Arm);
        // The count of readings is kept in 8 bits and the delay is sent in 16, so the settings
        // must stay within 255 and 65535.
        m_byWantedReadings = static_cast<uint8_t>(arm.dwNumberOfReadings);
        if (m_context.dwLoggingLevel > 9) LogInfo("Wanted number of readings=%u", m_byWantedReadings);
        if (!m_pMotherboard->ForceProbeManagement(0, 32, m_byWantedReadings,
                                                  static_cast<uint16_t>(arm.dwDelayBetweenReadings), 0, false,
                                                  true)) {
            const uint32_t code = m_pMotherboard->GetLastErrorCode();
            RaiseError("m_pMotherboard->ForceProbeManagement -> 0x%lx (%s)", code, ::GetErrorText(code));
        }
        LogInfo("%s OK", kMethod);
        ClearError();
        return 0;
    });
}

void COrx::SelectReferenceProbe()
{
    // The model solves for the arm's reference probe (the first of its probes) until
    // the probe-change handling selects the mounted one.
    uint32_t probes = 0;
    // Does its best only: with no probes, or when a call fails, the model keeps its present
    // selection and the load goes on.
    if (Model().GetNumberOfProbes(probes) == 0 && probes > 0) Model().SelectProbeUsingIndex(0);
}

// Goes through the encoder boards until the motherboard returns null for an index and gives each
// one its resolution from the model. There is no return value; a failure leaves through
// RaiseError, so this has to run inside a guarded call such as the one in Kinetra_Init.
void COrx::SendEncoderResolutions()
{
    for (uint32_t n = 0; const sBoardInfo* encoder = m_pMotherboard->GetEncoderBoardData(n); ++n) {
        // Boards of these two subtypes get no resolution but still use up an index. If board 3 is
        // one of them, the next board is still number 4 for both the model and the motherboard.
        if (encoder->dwSubType == 1 || encoder->dwSubType == 2) continue;
        uint32_t resolution = 0;
        if (const ResultCode code = Model().GetEncoderResolution(n, resolution); code != 0)
            RaiseError("m_pKinetra->GetEncoderResolution -> 0x%lx (%s)", code, ::GetErrorText(code));
        // The motherboard gets four times the model's value in 16 bits: 8192 is sent as 32768, and
        // 16383 is the largest value that fits.
        if (!m_pMotherboard->SendEncoderResolution(n, static_cast<uint16_t>(resolution * 4))) {
            const uint32_t code = m_pMotherboard->GetLastErrorCode();
            RaiseError("m_pMotherboard->SendEncoderResolution -> 0x%lx (%s)", code, ::GetErrorText(code));
        }
    }
}

// Reloads the existing model from the copies held in m_FactorySpecs or m_UserSpecs, without
// reading the arm's memory blocks again. Kinetra_Init, SelectProfile and SetNewSpecs call it with
// the model lock already held, so that lock must allow the same thread to take it twice. It checks
// that the specs belong to this arm before it selects a profile and a probe.
ResultCode COrx::Kinetra_InitUsingGivenSpecs(uint32_t mode)
{
    constexpr const char* kMethod = "COrx::Kinetra_InitUsingGivenSpecs";
    std::lock_guard modelLock(m_csKinetra);
    ResultCode result = ORX_ERROR_UNKNOWN;
    const ResultCode final = RunStoringError(kMethod, __LINE__, result, [&]() -> ResultCode {
        KELT_RAISE_UNLESS(m_pKinetra != nullptr);
        // Cleared before the mode is checked, so even an unexpected mode leaves the service
        // without specs in use.
        m_dwSpecsMode = SPECS_MODE_NONE;
        if (mode != SPECS_MODE_FACTORY && mode != SPECS_MODE_USER)
            RaiseError("Unexpected specs mode %lu", mode);
        const std::vector<std::byte>& specs = mode == SPECS_MODE_FACTORY ? m_FactorySpecs : m_UserSpecs;
        const auto check = [&](ResultCode code, const char* call) {
            if (code != 0) RaiseError("m_pKinetra->%s -> 0x%lx (%s)", call, code, ::GetErrorText(code));
        };
        check(Model().InitUsingSpecsBlob(specs), "InitUsingSpecsBlob");
        kinematics::sArmInformationBlock block;
        if (const ResultCode code = Model().GetBlobVarsBlock(block); code != 0)
            RaiseError("m_pKinetra->GetBlobVarsBlock -> 0x%lX (%s)", code, ::GetErrorText(code));
        // Has to come before CheckArmSecurity, which compares the arm's ID with the one stored
        // here. The identity fields are thus already those of the new specs if that check fails.
        KeepArmIdentity(block);
        CheckArmSecurity(result);

        // The holder of the references stored in the specs, then the temporary ones.
        std::unique_ptr<cReferenceHolder> holder = BuildReferenceHolder(Model(), m_context.settings);
        if (holder != nullptr) LogInfo("Reference holder assembly selected");
        // Called for a null holder too, so that specs without a reference holder do not keep the
        // one from the previous load.
        ReplaceReferenceHolder(std::move(holder));
        // At least one entry, so the call gets a usable buffer even when no encoder board is
        // reported.
        std::vector<uint64_t> ids(std::max<uint32_t>(m_pMotherboard->GetNumberOfBoards(BOARD_ENCODER), 1));
        uint32_t count = 0;
        if (!m_pMotherboard->GetComponentIDs(&count, ids))
            RaiseError("m_pMotherboard->GetComponentIDs -> 0x%lX", m_pMotherboard->GetLastErrorCode());
        // Emptied first, so entries beyond the new count hold 0 and not IDs of an earlier load.
        // The count is then limited to the size of the member array, which bounds the copy below.
        m_qwComponentIds = {};
        m_dwComponentIdCount = std::min<uint32_t>(count, static_cast<uint32_t>(m_qwComponentIds.size()));
        std::copy_n(ids.begin(), m_dwComponentIdCount, m_qwComponentIds.begin());

        SelectProfileAssembly();
        // The flag is down while the data is being replaced; if GetAssemblyData fails, the check
        // raises and the flag stays down.
        m_bAssemblyDataValid = false;
        check(Model().GetAssemblyData(m_AssemblyData), "GetAssemblyData");
        m_bAssemblyDataValid = true;
        SelectReferenceProbe();
        check(Model().InitSubModels(), "InitSubModels");
        // Set only once the model is ready to solve; the dates read afterwards are information
        // about the arm.
        m_dwSpecsMode = mode;
        LogInfo("Using %s specs", mode == SPECS_MODE_FACTORY ? "Factory" : "User");
        ReadArmComponentDates();
        ClearError();
        return 0;
    });
    // Any failure with a profile selected drops that selection, so the next load uses assembly 0.
    // The original code is still returned, so the caller has to handle the failure.
    if (final != 0 && m_lSelectedProfile >= 0) ForgetProfileSelection();
    return final;
}

// Copies the arm's identity out of the specs block into the members. The security ID kept here is
// the one the specs claim; CheckArmSecurity compares it with what the motherboard reports.
void COrx::KeepArmIdentity(const kinematics::sArmInformationBlock& block)
{
    m_dwSerialNumber = block.SerialNumber;
    m_strSerialNumber = platform::Format("%lu", block.SerialNumber);
    m_nArmModel = static_cast<int32_t>(block.ArmType);
    m_dwVolume = block.Volume;
    m_dwPerformanceLevel = block.PerformanceLevel;
    m_dwArmBrand = block.ArmBrand;
    m_qwArmSecurityId = block.qwArmSecurityID;
    m_dwArmVersion = block.ArmVersion;
    // The unary plus makes a temporary value of each field, so no reference into the block reaches
    // the log call.
    LogInfo("SerialNumber=%lu, ArmType=%lu, Volume=%lu, PerformanceLevel=%lu, ArmBrand=%lu, ArmVersion=%lu",
            +block.SerialNumber, +block.ArmType, +block.Volume, +block.PerformanceLevel, +block.ArmBrand,
            +block.ArmVersion);
}

// Raises unless the ID in the specs equals the ID of the connected arm. The caller's `result` is
// passed in so that an unreadable ID and specs of another arm end in two different codes.
void COrx::CheckArmSecurity(ResultCode& result)
{
    // Stays 0 when the motherboard does not support the ID. Specs with ID 0 then match, and specs
    // with any other ID are refused.
    uint64_t armId = 0;
    if (m_pMotherboard->IsArmSecurityIDSupported()) {
        if (!m_pMotherboard->GetArmSecurityID(armId, true)) {
            const uint32_t code = m_pMotherboard->GetLastErrorCode();
            RaiseErrorCode(result, kOrxSecurityIdUnreadable, "GetArmSecurityID -> 0x%lx (%s)", code,
                           ::GetErrorText(code));
        }
        // The unique ID takes no part in the comparison, so failing to read it only gives a
        // warning. It is zeroed first so that an earlier value is not kept.
        m_qwArmUniqueId = 0;
        if (!m_pMotherboard->GetArmSecurityID_UID(m_qwArmUniqueId)) {
            const uint32_t code = m_pMotherboard->GetLastErrorCode();
            LogWarn("GetArmSecurityID_UID -> 0x%lx (%s)", code, ::GetErrorText(code));
        }
    }
    if (armId != m_qwArmSecurityId) {
        const cTransEngine& trans = GlobalTransEngine();
        RaiseErrorCode(result, kOrxSpecsOfAnotherArm, "%s\r\n%s", trans.GetString(60032),
                       trans.GetString(60033));
    }
}

// Translates the selected profile to an assembly index, selects that assembly and keeps the
// profile's name, date and computer. A selection of -1 means no profile and leads to assembly 0.
void COrx::SelectProfileAssembly()
{
    uint32_t assembly = 0;
    if (m_lSelectedProfile >= 0) {
        if (const ResultCode code = Model().GetAssemblyIndexUsingProfileIndex(
                static_cast<uint32_t>(m_lSelectedProfile), assembly);
            code != 0)
            RaiseError("m_pKinetra->GetAssemblyIndexUsingProfileIndex -> 0x%lx (%s)", code,
                       ::GetErrorText(code));
    }
    if (const ResultCode code = Model().SelectAssemblyUsingIndex(assembly); code != 0)
        RaiseError("m_pKinetra->SelectAssemblyUsingIndex(%lu) -> 0x%lx (%s)", assembly, code,
                   ::GetErrorText(code));
    // Cleared before the early return, so that going back to no profile also removes the details
    // of the last one.
    m_strProfileName.clear();
    m_stProfileCalculationDate = {};
    m_strProfileCalculationComputer.clear();
    if (m_lSelectedProfile < 0) return;
    kinematics::sAssemblyProperties properties;
    // The assembly is already selected at this point, so details that cannot be read just stay
    // blank and do not fail the load.
    if (Model().GetAssemblyProperties(assembly, properties) == 0) m_strProfileName = properties.name;
    kinematics::SpecsComponent profile;
    if (Model().GetComponentProperties(kinematics::KIND_PROFILE, -1, -1, profile) == 0) {
        m_stProfileCalculationDate = profile.dtCalculationDateTime;
        m_strProfileCalculationComputer =
            platform::ReadAnsiField(std::as_bytes(std::span(profile.szCalculationComputerName)));
    }
}

// Keeps the dates and computer name of the arm's calibration and, if monitoring has an arm
// selected, reports the calibration's age in days.
void COrx::ReadArmComponentDates()
{
    kinematics::SpecsComponent arm;
    if (const ResultCode code = Model().GetComponentProperties(kinematics::KIND_ARM, -1, -1, arm);
        code != 0) {
        // Blanked before the raise, so a failed read does not leave the details of earlier specs
        // in place.
        m_stArmCalculationDate = {};
        m_stArmUpdateDate = {};
        m_strArmCalculationComputer.clear();
        RaiseError("m_pKinetra->GetComponentProperties -> 0x%lx (%s)", code, ::GetErrorText(code));
    }
    m_stArmCalculationDate = arm.dtCalculationDateTime;
    m_stArmUpdateDate = arm.dtUpdateDateTime;
    m_strArmCalculationComputer =
        platform::ReadAnsiField(std::as_bytes(std::span(arm.szCalculationComputerName)));
    LogInfo("CalculationDateTime=%s, CalculationComputerName=%s", DateText(m_stArmCalculationDate),
            m_strArmCalculationComputer);
    if (m_Monitoring.IsInitialized() && m_Monitoring.IsArmSelected()) {
        // The update date stands in when no calculation date is set.
        const platform::SystemTime& date =
            IsSystemTimeSet(m_stArmCalculationDate) ? m_stArmCalculationDate : m_stArmUpdateDate;
        // 86400 seconds make a day, so a difference of 129600 seconds is reported as 1.5. A
        // difference that is not a number is not reported.
        const double days = SystemTimeDiffSeconds(date, m_context.clock.LocalTime()) / 86400.0;
        if (!std::isnan(days)) m_Monitoring.PushIndicator(30100, days, 0, 0xFFFF, 0xFFFF);
    }
}

// Resets the selection in the member, in the settings and in their stored form, so that it is not
// picked up again later. A failed write is only logged, as the caller is already returning an
// error.
void COrx::ForgetProfileSelection()
{
    ShowWarning(GlobalTransEngine().GetString(30092));
    m_lSelectedProfile = -1;
    {
        // The inner block limits the settings lock to the assignment; it is released before
        // WriteArm runs.
        std::lock_guard lock(m_context.settings.Lock());
        m_context.settings.m_Arm.lSelectedProfileIndex = -1;
    }
    if (!m_context.settings.WriteArm(ARM_SETTINGS_GENERAL)) LogError("KeltSettings.WriteArm -> FALSE");
}

// Hands out one kind of specs and names it in `kind`: 1 backup, 2 user, 4 probe. Bit 4 wins over
// bit 2, and bit 2 over bit 1, so flags of 3 give the user specs. Without any of these bits the
// call succeeds with an empty blob and kind 0, provided the arm's own specs are in use.
ResultCode COrx::GetSpecs(uint32_t flags, std::vector<std::byte>& blob, uint32_t& kind, uint32_t /*option*/)
{
    constexpr const char* kMethod = "COrx::GetSpecs";
    // Copied before the model lock is taken, in keeping with the order of record lock first and
    // model lock second.
    const sCurrentProbe mounted = CurrentProbeCopy();
    std::lock_guard modelLock(m_csKinetra);
    blob.clear();
    kind = 0;
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        if ((flags & 4) == 0) {
            const uint32_t mode = m_dwSpecsMode;
            if (mode != SPECS_MODE_FACTORY && mode != SPECS_MODE_USER)
                RaiseError("Impossible to continue. Service is not using specs coming from the arm.");
            if ((flags & 2) != 0) {
                if (m_UserSpecs.empty()) RaiseError("User specs unavailable");
                blob = m_UserSpecs;
                kind = 2;
            } else if ((flags & 1) != 0) {
                if (m_FactorySpecs.empty()) RaiseError("Backup specs unavailable");
                blob = m_FactorySpecs;
                kind = 1;
            }
            return 0;
        }
        // A probe without its own ID gets its nominal specs from a template file. The file is
        // looked up by the probe's description, and if that finds nothing the operator is asked.
        if (!HasOwnProbeId(mounted.qwProbeId)) {
            std::string path;
            const std::string description = mounted.ProbeData.Common().Description();
            if (!description.empty()) {
                LogInfo("Looking for nominals using description...");
                if (const ResultCode code = GetProbeTemplateFilePath(path, description.c_str()); code != 0) {
                    LogError("GetProbeTemplateFilePath failed (0x%lx, %s)", code, ::GetErrorText(code));
                    // Makes sure a failed lookup reaches the question to the operator below,
                    // whatever the call left in the path.
                    path.clear();
                }
            }
            if (path.empty()) {
                LogInfo("Not found -> Ask for user input");
                ShowWarning(GlobalTransEngine().GetString(30071));
                if (const ResultCode code = GetProbeTemplateFilePath(path, nullptr); code != 0)
                    RaiseErrorCode(result, code, "GetProbeTemplateFilePath failed (0x%lx, %s)", code,
                                   ::GetErrorText(code));
            }
            if (const ResultCode code =
                    Model().ConvertProbeSpecsFileToVarsBlock(platform::ToNativePath(path).string(), blob);
                code != 0)
                RaiseErrorCode(result, code, "ConvertProbeSpecsFileToVarsBlock failed (0x%lx, %s)", code,
                               ::GetErrorText(code));
            kind = 4;
            return 0;
        }
        std::vector<uint8_t> block;
        if (!m_pMotherboard->ReadMemoryBlock(MEMORY_BLOCK_PROBE_SPECS, block)) {
            uint32_t code = m_pMotherboard->GetLastErrorCode();
            // Without this, a failed read that left no error code would be raised with 0, which
            // callers take for success.
            if (code == 0) code = ORX_ERROR_UNKNOWN;
            RaiseErrorCode(result, code, "Unable to retrieve theoretical specs from probe (0x%lx, %s)", code,
                           ::GetErrorText(code));
        }
        blob = ToBytes(block);
        kind = 4;
        return 0;
    });
}

// Writes new specs to the arm's backup block (flag 1), its user block (flag 2) or both, then
// reloads the model from them. If a write or the reload fails, the earlier specs are put back and
// the error is raised. With neither flag nothing is written, but the model is still reloaded.
ResultCode COrx::SetNewSpecs(const std::vector<std::byte>& specs, uint32_t flags, uint32_t keepProbe)
{
    constexpr const char* kMethod = "COrx::SetNewSpecs";
    // Runs beside the data read: the memory blocks are written without the model
    // lock, which the read takes to solve; the reload takes it (Kinetra_InitUsingGivenSpecs).
    ResultCode result = ORX_ERROR_UNKNOWN;
    ui::cErrorBox errorBox(m_context.pMessageBox);
    return KELT_GUARDED(kMethod, result, errorBox.Policy(), [&]() -> ResultCode {
        // Remembered because a reload changes m_dwSpecsMode, and restore needs the mode that was
        // in use before.
        const uint32_t mode = m_dwSpecsMode;
        if (mode != SPECS_MODE_FACTORY && mode != SPECS_MODE_USER)
            RaiseError("Impossible to continue. Service is not using specs coming from arm.");
        // The blob must load in a model of its own before anything reaches the arm.
        {
            kinematics::cKinetra scratch(m_context.clock);
            if (const ResultCode code = scratch.InitUsingSpecsBlob(specs); code != 0)
                RaiseErrorCode(result, code, "InitUsingSpecsBlob -> 0x%lx (%s)", code,
                               scratch.LastErrorText());
        }
        std::unique_lock modelLock(m_csKinetra);
        // Full copies and not references, as the members are overwritten below and restore needs
        // the old content.
        const std::vector<std::byte> oldFactory = m_FactorySpecs;
        const std::vector<std::byte> oldUser = m_UserSpecs;
        modelLock.unlock();
        // One row for each memory block. `copy` refers to the member that mirrors the block and
        // `old` to the snapshot above, so writing and restoring can share the table.
        struct sTarget {
            uint32_t flag;
            const char* log;
            uint8_t block;
            std::vector<std::byte>& copy;
            const std::vector<std::byte>& old;
        };
        sTarget targets[] = {
            {1, "Updating backup specs...", MEMORY_BLOCK_BACKUP_SPECS, m_FactorySpecs, oldFactory},
            {2, "Updating user specs...", MEMORY_BLOCK_USER_SPECS, m_UserSpecs, oldUser}};
        // Puts the previous specs back into the arm and the model.
        const auto restore = [&] {
            // Covers every flagged block, even one not yet written, since a failed write may have
            // changed part of it. Old specs that were empty are not written to the arm; only the
            // member goes back to empty. Errors are logged and the loop goes on, so one bad block
            // does not stop the other from being restored.
            for (const sTarget& target : targets) {
                if ((flags & target.flag) == 0) continue;
                if (!target.old.empty() &&
                    !m_pMotherboard->WriteMemoryBlock(AsUint8(target.old), target.block))
                    LogError("m_pMotherboard->WriteMemoryBlock -> 0x%lX", m_pMotherboard->GetLastErrorCode());
                std::lock_guard copyLock(m_csKinetra);
                target.copy = target.old;
            }
            if (Kinetra_InitUsingGivenSpecs(mode) != 0) LogError("The previous specs could not be reloaded");
        };
        for (const sTarget& target : targets) {
            if ((flags & target.flag) == 0) continue;
            LogInfo("%s", target.log);
            if (!m_pMotherboard->WriteMemoryBlock(AsUint8(specs), target.block)) {
                // Read before restore, whose own writes could replace the motherboard's last
                // error.
                const uint32_t code = m_pMotherboard->GetLastErrorCode();
                restore();
                RaiseError("m_pMotherboard->WriteMemoryBlock -> 0x%lX", code);
            }
            // The member is updated only after its block was written, and the lock lasts for the
            // assignment alone.
            std::lock_guard copyLock(m_csKinetra);
            target.copy = specs;
        }
        // Held from the choice of mode until the function returns or restores, so the specs cannot
        // change between the choice and the reload.
        modelLock.lock();
        // Falls back to factory when there are no user specs; otherwise the mode in use is kept,
        // even if it is factory and the user block was just written.
        const uint32_t newMode = m_UserSpecs.empty() ? static_cast<uint32_t>(SPECS_MODE_FACTORY) : mode;
        if (const ResultCode code = Kinetra_InitUsingGivenSpecs(newMode); code != 0) {
            // Released first because restore writes memory blocks, which is done without the model
            // lock. A selected profile was already dropped by the failed reload, so the earlier
            // specs come back with assembly 0.
            modelLock.unlock();
            restore();
            RaiseErrorCode(result, code, "Kinetra_InitUsingGivenSpecs -> 0x%lx (%s)", code,
                           ::GetErrorText(code));
        }
        // The probe is the data read's and a caller may hold the model lock, which
        // comes after the record lock: the next read forgets it.
        m_nForgetProbe = keepProbe != 0 ? kForgetProbeKeepingQualified : kForgetProbe;
        return 0;
    });
}
