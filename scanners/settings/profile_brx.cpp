/*
 * Loads, saves and fills in the profile of a BRX or WVN scanner. The serialize templates set the
 * XML layout for both directions, and LoadProfile and SaveProfile wrap them in file access and
 * error handling. SetDefaults derives the values from the sensor type and the built-in profile
 * index, while the registry branch and profile folder follow from iSubType.
 */
#include "scanners/settings/profile_brx.h"

#include "scanners/settings/profile_archive.h"
#include "scanners/settings/profile_names.h"
#include "scanners/settings/scanner_kinds.h"

// This number is written into each archive and comes back as the version argument of serialize. A
// new member needs a higher number and its own version test, or older files no longer load.
BOOST_CLASS_VERSION(cScannerBrx, 1)

namespace boost::serialization {

template <class Archive>
void serialize(Archive& ar, sBRXLatchParameters& latch, const unsigned int /*version*/)
{
    ar& make_nvp("iType", latch.iType);
    ar& make_nvp("iFrequency", latch.iFrequency);
}

template <class Archive>
void serialize(Archive& ar, cScannerBrx& p, const unsigned int version)
{
    // Elements are read in the order they are written and their tag names are checked, so renaming
    // or reordering a line makes existing files unreadable.
    ar& make_nvp("cScanner", base_object<cScanner>(p));
    ar& make_nvp("iScanMode", p.iScanMode);
    ar& make_nvp("iScanSensitivity", p.iScanSensitivity);
    ar& make_nvp("iAcquisitionMode", p.iAcquisitionMode);
    ar& make_nvp("iEFMBufferSize", p.iEFMBufferSize);
    ar& make_nvp("iGravityRevision", p.iGravityRevision);
    ar& make_nvp("iPointFiltering", p.iPointFiltering);
    ar& make_nvp("iLineFiltering", p.iLineFiltering);
    ar& make_nvp("DataCombinationMethod", p.DataCombinationMethod);
    ar& make_nvp("LatchParameters", p.LatchParameters);
    ar& make_nvp("bGiveProbeMatrixToAddLatchPoint", p.bGiveProbeMatrixToAddLatchPoint);
    ar& make_nvp("iQualityFilterIfNormalGain", p.iQualityFilterIfNormalGain);
    ar& make_nvp("iQualityFilterIfHighGain", p.iQualityFilterIfHighGain);
    ar& make_nvp("iGravityRevisionAveraging", p.iGravityRevisionAveraging);
    ar& make_nvp("iHDScale", p.iHDScale);
    ar& make_nvp("iIndicatorType", p.iIndicatorType);
    // Saving passes the current class version, 1, so these two are written every time. A file of
    // version 0 ends before them, and trying to read them would fail.
    if (version >= 1) {
        ar& make_nvp("iZMoverFilterNumber", p.iZMoverFilterNumber);
        ar& make_nvp("dZMoverFilterZLimit", p.dZMoverFilterZLimit);
    }
}

}  // namespace boost::serialization

namespace {

// Loading and saving must share this name, since the root tag is checked on reading.
constexpr const char* kBrxRootName = "cScannerBrx";

// A type without a case raises here, whereas SetDefaults puts such a type in the group of
// BRX_SENSOR_12.
const char* ModelFolderName(int32_t subType)
{
    switch (subType) {
        case BRX_SENSOR_12:
            return "Brx33";
        case BRX_SENSOR_41:
            return "Brx35";
        case BRX_SENSOR_51:
            return "Brx35Tk";
        case BRX_SENSOR_61:
            return "Brx58kt";
        default:
            RaiseError("Unsupported case");
    }
}

using LatchTable = std::array<sBRXLatchParameters, kBRXScanModeCount>;
// Each entry is a type and a frequency, and its position is the scan mode. In kLatchesOthers, for
// example, mode 4 has type 1 and frequency 0.
constexpr LatchTable kLatchesSensor12 = {{{9, 150}, {9, 150}, {3, 0}, {3, 0}, {3, 0}, {9, 150}}};
constexpr LatchTable kLatchesOthers = {{{9, 150}, {3, 0}, {9, 150}, {3, 0}, {1, 0}, {3, 0}}};

// Takes the sensor type and the built-in profile index. Edge gives 5 on sensors 41, 51 and 61 but
// 4 on the rest; Feature is the one profile where 41 (mode 3) and 51 (mode 2) differ. Results stay
// within 0 to 5, as they index LatchParameters.
int32_t DefaultScanMode(int32_t s, int32_t p)
{
    if (s == BRX_SENSOR_61) return p == BUILTIN_PROFILE_SURFACE ? 1 : p == BUILTIN_PROFILE_EDGE ? 5 : 2;
    if (s == BRX_SENSOR_41 || s == BRX_SENSOR_51) {
        switch (p) {
            case BUILTIN_PROFILE_SURFACE:
                return 1;
            case BUILTIN_PROFILE_FEATURE:
                return s == BRX_SENSOR_41 ? 3 : 2;
            case BUILTIN_PROFILE_EDGE:
                return 5;
            default:
                return 2;
        }
    }
    return p == BUILTIN_PROFILE_SURFACE ? 0 : p == BUILTIN_PROFILE_EDGE ? 4 : 1;
}

}  // namespace

std::string cScannerBrx::GetRegistryBranch() const
{
    return ModelBranch(ModelFolderName(iSubType));
}

std::string cScannerBrx::GetProfilesFolder() const
{
    return ModelFolder(ModelFolderName(iSubType));
}

ResultCode cScannerBrx::LoadProfile(const std::string& path)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cScannerBrx::LoadProfile", result, [&]() -> ResultCode {
        std::string problem;
        // The archive is read straight into this object, so members read before a failure have
        // already changed when RecreateUnreadable is called.
        if (LoadProfileArchive(path, kBrxRootName, *this, problem)) return 0;
        return RecreateUnreadable(path, problem);
    });
}

ResultCode cScannerBrx::SaveProfile(const std::string& path)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cScannerBrx::SaveProfile", result, [&]() -> ResultCode {
        LogTrace("Saving '%s' profile to disk...", path);
        // The whole text is built before the file is touched, so an archive error leaves the old
        // file as it was.
        WriteProfileFile(path, ProfileArchiveText(kBrxRootName, *this, sSelectedProfileName));
        return 0;
    });
}

void cScannerBrx::SetDefaults(int32_t subType, int32_t builtInIndex)
{
    SetCommonDefaults(subType);
    const int32_t s = subType;
    const int32_t p = builtInIndex;
    const bool sensor61 = s == BRX_SENSOR_61;
    const bool sensor41or51 = s == BRX_SENSOR_41 || s == BRX_SENSOR_51;
    // This is the remainder, not a test for type 12, so type 11 and unknown types land here too.
    const bool sensor12 = !sensor61 && !sensor41or51;
    const bool calibration =
        p == BUILTIN_PROFILE_CALIBRATION_PLANE || p == BUILTIN_PROFILE_CALIBRATION_SPHERE;
    iScanMode = DefaultScanMode(s, p);
    iScanSensitivity = 0;
    iAcquisitionMode = 0;
    iPointFiltering = 0;
    iLineFiltering = 0;
    DataCombinationMethod = 0;
    iEFMBufferSize = 8;
    iGravityRevision = 1;
    const LatchTable& latches = sensor12 ? kLatchesSensor12 : kLatchesOthers;
    // The whole table is copied, not just the entry of the chosen mode, so a later change of
    // iScanMode finds its latch parameters in place.
    std::copy(latches.begin(), latches.end(), LatchParameters);
    bGiveProbeMatrixToAddLatchPoint = true;
    iQualityFilterIfNormalGain = 1;
    iQualityFilterIfHighGain = 1;
    iGravityRevisionAveraging = 2;
    // Sensor 41 with the Surface profile gets 5, the same sensor with CalibrationPlane gets 1, and
    // sensor 61 gets 1 for every profile.
    iHDScale = sensor41or51 && !calibration ? 5 : 1;
    iIndicatorType = sensor12 ? -1 : 2;
    iZMoverFilterNumber = sensor61 ? 2 : 0;
    dZMoverFilterZLimit = sensor61 ? 5.0 : 0.0;
    // A member of the base class, set after SetCommonDefaults so that this value is the one that
    // stays.
    dMaxProbeSpeed = sensor61 ? 3000.0 : 300.0;
}

void cScannerBrx::Dump() const
{
    DumpCommon();
    // The six pairs are written out by hand in scan mode order, so a change of kBRXScanModeCount
    // must also change the format and the arguments. The defaults of sensor 12 read
    // 9:150,9:150,3:0,3:0,3:0,9:150.
    const sBRXLatchParameters* l = LatchParameters;
    LogTrace(
        "BRXScannerSettings: iScanMode=%ld, iScanSensitivity=%ld, iAcquisitionMode=%ld, "
        "DataCombinationMethod=%lu, "
        "iEFMBufferSize=%ld, iGravityRevision=%ld, iPointFiltering=%ld, iLineFiltering=%ld, "
        "LatchParameters=%ld:%ld,%ld:%ld,%ld:%ld,%ld:%ld,%ld:%ld,%ld:%ld, "
        "bGiveProbeMatrixToAddLatchPoint=%lu, "
        "QualityFilterIfNormalGain=%ld, QualityFilterIfHighGain=%ld, iGravityRevisionAveraging=%ld, "
        "iHDScale=%ld, "
        "iIndicatorType=%ld, iZMoverFilterNumber=%ld, dZMoverFilterZLimit=%lf, ",
        iScanMode, iScanSensitivity, iAcquisitionMode, DataCombinationMethod, iEFMBufferSize,
        iGravityRevision, iPointFiltering, iLineFiltering, l[0].iType, l[0].iFrequency, l[1].iType,
        l[1].iFrequency, l[2].iType, l[2].iFrequency, l[3].iType, l[3].iFrequency, l[4].iType,
        l[4].iFrequency, l[5].iType, l[5].iFrequency, static_cast<uint32_t>(bGiveProbeMatrixToAddLatchPoint),
        iQualityFilterIfNormalGain, iQualityFilterIfHighGain, iGravityRevisionAveraging, iHDScale,
        iIndicatorType, iZMoverFilterNumber, dZMoverFilterZLimit);
}
