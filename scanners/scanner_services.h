#pragma once
// What a mover uses of the scanner it owns while a scanner probe is mounted.
// The scanner's lock guards its mode and status; a mover takes it after its record
// lock and before its model lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "foundation/result_codes.h"

inline constexpr std::size_t kScannerDescriptionSize = 304;
inline constexpr uint32_t kScannerStatusReady = 4;
inline constexpr uint32_t kScannerModeApplyingSettings = 8;

class IScanner {
public:
    virtual ~IScanner() = default;
    virtual std::recursive_mutex& ScannerLock() = 0;
    virtual uint32_t GetScannerMode() const = 0;
    virtual void SetScannerMode(uint32_t mode) = 0;
    virtual uint32_t GetStatus() const = 0;
    // 1 for the mover's own scanner, 0 on a temporary object.
    virtual ResultCode SettingsChanged(uint32_t flag) = 0;
    virtual double GetTriggerFrequency() = 0;  // Hz; 0 = none
    virtual double ZDepthMax() const = 0;      // m_dZDepthMax
    // The 304-byte description block: first byte non-zero when the scanner reports
    // itself; int32 at 300 the scanner model (negative: derive it from the probe).
    virtual std::array<std::byte, kScannerDescriptionSize> Description() const = 0;
    virtual ResultCode Close() = 0;
};
