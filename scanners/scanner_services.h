#pragma once
// What a mover uses of the scanner it owns while a scanner probe is mounted.
// The scanner's lock guards its mode and status; a mover takes it after its record
// lock and before its model lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "foundation/result_codes.h"

namespace scanners {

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
    // Applies the changed settings: `flag` is 1 when the mover calls it on its own
    // scanner (0 on a temporary object). 0 or the error code.
    virtual ResultCode SettingsChanged(uint32_t flag) = 0;
    virtual double GetTriggerFrequency() = 0;  // Hz; 0 = none
    // The far end of the measuring depth along the beam: the Z of the probe point
    // that the mover solves for a scanner probe.
    virtual double ZDepthMax() const = 0;
    // The 304-byte description block: first byte non-zero when the scanner reports
    // itself; int32 at 300 the scanner model (negative: derive it from the probe).
    virtual std::array<std::byte, kScannerDescriptionSize> Description() const = 0;
    virtual ResultCode Close() = 0;
};

}  // namespace scanners
