#pragma once
// The complete per-cycle state of the connected mover. Every mover fills one; the
// main thread compares each new record with the previous one and sends its parts
// to clients byte for byte, so every offset below is a wire format. Integers are
// little-endian; wide texts are UTF-16LE arrays, narrow texts are in the ANSI code
// page, both zero-terminated and zero-filled. Reserved bytes stay zero.
// Records are plain memory: copying one is a byte copy.

#include <cstddef>
#include <cstdint>

#include "platform/wire_system_time.h"
#include "scanners/scanner_records.h"

#pragma pack(push, 1)

struct sArmInfo {
    uint8_t btMotherBoardVersion[3];  // hardware, firmware major, firmware minor
    uint8_t btReserved3;
    uint32_t dwEncoderBoardCount;  // the solver's axis count
    uint32_t dwMoverWords[2];
    uint8_t btPowerCode;               // 241 source 1, 240 source 2, battery percent, else 255
    uint8_t btMotherBoardTemperature;  // half degrees Celsius; 255 none
    uint8_t btPlaybackVolume;
    uint8_t btReserved19;
    char16_t wszSerialNumber[40];
    int32_t nMoverType;  // -1 after a reset
    uint32_t dwComponentIdCount;
    uint64_t qwComponentIds[12];
    uint32_t dwDataStatus;  // 0 no data, 1 valid, 2 valid with a warning
    uint32_t dwSerialNumber;
    char16_t wszStatusText[101];
    uint8_t btReserved414[2];
    int32_t nArmModel;
    uint8_t bRemoteMouse;
    uint8_t bAllAxesReset;
    uint8_t btResetDone[8];
    uint8_t bVideoCaptureOpen;
    uint8_t bHeadLight;
    uint32_t dwVolume;
    char16_t wszProfileName[41];
    uint8_t btReserved518[2];
    uint32_t dwPerformanceLevel;
    uint32_t dwArmVersion;
    uint8_t btReserved528[32];
};
static_assert(sizeof(sArmInfo) == 560);
static_assert(offsetof(sArmInfo, dwEncoderBoardCount) == 4);
static_assert(offsetof(sArmInfo, btPowerCode) == 16);
static_assert(offsetof(sArmInfo, wszSerialNumber) == 20);
static_assert(offsetof(sArmInfo, nMoverType) == 100);
static_assert(offsetof(sArmInfo, qwComponentIds) == 108);
static_assert(offsetof(sArmInfo, dwDataStatus) == 204);
static_assert(offsetof(sArmInfo, dwSerialNumber) == 208);
static_assert(offsetof(sArmInfo, wszStatusText) == 212);
static_assert(offsetof(sArmInfo, nArmModel) == 416);
static_assert(offsetof(sArmInfo, bRemoteMouse) == 420);
static_assert(offsetof(sArmInfo, btResetDone) == 422);
static_assert(offsetof(sArmInfo, bVideoCaptureOpen) == 430);
static_assert(offsetof(sArmInfo, dwVolume) == 432);
static_assert(offsetof(sArmInfo, wszProfileName) == 436);
static_assert(offsetof(sArmInfo, dwPerformanceLevel) == 520);
static_assert(offsetof(sArmInfo, dwArmVersion) == 524);

struct sPrivArmInfo {
    sWireSystemTime stArmCalculationDate;
    char szArmCalculationComputer[16];
    uint64_t qwArmSecurityId;
    int32_t nSelectedProfile;  // -1 after a reset
    char szProfileName[41];
    uint8_t btReserved85;
    sWireSystemTime stProfileCalculationDate;
    char szProfileCalculationComputer[16];
    uint8_t btReserved118[2];
    uint32_t dwAssemblyCount;
    int32_t nArmBrand;  // -1 after a reset
    uint32_t dwHomePositionState;
    uint32_t dwBoardRecordWord;  // not part of the change detection
    int32_t nSelectedSmartArm;
    char szSelectedSmartArm[81];
    char szSmartModules[81];
    char szTrackerText1[201];
    char szTrackerText2[201];
    char szTrackerText3[81];
    uint8_t btReserved785[3];
};
static_assert(sizeof(sPrivArmInfo) == 788);
static_assert(offsetof(sPrivArmInfo, qwArmSecurityId) == 32);
static_assert(offsetof(sPrivArmInfo, nSelectedProfile) == 40);
static_assert(offsetof(sPrivArmInfo, szProfileName) == 44);
static_assert(offsetof(sPrivArmInfo, stProfileCalculationDate) == 86);
static_assert(offsetof(sPrivArmInfo, szProfileCalculationComputer) == 102);
static_assert(offsetof(sPrivArmInfo, dwAssemblyCount) == 120);
static_assert(offsetof(sPrivArmInfo, nArmBrand) == 124);
static_assert(offsetof(sPrivArmInfo, dwHomePositionState) == 128);
static_assert(offsetof(sPrivArmInfo, dwBoardRecordWord) == 132);
static_assert(offsetof(sPrivArmInfo, nSelectedSmartArm) == 136);
static_assert(offsetof(sPrivArmInfo, szSelectedSmartArm) == 140);
static_assert(offsetof(sPrivArmInfo, szSmartModules) == 221);
static_assert(offsetof(sPrivArmInfo, szTrackerText1) == 302);
static_assert(offsetof(sPrivArmInfo, szTrackerText2) == 503);
static_assert(offsetof(sPrivArmInfo, szTrackerText3) == 704);

struct sProbeInfo {
    double dDiameter;
    double dSecondValue;
    uint64_t qwProbeId;  // 0 no probe known; 255 none during a probe change
    int32_t nProbeType;
    char16_t wszProbeTypeName[41];
    char16_t wszProbeName[81];
    uint8_t btProbeBlock[32];
    uint32_t dwProbeWord;
    uint32_t dwProbeFlags;  // bit 3: acceptable qualification
    int32_t nProbeWord2;    // -1 after a reset
    uint32_t dwModelByte1;
    double dModelValue7;
    double dModelValue8;
    uint32_t dwModelByte2;
    double dMoverValues[2];
    int32_t nScannerModel;  // -1 when no scanner is attached
    char16_t wszModelText[33];
    uint8_t btReserved426[2];
    uint32_t dwModelValues[3];
    uint8_t btReserved440[124];
};
static_assert(sizeof(sProbeInfo) == 564);
static_assert(offsetof(sProbeInfo, qwProbeId) == 16);
static_assert(offsetof(sProbeInfo, nProbeType) == 24);
static_assert(offsetof(sProbeInfo, wszProbeTypeName) == 28);
static_assert(offsetof(sProbeInfo, wszProbeName) == 110);
static_assert(offsetof(sProbeInfo, btProbeBlock) == 272);
static_assert(offsetof(sProbeInfo, dwProbeWord) == 304);
static_assert(offsetof(sProbeInfo, dwProbeFlags) == 308);
static_assert(offsetof(sProbeInfo, nProbeWord2) == 312);
static_assert(offsetof(sProbeInfo, dwModelByte1) == 316);
static_assert(offsetof(sProbeInfo, dModelValue7) == 320);
static_assert(offsetof(sProbeInfo, dModelValue8) == 328);
static_assert(offsetof(sProbeInfo, dwModelByte2) == 336);
static_assert(offsetof(sProbeInfo, dMoverValues) == 340);
static_assert(offsetof(sProbeInfo, nScannerModel) == 356);
static_assert(offsetof(sProbeInfo, wszModelText) == 360);
static_assert(offsetof(sProbeInfo, dwModelValues) == 428);

struct sPrivProbeInfo {
    uint8_t btScannerDescription[304];  // first byte non-zero when a scanner is attached
    char szTrackerText[801];
    uint8_t btReserved1105[3];
};
static_assert(sizeof(sPrivProbeInfo) == 1108);
static_assert(offsetof(sPrivProbeInfo, szTrackerText) == 304);

// One solved arm pose.
struct sSolvedPose {
    uint32_t dwSolved;             // 1 after the kinematic model solved the pose
    uint8_t btSolverOutput1[512];  // joint angles in radians, float64 per axis
    uint8_t btSolverOutput2[512];
    double dPosition[3];
    double dMatrix[9];
    uint32_t dwTimeStamp;  // milliseconds
};
static_assert(sizeof(sSolvedPose) == 1128);
static_assert(offsetof(sSolvedPose, btSolverOutput2) == 516);
static_assert(offsetof(sSolvedPose, dPosition) == 1028);
static_assert(offsetof(sSolvedPose, dMatrix) == 1052);
static_assert(offsetof(sSolvedPose, dwTimeStamp) == 1124);

inline constexpr std::size_t kMaxJointAngles = 64;
// The joint angle of `axis` (0-based, below kMaxJointAngles) of a solved pose, in radians.
double JointAngle(const sSolvedPose& pose, std::size_t axis);

inline constexpr std::size_t kArmSampleBlockSize = 780;

struct sPositionRecord {
    uint8_t btReserved0[4];
    uint8_t btArmSample[kArmSampleBlockSize];  // the last event's sample block
    uint8_t btScannerWorkArea1[8740 - 784];
    sSolvedPose stStripePose1;
    sSolvedPose stStripePose2;
    uint8_t btScannerWorkArea2[21148 - 10996];
    sSolvedPose stCurrentPose;
    double dProbePosition[3];
    double dProbeOrientation[9];
    uint8_t bLaserTrackingPose;
    uint8_t btReserved22373[3];
    double dLaserTrackingTranslation[3];
    double dLaserTrackingRotation[9];
    uint32_t dwPositionFlags;  // bit 0: position valid
    uint32_t dwMoverWord1;
    uint8_t btMoverBlock[8];
    uint32_t dwMoverWord2;
    uint32_t dwAcquisitionWord;
    uint8_t btButtons[4];  // 1 pressed
    double dMovementSpeed;
    uint32_t dwScannerMode;
    uint8_t btMotherBoardTemperatures[2];
    uint8_t btEncoderTemperatures1[8];
    uint8_t btEncoderTemperatures2[8];
    uint8_t btReserved22530[14];
};
static_assert(sizeof(sPositionRecord) == 22544);
static_assert(offsetof(sPositionRecord, btArmSample) == 4);
static_assert(offsetof(sPositionRecord, stStripePose1) == 8740);
static_assert(offsetof(sPositionRecord, stStripePose2) == 9868);
static_assert(offsetof(sPositionRecord, stCurrentPose) == 21148);
static_assert(offsetof(sPositionRecord, dProbePosition) == 22276);
static_assert(offsetof(sPositionRecord, dProbeOrientation) == 22300);
static_assert(offsetof(sPositionRecord, bLaserTrackingPose) == 22372);
static_assert(offsetof(sPositionRecord, dLaserTrackingTranslation) == 22376);
static_assert(offsetof(sPositionRecord, dLaserTrackingRotation) == 22400);
static_assert(offsetof(sPositionRecord, dwPositionFlags) == 22472);
static_assert(offsetof(sPositionRecord, dwMoverWord1) == 22476);
static_assert(offsetof(sPositionRecord, btMoverBlock) == 22480);
static_assert(offsetof(sPositionRecord, dwMoverWord2) == 22488);
static_assert(offsetof(sPositionRecord, dwAcquisitionWord) == 22492);
static_assert(offsetof(sPositionRecord, btButtons) == 22496);
static_assert(offsetof(sPositionRecord, dMovementSpeed) == 22500);
static_assert(offsetof(sPositionRecord, dwScannerMode) == 22508);
static_assert(offsetof(sPositionRecord, btMotherBoardTemperatures) == 22512);
static_assert(offsetof(sPositionRecord, btEncoderTemperatures1) == 22514);
static_assert(offsetof(sPositionRecord, btEncoderTemperatures2) == 22522);
// The sample block's time stamp and trigger index, as record offsets.
inline constexpr std::size_t kPositionTimeStampOffset = 776;
inline constexpr std::size_t kPositionTriggerIndexOffset = 780;
inline constexpr uint32_t kPositionValid = 0x1;

struct sMachineState {
    sArmInfo ArmInfo;
    sPrivArmInfo PrivArmInfo;
    sProbeInfo ProbeInfo;
    sPrivProbeInfo PrivProbeInfo;
    sPositionRecord Position;
    sScannerDataHeader ScannerHeader;
    sScannerLine ScannerLines[kMaxScannerLines];

    // Zeroes every byte, then sets the five unknown-value markers to -1.
    void Reset();
    // Copies `other` but for its scanner lines beyond its line count, which carry
    // nothing (they stay as they were here). Most of the record is scanner lines.
    void CopyInUse(const sMachineState& other);
    bool IsArmInfoEqual(const sMachineState& other) const;
    bool IsPrivArmInfoEqual(const sPrivArmInfo& other) const;
    bool IsProbeInfoEqual(const sProbeInfo& other) const;
    bool IsPrivProbeInfoEqual(const sPrivProbeInfo& other) const;
};
static_assert(sizeof(sMachineState) == 451612);
static_assert(offsetof(sMachineState, PrivArmInfo) == 560);
static_assert(offsetof(sMachineState, ProbeInfo) == 1348);
static_assert(offsetof(sMachineState, PrivProbeInfo) == 1912);
static_assert(offsetof(sMachineState, Position) == 3020);
static_assert(offsetof(sMachineState, ScannerHeader) == 25564);
static_assert(offsetof(sMachineState, ScannerLines) == 25628);

#pragma pack(pop)
