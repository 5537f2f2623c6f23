#pragma once
// The byte records of the kinematic model library that reach callers, clients or
// files. Each is a packed little-endian struct with every offset checked, so the
// callers may copy them byte for byte into their own wire records. Narrow texts
// are in the ANSI code page, zero-terminated inside their array (read them with
// platform::ReadAnsiField, which never reads past the array).

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/clock.h"

namespace kinematics {

static_assert(std::endian::native == std::endian::little, "the records are little-endian");

// Component types of the specs (SpecsComponent::Type).
enum eComponentType : uint32_t {
    COMPONENT_ARM = 1,
    COMPONENT_PROBE = 2,
    COMPONENT_REFERENCE = 3,
    COMPONENT_PROFILE = 4,
    COMPONENT_TEMP_COMP = 5,
    COMPONENT_CAMERA = 6,
    COMPONENT_VOLUME_EXTENDER = 7,
};

// Calculation engines (SpecsComponent::Engine).
enum eComponentEngine : uint32_t {
    ENGINE_NONE = 0,
    ENGINE_MATLAB = 1,
    ENGINE_ZYDE = 2,
    ENGINE_CONTACT_PROBE = 3,
    ENGINE_MATLAB_V2 = 4,
    ENGINE_SCANNER_PROBE = 5,
    ENGINE_MATLAB_V3 = 6,
    ENGINE_NON_CONTACT_PROBE = 7,
    ENGINE_DEV = 1000,
};

// A SYSTEMTIME as it sits in a record: eight little-endian 16-bit words. All zero
// means "not set".
using sRecordTime = platform::SystemTime;
static_assert(sizeof(sRecordTime) == 16);
inline constexpr sRecordTime kNoTime{0, 0, 0, 0, 0, 0, 0, 0};
inline bool IsTimeSet(const sRecordTime& time)
{
    return time.wYear != 0;
}

#pragma pack(push, 1)

// Properties of one specs component (192 bytes).
struct SpecsComponent {
    uint32_t dwVersion = 0x300;  // 0x200+: calculation fields; 0x300+: qualification fields
    uint32_t Type = 0;           // eComponentType
    uint32_t Engine = 0;         // eComponentEngine
    uint64_t qwComponentID = 0;
    char szName[42] = {};
    sRecordTime dtCreationDateTime = kNoTime;
    sRecordTime dtUpdateDateTime = kNoTime;
    uint8_t reserved94[2] = {};
    float fCalculationResult = 0.0f;  // a probe's qualification value; below 0: not qualified
    sRecordTime dtCalculationDateTime = kNoTime;
    char szCalculationComputerName[16] = {};
    int32_t QualificationMethod = 0;
    float CalculationDetailedResults[14] = {};  // NaN = unused
};
static_assert(sizeof(SpecsComponent) == 192);
static_assert(offsetof(SpecsComponent, qwComponentID) == 12);
static_assert(offsetof(SpecsComponent, szName) == 20);
static_assert(offsetof(SpecsComponent, dtCreationDateTime) == 62);
static_assert(offsetof(SpecsComponent, dtUpdateDateTime) == 78);
static_assert(offsetof(SpecsComponent, fCalculationResult) == 96);
static_assert(offsetof(SpecsComponent, dtCalculationDateTime) == 100);
static_assert(offsetof(SpecsComponent, szCalculationComputerName) == 116);
static_assert(offsetof(SpecsComponent, QualificationMethod) == 132);
static_assert(offsetof(SpecsComponent, CalculationDetailedResults) == 136);

// The arm's summary in the specs (GetBlobVarsBlock, 40 bytes).
struct sArmInformationBlock {
    uint32_t dwSize = sizeof(sArmInformationBlock);
    uint32_t SerialNumber = 0;
    uint32_t ArmType = 0;  // eArmModel
    uint32_t Volume = 0;
    uint32_t PerformanceLevel = 0;
    uint32_t ArmBrand = 0;
    uint64_t qwArmSecurityID = 0;
    uint32_t ArmVersion = 0;
    uint32_t reserved36 = 0;
};
static_assert(sizeof(sArmInformationBlock) == 40);
static_assert(offsetof(sArmInformationBlock, qwArmSecurityID) == 24);
static_assert(offsetof(sArmInformationBlock, ArmVersion) == 32);

// Data of the selected assembly (GetAssemblyData, 268 bytes): the joint limits of
// its arm geometry in radians, as the joint angles of the position record are (a
// pair of zeros: no limit for that axis).
struct sAssemblyData {
    uint32_t dwSize = sizeof(sAssemblyData);
    uint32_t dwAxisCount = 0;
    float fUpperLimits[8] = {};
    float fLowerLimits[8] = {};
    uint64_t qwAssemblyID = 0;
    uint32_t dwKind = 0;
    char szName[48] = {};
    uint8_t reserved132[136] = {};
};
static_assert(sizeof(sAssemblyData) == 268);
static_assert(offsetof(sAssemblyData, fUpperLimits) == 8);
static_assert(offsetof(sAssemblyData, fLowerLimits) == 40);
static_assert(offsetof(sAssemblyData, qwAssemblyID) == 72);
static_assert(offsetof(sAssemblyData, szName) == 84);

// The common data of a probe (88 bytes).
struct sProbeCommonData {
    uint32_t dwSize = sizeof(sProbeCommonData);
    uint8_t bValid = 0;
    uint8_t Version = 0;
    uint8_t Type = 0;                     // sensor type
    uint8_t ProbeManagementCategory = 0;  // probe management byte of the arm's event management
    uint8_t EventManagement = 0;          // event-management mode
    uint8_t NumberOfDataPerEvent = 0;     // wanted readings per event
    uint16_t DelayBetweenReadings = 0;
    char Description[32] = {};
    uint8_t PLOC = 0;  // location code
    uint8_t PCOD = 0;  // probe code: bit 6 custom probe, bit 7 probe adapter mounted
    char szSerialNumber[32] = {};
    uint8_t byHardwareVersion = 0;
    uint8_t reserved79 = 0;
    uint32_t dwFirmwareVersion = 0;
    uint32_t dwFlags = 0;
};
static_assert(sizeof(sProbeCommonData) == 88);
static_assert(offsetof(sProbeCommonData, Type) == 6);
static_assert(offsetof(sProbeCommonData, EventManagement) == 8);
static_assert(offsetof(sProbeCommonData, DelayBetweenReadings) == 10);
static_assert(offsetof(sProbeCommonData, Description) == 12);
static_assert(offsetof(sProbeCommonData, PLOC) == 44);
static_assert(offsetof(sProbeCommonData, szSerialNumber) == 46);
static_assert(offsetof(sProbeCommonData, byHardwareVersion) == 78);
static_assert(offsetof(sProbeCommonData, dwFirmwareVersion) == 80);
static_assert(offsetof(sProbeCommonData, dwFlags) == 84);

// The data of one probe of the specs (GetProbeData, 208 bytes).
struct sProbeData {
    uint32_t dwSize = sizeof(sProbeData);
    int32_t iIndex = -1;  // position in the probe list
    uint64_t qwProbeID = 0;
    char szName[44] = {};         // the probe component's name
    float fQualification = 0.0f;  // the component's calculation result
    float fTipGeometry[8] = {};   // Dx, Dy, Dz, diameter (mm), then zeros
    float fDiameter = 0.0f;       // ball or beam diameter, mm
    sProbeCommonData ProbeCommonData;
    uint32_t reserved188 = 0;
    float fLength = 0.0f;  // Dz, mm
    float fXDev = 0.0f;    // Dx, mm
    float fYDev = 0.0f;    // Dy, mm
    uint32_t reserved204 = 0;
};
static_assert(sizeof(sProbeData) == 208);
static_assert(offsetof(sProbeData, qwProbeID) == 8);
static_assert(offsetof(sProbeData, szName) == 16);
static_assert(offsetof(sProbeData, fQualification) == 60);
static_assert(offsetof(sProbeData, fTipGeometry) == 64);
static_assert(offsetof(sProbeData, fDiameter) == 96);
static_assert(offsetof(sProbeData, ProbeCommonData) == 100);
static_assert(offsetof(sProbeData, fLength) == 192);
static_assert(offsetof(sProbeData, fXDev) == 196);
static_assert(offsetof(sProbeData, fYDev) == 200);
// The byte offsets callers read inside the probe data block.
static_assert(offsetof(sProbeData, ProbeCommonData) + offsetof(sProbeCommonData, Type) == 106);
static_assert(offsetof(sProbeData, ProbeCommonData) + offsetof(sProbeCommonData, PCOD) == 145);

// The camera object (80 bytes, twenty 32-bit words); words 5 to 19 are the camera
// specs that the arm hands to clients. Real values are float32.
struct sCameraObject {
    uint32_t dwSize = sizeof(sCameraObject);
    uint32_t dwVersion = 1;
    uint64_t qwComponentID = 0;
    uint32_t dwValid = 0;
    uint32_t dwImageWidth = 0;  // pixels (word 5)
    uint32_t dwImageHeight = 0;
    float fFocalLengthX = 0.0f;  // pixels
    float fFocalLengthY = 0.0f;
    float fPrincipalPointX = 0.0f;  // pixels
    float fPrincipalPointY = 0.0f;
    float fK1 = 0.0f;  // radial distortion
    float fK2 = 0.0f;
    float fK3 = 0.0f;
    float fP1 = 0.0f;  // tangential distortion
    float fP2 = 0.0f;
    float fPixelSize = 0.0f;  // micrometres
    float fFrameRate = 0.0f;  // frames per second
    uint32_t reserved72[2] = {};
};
static_assert(sizeof(sCameraObject) == 80);
static_assert(offsetof(sCameraObject, dwImageWidth) == 5 * 4);
static_assert(offsetof(sCameraObject, fFrameRate) == 17 * 4);

#pragma pack(pop)

}  // namespace kinematics
