// The arm mover's probe change and probe calibration: COrx's operations hand them
// to cOrxProbeChange and cOrxProbeCalibration, which reach the mover through
// cOrxProbeArm.
#include "arm/mover/probes/orx_probe_change_arm.h"

#include "arm/mover/orx.h"
#include "arm/mover/specs/specs_component_text.h"
#include "scanners/scanner_services.h"

// Gives the probe change and the probe calibration their view of the arm mover, and sends COrx's
// own probe operations on to those two. A call such as COrx::ManageProbeChange goes out to the
// probe change, which comes back through these methods for the model, the mounted probe, the
// motherboard and the scanner. CurrentProbe, JustQualifiedProbeID, ModelLock and Motherboard hand
// out references to the mover's live state, so the locking around them is the caller's task.
kinematics::cKinetra* cOrxProbeArm::ArmModel()
{
    // Model() returns a reference, so the pointer is tested first; a caller gets null while the
    // mover holds no model.
    return m_mover.m_pKinetra != nullptr ? &m_mover.Model() : nullptr;
}

std::recursive_mutex& cOrxProbeArm::ModelLock()
{
    // The same mutex that COrx::UpdateProbeSpecs takes to copy the specs out of the model. It is
    // recursive, so a thread that holds it may lock it again.
    return m_mover.m_csKinetra;
}

uint32_t cOrxProbeArm::SpecsMode()
{
    return m_mover.m_dwSpecsMode;
}

int32_t cOrxProbeArm::ArmModelNumber()
{
    return m_mover.m_nArmModel;
}

int32_t cOrxProbeArm::PerformanceLevel()
{
    return static_cast<int32_t>(m_mover.m_dwPerformanceLevel);
}

int32_t cOrxProbeArm::ArmVersion()
{
    return static_cast<int32_t>(m_mover.m_dwArmVersion);
}

sCurrentProbe& cOrxProbeArm::CurrentProbe()
{
    // This is the live record, and no lock is taken here; the caller must hold the record lock for
    // as long as it uses the reference.
    return m_mover.m_CurrentProbe;
}

uint64_t cOrxProbeArm::ForcedProbeID()
{
    return m_mover.m_qwForcedProbeId;
}

uint64_t& cOrxProbeArm::JustQualifiedProbeID()
{
    // Handed out by reference because AskQuestions sets it back to 0 once the mark has served.
    return m_mover.m_qwJustQualifiedProbeId;
}

COrxMotherboard& cOrxProbeArm::Motherboard()
{
    return *m_mover.m_pMotherboard;
}

void cOrxProbeArm::SetWantedReadings(uint8_t readings)
{
    m_mover.m_byWantedReadings = readings;
}

bool cOrxProbeArm::IsScannerInMode(uint32_t mode)
{
    // The mode is read as it stands, without the scanner's lock, which comes before
    // the model lock that the probe change holds.
    if (m_mover.m_pScanner == nullptr) return false;
    // The scanner pointer is tested above, so a mover without a scanner is in no mode at all.
    return m_mover.m_pScanner->GetScannerMode() == mode;
}

void cOrxProbeArm::CloseScanner()
{
    m_mover.Scanning_Free();
}

ResultCode cOrxProbeArm::ScanningInit()
{
    return m_mover.Scanning_Init();
}

void cOrxProbeArm::StopOrxThread()
{
    m_mover.StopOrxThread();
}

void cOrxProbeArm::StartOrxThread(bool eventThinning)
{
    m_mover.StartOrxThread(eventThinning);
}

bool cOrxProbeArm::StatusSoundsEnabled()
{
    return m_mover.m_bStatusSounds;
}

ResultCode cOrxProbeArm::SpeakerSound(uint32_t sound)
{
    return m_mover.SpeakerSound(sound, 0);
}

void cOrxProbeArm::ClearIdleTracking()
{
    m_mover.m_Idle.Clear();
}

void cOrxProbeArm::SignalProbeChanged()
{
    m_mover.m_pFlags->bProbeChanged = true;
}

std::string cOrxProbeArm::StatisticsText()
{
    std::string text;
    m_mover.GetMoverStatistics(text);
    return text;
}

std::string cOrxProbeArm::ComponentText(const kinematics::SpecsComponent& component)
{
    return FormatSpecsComponent(component, false);
}

uint64_t cOrxProbeArm::ArmSecurityID()
{
    return m_mover.m_qwArmSecurityId;
}

// Any mode other than SPECS_MODE_USER lands in the factory copy, so the mode has to be checked
// before the call, as FinishProbeInSpecs does.
void cOrxProbeArm::ReplaceSpecsCopy(uint32_t mode, const std::vector<std::byte>& blob)
{
    (mode == SPECS_MODE_USER ? m_mover.m_UserSpecs : m_mover.m_FactorySpecs) = blob;
}

sCurrentProbe cOrxProbeArm::MountedProbe()
{
    return m_mover.CurrentProbeCopy();
}

void cOrxProbeArm::SetCurrentProbeType(int32_t type)
{
    // The calibration may run on another thread than the data cycle, so the type is written under
    // the record lock; CurrentProbe leaves that lock to its caller.
    std::lock_guard recordLock(m_mover.m_csRecord);
    m_mover.m_CurrentProbe.nProbeType = type;
}

ResultCode cOrxProbeArm::GetSpecs(uint32_t flags, std::vector<std::byte>& blob, uint32_t& kind)
{
    return m_mover.GetSpecs(flags, blob, kind, 0);
}

ResultCode cOrxProbeArm::SetNewSpecs(const std::vector<std::byte>& specs, uint32_t flags, uint32_t option)
{
    return m_mover.SetNewSpecs(specs, flags, option);
}

// On success code and text keep what the caller put in them; they are filled in just when the read
// fails.
bool cOrxProbeArm::ReadProbeMemory(std::vector<uint8_t>& data, uint32_t& code, std::string& text)
{
    COrxMotherboard& motherboard = *m_mover.m_pMotherboard;
    if (motherboard.ReadMemoryBlock(MEMORY_BLOCK_PROBE_SPECS, data)) return true;
    // Both describe the motherboard's last error, so they are fetched before anything else is
    // asked of it.
    code = motherboard.GetLastErrorCode();
    text = motherboard.GetLastErrorText();
    return false;
}

uint32_t cOrxProbeArm::ProbeModeFlags()
{
    return m_mover.GetProbeModeFlags();
}

// ---- COrx ------------------------------------------------------------------------------

bool COrx::ManageProbeChange(uint8_t& changed)
{
    return m_pProbeChange->ManageProbeChange(changed);
}

bool COrx::CalibrateProbe()
{
    return m_pProbeCalibration->CalibrateProbe();
}

ResultCode COrx::RunProbeCalibrationCalculation(const sProbeCalibrationRequest& request,
                                                sProbeCalibrationResult& result)
{
    return m_pProbeCalibration->RunProbeCalibrationCalculation(request, result);
}

ResultCode COrx::ValidateProbeCalibration(const sProbeCalibrationValidation& validation)
{
    return m_pProbeCalibration->ValidateProbeCalibration(validation);
}

ResultCode COrx::CancelProbeCalibration(const sProbeCalibrationValidation& validation)
{
    return m_pProbeCalibration->CancelProbeCalibration(validation);
}

ResultCode COrx::InvalidateAllProbeCalibrations()
{
    return m_pProbeCalibration->InvalidateAllProbeCalibrations();
}
