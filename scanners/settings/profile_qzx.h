/*
 * Adds the QZ settings to cScanner as plain public members and overrides the hooks through which
 * the base class reads, creates and saves a profile. The QZ members of a new object are zero,
 * false or empty until SetDefaults or LoadProfile fills them; the owner and sub-type come in
 * through the inherited constructor.
 */
#pragma once
// cScannerQzx: the profile of a QZ scanner (generations 0 to 4). Archive class
// version 1. bUseIntensityCorrectionLUT is set by the defaults but not stored.

#include <cstdint>
#include <string>

#include "scanners/settings/scanner_profile.h"

struct sQZFrequencies {
    int32_t iWired = 0;
    int32_t iWireless = 0;
    bool operator==(const sQZFrequencies&) const = default;
};

struct sQZFieldOfView {
    double dZDepthMin = 0;
    double dZDepthMax = 0;
    double dYMin = 0;
    double dYMax = 0;
    // The comparison is member by member and exact for the doubles, so limits that differ by a
    // rounding step are unequal.
    bool operator==(const sQZFieldOfView&) const = default;
};

struct sQZSensorSize {
    uint32_t dwWidth = 0;
    uint32_t dwHeight = 0;
    bool operator==(const sQZSensorSize&) const = default;
};

// Capacity of the two work-distance arrays, not the number in use; the defaults fill five entries
// for generation 0 and none for the others.
inline constexpr std::size_t kQZWorkDistanceSteps = 9;

class cScannerQzx : public cScanner {
public:
    using cScanner::cScanner;

    std::string GetRegistryBranch() const override;
    std::string GetProfilesFolder() const override;
    ResultCode LoadProfile(const std::string& path) override;
    ResultCode SaveProfile(const std::string& path) override;
    // A generation outside 0 to 4 takes the values of the nearest one.
    void SetDefaults(int32_t subType, int32_t builtInIndex) override;
    void Dump() const override;

    int32_t iScanMode = 0;
    uint32_t dwExposureTimeMode = 0;
    uint32_t dwExposureTimeValue = 0;
    uint32_t dwLineLaserPowerMode = 0;
    uint32_t dwLineLaserPowerValue = 0;
    uint32_t dwSpotLaserPowerMode = 0;
    uint32_t dwSpotLaserPowerValue = 0;
    std::string sLUTFilename;  // kept by the defaults
    sQZFrequencies TriggerGeneratorFrequencies;
    sQZFrequencies ScannerFrameFrequencies;
    uint32_t dwCountMaxWiredMode = 0;
    uint32_t dwCountMaxWifiMode = 0;
    uint32_t OutsideButtonsFunction = 0;
    bool bScannerProvidesTriggerCounter = false;
    bool bRejectPointsIfOutsideZFOV = false;
    // After SetDefaults, the array entries from this index on are 0.
    int32_t iNbWorkDistanceLEDColors = 0;
    uint32_t WorkDistanceLEDColors[kQZWorkDistanceSteps] = {};  // 0x00BBGGRR
    int32_t iNbWorkDistanceThresholds = 0;
    uint8_t WorkDistanceThresholds[kQZWorkDistanceSteps] = {};
    sQZFieldOfView FOV;
    sQZSensorSize SensorSize;
    bool bUseIntensityCorrectionLUT = false;
};
