#pragma once
// cOrxProbeArm: what the probe change and the probe calibration ask of the current
// arm mover, served from COrx's own members. The data cycle calls the probe change
// with the record lock held; the calibration's request operations may come from
// the orchestrator thread, so what they read of the mounted probe is taken under
// the record lock.

#include "arm/mover/probes/orx_calibration.h"
#include "arm/mover/probes/orx_probe_change.h"

class COrx;

class cOrxProbeArm final : public IOrxProbeChangeArm, public IOrxCalibrationArm {
public:
    explicit cOrxProbeArm(COrx& mover) : m_mover(mover) {}

    // Shared by both.
    kinematics::cKinetra* ArmModel() override;
    std::recursive_mutex& ModelLock() override;
    uint32_t SpecsMode() override;
    int32_t ArmModelNumber() override;
    int32_t PerformanceLevel() override;
    int32_t ArmVersion() override;

    // The probe change.
    sCurrentProbe& CurrentProbe() override;
    uint64_t ForcedProbeID() override;
    uint64_t& JustQualifiedProbeID() override;
    COrxMotherboard& Motherboard() override;
    void SetWantedReadings(uint8_t readings) override;
    bool IsScannerInMode(uint32_t mode) override;
    void CloseScanner() override;
    ResultCode ScanningInit() override;
    void StopOrxThread() override;
    void StartOrxThread(bool eventThinning) override;
    bool StatusSoundsEnabled() override;
    ResultCode SpeakerSound(uint32_t sound) override;
    void ClearIdleTracking() override;
    void SignalProbeChanged() override;
    std::string StatisticsText() override;
    std::string ComponentText(const kinematics::SpecsComponent& component) override;
    uint64_t ArmSecurityID() override;
    void ReplaceSpecsCopy(uint32_t mode, const std::vector<std::byte>& blob) override;

    // The probe calibration.
    sCurrentProbe MountedProbe() override;
    void SetCurrentProbeType(int32_t type) override;
    ResultCode GetSpecs(uint32_t flags, std::vector<std::byte>& blob, uint32_t& kind) override;
    ResultCode SetNewSpecs(const std::vector<std::byte>& specs, uint32_t flags, uint32_t option) override;
    bool ReadProbeMemory(std::vector<uint8_t>& data, uint32_t& code, std::string& text) override;
    uint32_t ProbeModeFlags() override;

private:
    COrx& m_mover;
};
