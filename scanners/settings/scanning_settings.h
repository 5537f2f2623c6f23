#pragma once
// cScanningSettings: the scanning settings of the service, one object for the
// process (GlobalScanningSettings): the mover-level options of the current pair
// of mover type and scanner probe kind, and the profile of the current scanner
// model. The service start prepares every branch and built-in profile with
// CreateDefault; the mover's scanner start replaces the objects with
// ReadMoverScanner, the drivers with ReadScanner.
// Threads: used by the main loop, its requests and the mover's scanner loop, all
// on the main thread; the objects are replaced only there.

#include <cstdint>
#include <memory>

#include "foundation/result_codes.h"
#include "scanners/settings/mover_scanner.h"
#include "scanners/settings/scanner_profile.h"

class cScanningSettings {
public:
    cScanningSettings() = default;
    cScanningSettings(const cScanningSettings&) = delete;
    cScanningSettings& operator=(const cScanningSettings&) = delete;

    // Replaces both objects by the mover-level options of the pair, read (or
    // created) from the registry.
    ResultCode ReadMoverScanner(int32_t moverType, int32_t probeKind);
    // Replaces the profile by one of `model` for the current probe kind and reads
    // it (the profile file too with `bReadProfileFile`).
    ResultCode ReadScanner(int32_t model, bool bReadProfileFile);
    // Creates every branch, model sub-key and built-in profile that is missing.
    // 0, or the code of the step that failed (logged; the start goes on).
    ResultCode CreateDefault();
    // "Scanning settings:", the logging level, then the profile's own dump.
    void LogSettings() const;

    // Null when there are none.
    cMoverScanner* GetMoverScanner() const { return m_pMoverScanner.get(); }
    // Raises "m_pScanner != NULL" when there is none.
    cScanner& GetScanner() const;
    cScanner* GetScannerOrNull() const { return m_pScanner.get(); }

private:
    std::unique_ptr<cMoverScanner> m_pMoverScanner;
    std::unique_ptr<cScanner> m_pScanner;
};

// The scanning settings of the process.
cScanningSettings& GlobalScanningSettings();
