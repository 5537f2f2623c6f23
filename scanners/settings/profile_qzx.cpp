/*
 * Gives a QZ profile its file format, its default values and its place in the registry and on
 * disk. Loading and saving share the serialize templates; a file that can't be read goes to
 * RecreateUnreadable, which comes back to SetDefaults and SaveProfile here. The defaults come from
 * a table indexed by generation, plus an exposure time that also depends on the built-in profile.
 * GetRegistryBranch and GetProfilesFolder reject a sub-type outside the table, while SetDefaults
 * clamps it.
 */
#include "scanners/settings/profile_qzx.h"

#include <algorithm>
#include <array>

#include "scanners/settings/profile_archive.h"
#include "scanners/settings/profile_names.h"
#include "scanners/settings/scanner_kinds.h"

// The version goes into the archive with the class, but serialize below ignores it, so a field
// added there is expected in older files too unless the code starts to test the version.
BOOST_CLASS_VERSION(cScannerQzx, 1)

namespace boost::serialization {

// Boost applies ar& in both directions, so this one body writes and reads. The names become XML
// tags, and changing a name or the order breaks existing files.
template <class Archive>
void serialize(Archive& ar, sQZFrequencies& f, const unsigned int /*version*/)
{
    ar& make_nvp("iWired", f.iWired);
    ar& make_nvp("iWireless", f.iWireless);
}

template <class Archive>
void serialize(Archive& ar, sQZFieldOfView& fov, const unsigned int /*version*/)
{
    ar& make_nvp("dZDepthMin", fov.dZDepthMin);
    ar& make_nvp("dZDepthMax", fov.dZDepthMax);
    ar& make_nvp("dYMin", fov.dYMin);
    ar& make_nvp("dYMax", fov.dYMax);
}

template <class Archive>
void serialize(Archive& ar, sQZSensorSize& size, const unsigned int /*version*/)
{
    ar& make_nvp("dwWidth", size.dwWidth);
    ar& make_nvp("dwHeight", size.dwHeight);
}

template <class Archive>
void serialize(Archive& ar, cScannerQzx& p, const unsigned int /*version*/)
{
    ar& make_nvp("cScanner", base_object<cScanner>(p));
    ar& make_nvp("iScanMode", p.iScanMode);
    ar& make_nvp("dwExposureTimeMode", p.dwExposureTimeMode);
    ar& make_nvp("dwExposureTimeValue", p.dwExposureTimeValue);
    ar& make_nvp("dwLineLaserPowerMode", p.dwLineLaserPowerMode);
    ar& make_nvp("dwLineLaserPowerValue", p.dwLineLaserPowerValue);
    ar& make_nvp("dwSpotLaserPowerMode", p.dwSpotLaserPowerMode);
    ar& make_nvp("dwSpotLaserPowerValue", p.dwSpotLaserPowerValue);
    ar& make_nvp("sLUTFilename", p.sLUTFilename);
    ar& make_nvp("TriggerGeneratorFrequencies", p.TriggerGeneratorFrequencies);
    ar& make_nvp("ScannerFrameFrequencies", p.ScannerFrameFrequencies);
    ar& make_nvp("dwCountMaxWiredMode", p.dwCountMaxWiredMode);
    ar& make_nvp("dwCountMaxWifiMode", p.dwCountMaxWifiMode);
    ar& make_nvp("OutsideButtonsFunction", p.OutsideButtonsFunction);
    ar& make_nvp("bScannerProvidesTriggerCounter", p.bScannerProvidesTriggerCounter);
    ar& make_nvp("bRejectPointsIfOutsideZFOV", p.bRejectPointsIfOutsideZFOV);
    ar& make_nvp("iNbWorkDistanceLEDColors", p.iNbWorkDistanceLEDColors);
    // All nine slots of the array are stored, whatever the count above says; the count tells how
    // many are in use.
    ar& make_nvp("WorkDistanceLEDColors", p.WorkDistanceLEDColors);
    ar& make_nvp("iNbWorkDistanceThresholds", p.iNbWorkDistanceThresholds);
    ar& make_nvp("WorkDistanceThresholds", p.WorkDistanceThresholds);
    ar& make_nvp("FOV", p.FOV);
    ar& make_nvp("SensorSize", p.SensorSize);
}

}  // namespace boost::serialization

namespace {

constexpr const char* kQzxRootName = "cScannerQzx";

// The values of one generation that do not depend on the profile.
struct sGenerationDefaults {
    // The rows of kGenerations fill these members by position, so a member moved or inserted here
    // shifts the meaning of each row. The frame frequencies come before the trigger ones, the
    // reverse of the archive order.
    int32_t iScanMode;
    sQZFrequencies ScannerFrameFrequencies;
    sQZFrequencies TriggerGeneratorFrequencies;
    uint32_t dwCountMaxWiredMode;
    uint32_t dwCountMaxWifiMode;
    bool bUseIntensityCorrectionLUT;
    uint32_t OutsideButtonsFunction;
    bool bRejectPointsIfOutsideZFOV;
    sQZFieldOfView FOV;
    sQZSensorSize SensorSize;
    double dTolerance;
    double dMaxProbeSpeed;
};

// The index is the generation. Row 3, for example, reads as scan mode 1, frame frequencies -1
// wired and 60 wireless, trigger frequencies 120 and 60, maximum counts 55000 and 12000, and
// further on tolerance 0.2 and speed 300.
constexpr std::array<sGenerationDefaults, kQzGenerationCount> kGenerations = {{
    {0, {60, 60}, {100, 60}, 16000, 16000, false, 2, true, {-255, -165, -55, 55}, {752, 440}, 0.1, 300.0},
    {0, {30, 30}, {100, 60}, 55000, 20000, true, 0, false, {-230, -110, -50, 50}, {1024, 732}, 0.1, 300.0},
    {0, {-1, -1}, {100, 60}, 55000, 12000, true, 0, false, {-230, -110, -50, 50}, {1024, 732}, 0.1, 300.0},
    {1, {-1, 60}, {120, 60}, 55000, 12000, true, 0, false, {-230, -110, -50, 50}, {1024, 732}, 0.2, 300.0},
    {0,
     {100, 40},
     {120, 44},
     8000000,
     400000,
     true,
     0,
     false,
     {-215, -115, -72, 72},
     {1920, 1200},
     0.2,
     500.0},
}};

// The work-distance LEDs and thresholds of generation 0; the others have none.
constexpr std::array<uint32_t, 5> kGeneration0LEDColors = {0x0000FF, 0xFF0000, 0x00FF00, 0x00FF00, 0x00A5FF};
constexpr std::array<uint8_t, 5> kGeneration0Thresholds = {1, 100, 155, 254, 255};

// Generation 0 is tested first and gets 1300 whatever the profile. In the others only the two
// calibration profiles differ from 153: the plane takes 106 in generation 4 and 110 in 1 to 3, the
// sphere 1451 and 940.
uint32_t DefaultExposureTime(int32_t generation, int32_t p)
{
    if (generation == 0) return 1300;
    if (p == BUILTIN_PROFILE_CALIBRATION_PLANE) return generation == 4 ? 106 : 110;
    if (p == BUILTIN_PROFILE_CALIBRATION_SPHERE) return generation == 4 ? 1451 : 940;
    return 153;
}

}  // namespace

std::string cScannerQzx::GetRegistryBranch() const
{
    // The check keeps a path from being built for a generation without a table row; sub-type 3
    // gives the sub-key Qz3 below the mover's branch.
    if (iSubType < 0 || iSubType >= kQzGenerationCount) RaiseError("Unsupported case");
    return ModelBranch(platform::Format("Qz%ld", iSubType).c_str());
}

std::string cScannerQzx::GetProfilesFolder() const
{
    if (iSubType < 0 || iSubType >= kQzGenerationCount) RaiseError("Unsupported case");
    return ModelFolder(platform::Format("Qz%ld", iSubType).c_str());
}

ResultCode cScannerQzx::LoadProfile(const std::string& path)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cScannerQzx::LoadProfile", result, [&]() -> ResultCode {
        std::string problem;
        if (LoadProfileArchive(path, kQzxRootName, *this, problem)) return 0;
        // The result is now that of writing a replacement, so a return of 0 can also mean that the
        // object holds defaults.
        return RecreateUnreadable(path, problem);
    });
}

ResultCode cScannerQzx::SaveProfile(const std::string& path)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cScannerQzx::SaveProfile", result, [&]() -> ResultCode {
        LogTrace("Saving '%s' profile to disk...", path);
        // The whole archive text is built before WriteProfileFile is called, so an error while
        // serializing leaves the file untouched.
        WriteProfileFile(path, ProfileArchiveText(kQzxRootName, *this, sSelectedProfileName));
        return 0;
    });
}

void cScannerQzx::SetDefaults(int32_t subType, int32_t builtInIndex)
{
    // This has to come first: it also sets the common tolerances, speed and up-scaling, which the
    // lines below overwrite.
    SetCommonDefaults(subType);
    // iSubType keeps the value passed in; only the table index is clamped, so 7 takes row 4 and -1
    // takes row 0.
    const int32_t generation = std::clamp(subType, 0, kQzGenerationCount - 1);
    const sGenerationDefaults& g = kGenerations[static_cast<std::size_t>(generation)];
    const bool calibration = builtInIndex == BUILTIN_PROFILE_CALIBRATION_PLANE ||
                             builtInIndex == BUILTIN_PROFILE_CALIBRATION_SPHERE;
    iScanMode = g.iScanMode;
    dwExposureTimeMode = 0;
    dwExposureTimeValue = DefaultExposureTime(generation, builtInIndex);
    dwLineLaserPowerMode = 2;
    dwLineLaserPowerValue = 0;
    dwSpotLaserPowerMode = 1;
    dwSpotLaserPowerValue = 0;
    ScannerFrameFrequencies = g.ScannerFrameFrequencies;
    TriggerGeneratorFrequencies = g.TriggerGeneratorFrequencies;
    dwCountMaxWiredMode = g.dwCountMaxWiredMode;
    dwCountMaxWifiMode = g.dwCountMaxWifiMode;
    bUseIntensityCorrectionLUT = g.bUseIntensityCorrectionLUT;
    OutsideButtonsFunction = g.OutsideButtonsFunction;
    bScannerProvidesTriggerCounter = true;
    bRejectPointsIfOutsideZFOV = g.bRejectPointsIfOutsideZFOV;
    // Clearing all nine slots first leaves the last four at 0 for generation 0, and wipes the
    // values of an earlier profile for the others, whose counts stay 0.
    std::fill(std::begin(WorkDistanceLEDColors), std::end(WorkDistanceLEDColors), 0u);
    std::fill(std::begin(WorkDistanceThresholds), std::end(WorkDistanceThresholds), uint8_t{0});
    iNbWorkDistanceLEDColors = 0;
    iNbWorkDistanceThresholds = 0;
    if (generation == 0) {
        iNbWorkDistanceLEDColors = static_cast<int32_t>(kGeneration0LEDColors.size());
        std::copy(kGeneration0LEDColors.begin(), kGeneration0LEDColors.end(), WorkDistanceLEDColors);
        iNbWorkDistanceThresholds = static_cast<int32_t>(kGeneration0Thresholds.size());
        std::copy(kGeneration0Thresholds.begin(), kGeneration0Thresholds.end(), WorkDistanceThresholds);
    }
    FOV = g.FOV;
    SensorSize = g.SensorSize;
    // Only generation 3 scales up: by 2 for the two calibration profiles and by 4 for the rest.
    iInterpolationUpScaling = generation == 3 ? (calibration ? 2 : 4) : 0;
    dInterpolationTolerance0 = g.dTolerance;
    dInterpolationTolerance1 = g.dTolerance;
    dInterpolationTolerance2 = g.dTolerance;
    dMaxProbeSpeed = g.dMaxProbeSpeed;
}

void cScannerQzx::Dump() const
{
    DumpCommon();
    LogTrace("dwExposureTimeMode = %lu", dwExposureTimeMode);
    LogTrace("dwExposureTimeValue = %lu", dwExposureTimeValue);
    LogTrace("bUseIntensityCorrectionLUT = %lu", static_cast<uint32_t>(bUseIntensityCorrectionLUT));
    LogTrace("dZDepthMin=%lf ; dZDepthMax=%lf ; dYMin=%lf ; dYMax=%lf", FOV.dZDepthMin, FOV.dZDepthMax,
             FOV.dYMin, FOV.dYMax);
    LogTrace("bScannerProvidesTriggerCounter = %lu", static_cast<uint32_t>(bScannerProvidesTriggerCounter));
    LogTrace("bRejectPointsIfOutsideZFOV = %lu", static_cast<uint32_t>(bRejectPointsIfOutsideZFOV));
}
