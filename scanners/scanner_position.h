#pragma once
// What a combination writes into the mover's position record (22,544 bytes, the
// payload of the private position chunk 5000): the arm blocks it used, the stripe
// data, the solved poses, the scanner frame and the flags. Bytes not named here
// belong to the mover.

#include <cstddef>
#include <cstdint>

#include "scanners/mover_frame.h"

inline constexpr std::size_t kMaxCombinedArmBlocks = 11;
inline constexpr std::size_t kStripeDataSize = 92;
inline constexpr uint32_t kPositionHasScannerPose = 0x1;

#pragma pack(push, 1)

// One pose solved for an arm block (1,128 bytes).
struct sScannerPose {
    uint8_t Valid;  // 1 = solved
    uint8_t btReserved1[3];
    uint8_t KinematicState1[512];
    uint8_t KinematicState2[512];
    double Translation[3];
    double Rotation[9];  // row by row
    uint32_t TimeStamp;  // of the arm block it was solved from
};
static_assert(sizeof(sScannerPose) == 1128);
static_assert(offsetof(sScannerPose, KinematicState2) == 516);
static_assert(offsetof(sScannerPose, Translation) == 1028);
static_assert(offsetof(sScannerPose, Rotation) == 1052);
static_assert(offsetof(sScannerPose, TimeStamp) == 1124);

// The stripe data of the base combination (QZ and tracker scanners); the BRX
// driver writes its own layout in the same 92 bytes.
struct sStripeData {
    int32_t ScanMode;
    float ExposureTime;
    uint32_t FrameInfo;
    int32_t CombinationKind;  // 3 interpolated, 2 master
    float DelaySinceLastTrigger;
    float DelaySinceExposure;
    float InterpolationRatio;
    uint8_t btReserved28[kStripeDataSize - 28];
};
static_assert(sizeof(sStripeData) == kStripeDataSize);

// A pose carried by a master-mode mover frame.
struct sExtraPose {
    uint8_t bPresent;
    uint8_t btReserved1[3];
    double Translation[3];
    double Rotation[9];
};
static_assert(sizeof(sExtraPose) == 100);

struct sScannerPositionRecord {
    int32_t ArmBlockCount;
    uint8_t ArmBlocks[kMaxCombinedArmBlocks][kArmPositionBlockSize];
    sStripeData SData;
    uint8_t SensorItem[60];
    int32_t PoseCount;
    sScannerPose Poses[kMaxCombinedArmBlocks];
    sScannerPose CurrentPose;
    double ProbeFrame[12];  // translation, then rotation row by row
    sExtraPose ExtraPose;
    uint32_t Flags;
    uint8_t btMoverWords[16];
    uint32_t PositionWord;
    uint8_t btMoverState[36];
    int32_t ProbeFaceId;
    uint32_t FaceData[2];
};
static_assert(sizeof(sScannerPositionRecord) == 22544);
static_assert(offsetof(sScannerPositionRecord, ArmBlocks) == 4);
static_assert(offsetof(sScannerPositionRecord, SData) == 8584);
static_assert(offsetof(sScannerPositionRecord, SensorItem) == 8676);
static_assert(offsetof(sScannerPositionRecord, PoseCount) == 8736);
static_assert(offsetof(sScannerPositionRecord, Poses) == 8740);
static_assert(offsetof(sScannerPositionRecord, CurrentPose) == 21148);
static_assert(offsetof(sScannerPositionRecord, ProbeFrame) == 22276);
static_assert(offsetof(sScannerPositionRecord, ExtraPose) == 22372);
static_assert(offsetof(sScannerPositionRecord, Flags) == 22472);
static_assert(offsetof(sScannerPositionRecord, PositionWord) == 22492);
static_assert(offsetof(sScannerPositionRecord, ProbeFaceId) == 22532);
static_assert(offsetof(sScannerPositionRecord, FaceData) == 22536);

#pragma pack(pop)
