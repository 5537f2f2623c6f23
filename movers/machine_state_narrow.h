/*
 * Lays out two packed records that carry arm and probe facts to clients as raw bytes. The one-byte
 * packing leaves no compiler padding, so the reserved bytes alone place the fields, and the
 * assertions stop the build when a checked offset or size moves. A narrow text takes half the
 * bytes of its wide twin, so the fields behind the first text sit at other offsets than in the
 * wide records: converting goes field by field, not by one block copy.
 */
#pragma once
// The narrow twins of the machine state's arm and probe records (movers/machine_state.h):
// the same facts for clients that registered for narrow texts, with texts in the
// ANSI code page. Every offset is a wire format shared with
// separately built clients.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// The serial number starts at 19 because the wide record's reserved byte there has no counterpart
// here; 19 + 40 = 59, and one reserved byte brings nMoverType to 60.
struct sArmInfoA {
    uint8_t btMotherBoardVersion[3];
    uint8_t btReserved3;
    uint32_t dwEncoderBoardCount;
    uint32_t dwMoverWords[2];
    uint8_t btPowerCode;
    uint8_t btMotherBoardTemperature;
    uint8_t btPlaybackVolume;
    char szSerialNumber[40];
    uint8_t btReserved59;
    int32_t nMoverType;
    uint32_t dwComponentIdCount;
    // Same size as the wide record's twelve 64-bit ids: 12 * 8 = 96.
    uint8_t btComponentIds[96];
    uint32_t dwDataStatus;
    uint32_t dwSerialNumber;
    char szStatusText[101];
    uint8_t btReserved273[3];
    int32_t nArmModel;
    uint8_t bRemoteMouse;
    uint8_t bAllAxesReset;
    uint8_t btResetDone[8];
    uint8_t bVideoCaptureOpen;
    uint8_t bHeadLight;
    uint32_t dwVolume;
    char szProfileName[41];
    uint8_t btReserved337[3];
    uint32_t dwPerformanceLevel;
    uint32_t dwArmVersion;
    uint8_t btReserved348[72];
};
static_assert(sizeof(sArmInfoA) == 420);
static_assert(offsetof(sArmInfoA, szSerialNumber) == 19);
static_assert(offsetof(sArmInfoA, nMoverType) == 60);
static_assert(offsetof(sArmInfoA, btComponentIds) == 68);
static_assert(offsetof(sArmInfoA, dwDataStatus) == 164);
static_assert(offsetof(sArmInfoA, szStatusText) == 172);
static_assert(offsetof(sArmInfoA, nArmModel) == 276);
static_assert(offsetof(sArmInfoA, btResetDone) == 282);
static_assert(offsetof(sArmInfoA, bVideoCaptureOpen) == 290);
static_assert(offsetof(sArmInfoA, dwVolume) == 292);
static_assert(offsetof(sArmInfoA, szProfileName) == 296);
static_assert(offsetof(sArmInfoA, dwPerformanceLevel) == 340);
static_assert(offsetof(sArmInfoA, btReserved348) == 348);

// The two names end at 28 + 41 + 81 = 150, the probe block at 182, and two reserved bytes bring
// dwProbeWord to 184.
struct sProbeInfoA {
    double dDiameter;
    double dSecondValue;
    uint64_t qwProbeId;
    int32_t nProbeType;
    char szProbeTypeName[41];
    char szProbeName[81];
    uint8_t btProbeBlock[32];
    uint8_t btReserved182[2];
    uint32_t dwProbeWord;
    uint32_t dwProbeFlags;
    int32_t nProbeWord2;
    uint32_t dwModelByte1;
    double dModelValue7;
    double dModelValue8;
    uint32_t dwModelByte2;
    // Offset 220 is no multiple of 8; without the packing the compiler could move these doubles to
    // 224.
    double dMoverValues[2];
    int32_t nScannerModel;
    char szModelText[33];
    uint8_t btReserved273[3];
    uint32_t dwModelValues[3];
    uint8_t btReserved288[156];
};
static_assert(sizeof(sProbeInfoA) == 444);
static_assert(offsetof(sProbeInfoA, szProbeTypeName) == 28);
static_assert(offsetof(sProbeInfoA, szProbeName) == 69);
static_assert(offsetof(sProbeInfoA, btProbeBlock) == 150);
static_assert(offsetof(sProbeInfoA, dwProbeWord) == 184);
static_assert(offsetof(sProbeInfoA, dModelValue7) == 200);
static_assert(offsetof(sProbeInfoA, dwModelByte2) == 216);
static_assert(offsetof(sProbeInfoA, dMoverValues) == 220);
static_assert(offsetof(sProbeInfoA, nScannerModel) == 236);
static_assert(offsetof(sProbeInfoA, szModelText) == 240);
static_assert(offsetof(sProbeInfoA, dwModelValues) == 276);

#pragma pack(pop)
