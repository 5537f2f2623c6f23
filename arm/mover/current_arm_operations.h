#pragma once
// The main thread's further operations on the current arm mover, forwarded to
// its public operations. The mover outlives this object (both are made and
// deleted together by the main thread).

#include "arm/mover/orx.h"
#include "movers/mover_factory.h"
#include "movers/mover_operations.h"

class cCurrentArmOperations : public IMoverOperations {
public:
    explicit cCurrentArmOperations(COrx& mover) : m_mover(mover) {}

    int32_t GetArmModel() override { return m_mover.GetArmModel(); }
    bool HasHeadLight() override { return HasHeadLightAndCamera(m_mover.GetArmModel()); }
    bool HasCamera() override { return HasHeadLightAndCamera(m_mover.GetArmModel()); }
    ResultCode PowerOnOffHeadLight(bool on) override { return m_mover.PowerOnOffHeadLight(on); }
    ResultCode GetCameraSpecs(std::array<std::byte, kCameraSpecsSize>& specs) override
    {
        return m_mover.GetCameraSpecs(specs);
    }
    ResultCode ResetTriggerCounter() override { return m_mover.ResetTriggerCounter(); }
    ResultCode UpdateProbeSpecs(std::span<const std::byte> record) override
    {
        return m_mover.UpdateProbeSpecs(record);
    }
    // The records of the probe calibration requests; a record too short is refused.
    ResultCode RunProbeCalibrationCalculation(
        std::span<const std::byte> request,
        std::array<std::byte, kProbeCalibrationRecordSize>& result) override;
    ResultCode ValidateProbeCalibration(std::span<const std::byte> record) override;
    ResultCode CancelProbeCalibration(std::span<const std::byte> record) override;
    ResultCode InvalidateAllProbeCalibrations() override { return m_mover.InvalidateAllProbeCalibrations(); }
    ResultCode AddReference(std::span<const std::byte> request) override
    {
        return m_mover.AddReference(request);
    }
    ResultCode DeleteReference(std::span<const std::byte> request) override
    {
        return m_mover.DeleteReference(request);
    }
    ResultCode ModifyReference(std::span<const std::byte> request) override
    {
        return m_mover.ModifyReference(request);
    }
    ResultCode SetLeap(std::span<const std::byte> request) override { return m_mover.SetLeap(request); }
    bool DirectCommand(uint8_t address, std::span<const uint8_t> command,
                       std::vector<uint8_t>& answer) override;
    cHeldSettingsScanner GetSettingsScanner() override { return m_mover.HoldSettingsScanner(); }

private:
    COrx& m_mover;
};

// Makes the current arm mover, with its operations, for mover types 0, 1 and 7.
class cCurrentArmMoverFactory : public IMoverFactory {
public:
    sMoverObjects Create(eMoverType type, const sMoverContext& context) override;
};
