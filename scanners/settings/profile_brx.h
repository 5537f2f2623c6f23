#pragma once
// cScannerBrx: the profile of a BRX scanner on an arm (sensor types 12, 41) or a
// WVN scanner on a tracker (51, 61). Archive class version 1; files of version 0
// lack the two Z mover filter members, which then keep their values.

#include <array>
#include <cstdint>

#include "scanners/settings/scanner_profile.h"

struct sBRXLatchParameters {
    int32_t iType = 0;
    int32_t iFrequency = 0;
    bool operator==(const sBRXLatchParameters&) const = default;
};

inline constexpr std::size_t kBRXScanModeCount = 6;

class cScannerBrx : public cScanner {
public:
    using cScanner::cScanner;

    std::string GetRegistryBranch() const override;
    std::string GetProfilesFolder() const override;
    ResultCode LoadProfile(const std::string& path) override;
    ResultCode SaveProfile(const std::string& path) override;
    // Sensor type 11 takes the values of 12; types other than 41, 51 and 61 too.
    void SetDefaults(int32_t subType, int32_t builtInIndex) override;
    void Dump() const override;

    int32_t iScanMode = 0;
    int32_t iScanSensitivity = 0;
    int32_t iAcquisitionMode = 0;
    int32_t iEFMBufferSize = 0;
    int32_t iGravityRevision = 0;
    int32_t iPointFiltering = 0;
    int32_t iLineFiltering = 0;
    uint32_t DataCombinationMethod = 0;
    sBRXLatchParameters LatchParameters[kBRXScanModeCount] = {};  // indexed by the scan mode
    bool bGiveProbeMatrixToAddLatchPoint = false;
    int32_t iQualityFilterIfNormalGain = 0;
    int32_t iQualityFilterIfHighGain = 0;
    int32_t iGravityRevisionAveraging = 0;
    int32_t iHDScale = 0;
    int32_t iIndicatorType = 0;
    int32_t iZMoverFilterNumber = 0;
    double dZMoverFilterZLimit = 0;
};
