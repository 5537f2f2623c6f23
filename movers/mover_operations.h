#pragma once
// The operations that the request handlers call on a mover beyond the mover
// interface: those of the current arm (head light, camera, trigger counter,
// probe calibration and specs, references, direct commands to the arm's
// modules), the probe specs of the older arms, and the scanner that answers the
// scanner settings. A mover kind offers the ones it has; every other one keeps
// the default here, which reports "Not implemented" (0x25145E02), so the client
// is answered "not supported".
//
// Records are passed as bytes; their layouts belong to the mover that reads them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/result_codes.h"
#include "movers/held_settings_scanner.h"

inline constexpr std::size_t kCameraSpecsSize = 256;
inline constexpr std::size_t kProbeCalibrationRecordSize = 532;
inline constexpr std::size_t kProbeCalibrationStepSize = 316;
inline constexpr std::size_t kProbeSpecsRecordSize = 572;
inline constexpr std::size_t kReferenceRequestSize = 2092;

class IMoverOperations {
public:
    virtual ~IMoverOperations() = default;

    // The arm model (eArmModel); 0 when unknown.
    virtual int32_t GetArmModel() { return 0; }
    // Whether the connected arm has a head light and a USB camera.
    virtual bool HasHeadLight() { return false; }
    virtual bool HasCamera() { return false; }
    virtual ResultCode PowerOnOffHeadLight(bool /*on*/) { return ORX_ERROR_NOT_IMPLEMENTED; }
    virtual ResultCode GetCameraSpecs(std::array<std::byte, kCameraSpecsSize>& /*specs*/)
    {
        return ORX_ERROR_NOT_IMPLEMENTED;
    }
    virtual ResultCode ResetTriggerCounter() { return ORX_ERROR_NOT_IMPLEMENTED; }
    virtual ResultCode RunProbeCalibrationCalculation(
        std::span<const std::byte> /*request*/,
        std::array<std::byte, kProbeCalibrationRecordSize>& /*result*/)
    {
        return ORX_ERROR_NOT_IMPLEMENTED;
    }
    virtual ResultCode ValidateProbeCalibration(std::span<const std::byte> /*record*/)
    {
        return ORX_ERROR_NOT_IMPLEMENTED;
    }
    virtual ResultCode CancelProbeCalibration(std::span<const std::byte> /*record*/)
    {
        return ORX_ERROR_NOT_IMPLEMENTED;
    }
    virtual ResultCode UpdateProbeSpecs(std::span<const std::byte> /*record*/)
    {
        return ORX_ERROR_NOT_IMPLEMENTED;
    }
    virtual ResultCode InvalidateAllProbeCalibrations() { return ORX_ERROR_NOT_IMPLEMENTED; }

    // The reference operations of request 5007, each with the whole 2,092-byte request.
    virtual ResultCode AddReference(std::span<const std::byte> /*request*/)
    {
        return ORX_ERROR_NOT_IMPLEMENTED;
    }
    virtual ResultCode DeleteReference(std::span<const std::byte> /*request*/)
    {
        return ORX_ERROR_NOT_IMPLEMENTED;
    }
    virtual ResultCode ModifyReference(std::span<const std::byte> /*request*/)
    {
        return ORX_ERROR_NOT_IMPLEMENTED;
    }
    virtual ResultCode SetLeap(std::span<const std::byte> /*request*/) { return ORX_ERROR_NOT_IMPLEMENTED; }

    // Sends `command` to the module at bus `address`; true when it answered, with
    // its answer bytes.
    virtual bool DirectCommand(uint8_t /*address*/, std::span<const uint8_t> /*command*/,
                               std::vector<uint8_t>& answer)
    {
        answer.clear();
        return false;
    }

    // The scanner of the mounted scanner probe, held under the mover's record lock
    // and the scanner's lock until the handle goes; empty without a scanner. A
    // mover with a scanner hands it out with CPCMM::HoldSettingsScanner.
    virtual cHeldSettingsScanner GetSettingsScanner() { return {}; }
};
