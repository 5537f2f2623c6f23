#pragma once
// cMoverScanner: the mover-level scanning options of one pair of mover type and
// scanner probe kind, kept in the registry branch of that pair under
// "Software\Halvik\Kelt\Scanning" ("Orx.Qz", "Orx.Brx", "Qbk.Wvn"). The same name
// is the pair's folder below the ScanningProfiles folder.
// Read and Write return 0 or the preset 0x25145E00 after logging the raised text.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/result_codes.h"

class cMoverScanner {
public:
    // Defaults of the pair applied; nothing read.
    cMoverScanner(int32_t moverType, int32_t probeKind);

    int32_t GetMoverType() const { return m_lMoverType; }
    int32_t GetProbeKind() const { return m_lProbeKind; }

    // Reads the branch over the defaults; a missing branch is created with them.
    ResultCode Read();
    // Writes every value; refuses a scanner address that is not four decimal
    // numbers up to 255 (nothing is written then).
    ResultCode Write();
    // Checks and stores the scanner's address ("" = the driver's default) and port
    // (0 = the driver's default): 0x25145E01 for a bad address or a port of 65,536
    // or more, nothing changed then.
    ResultCode SetCommunication(std::string_view address, uint32_t port);

    // "Software\Halvik\Kelt\Scanning\Orx.Qz" ...; raises "Unsupported case %ld, %ld".
    std::string GetRegistryBranch() const;
    // The pair's folder below `profilesRoot`; raises "Unsupported case".
    std::string GetProfilesBranch(std::string_view profilesRoot) const;

    bool m_bInit = false;
    std::string sCommunication_IPAddress;
    uint16_t wCommunication_Port = 0;
    int32_t lCaptureMode = 0;
    int32_t lCaptureModeParameter = 1;
    uint32_t dwDisplayMode = 1;
    int32_t lLoggingLevel = 0;
    uint32_t dwDisplayRefreshFrequency = 10;
    bool bDepthSoundEnabled = false;
    uint32_t dwIdleTime = 10000;
    bool bPreviewModeAvailable = true;
    bool bOneButtonAvailable = false;
    uint32_t dwDelayBeforeModeSwitch = 100;

private:
    void SetDefaults();

    int32_t m_lMoverType;
    int32_t m_lProbeKind;
};
