#pragma once
// Byte layouts of the client message interface: the incoming envelope and
// registration, the outgoing chunk header, and the payloads the server builds
// from the machine-state record. Every offset is a wire format shared with
// separately built clients.

#include <cstddef>
#include <cstdint>

namespace Halvik::KeltService::APIServer {

#pragma pack(push, 1)

struct sRequestEnvelope {
    int32_t ChunkID;  // 2000 register, 2001 unregister, 0 ignored, else a request id
    int32_t nParams[7];
    uint32_t dwClientWindow;  // session key and destination of every answer
    uint32_t dwClientFlags;   // used only without a registration payload
    uint8_t btReserved[20];
};
static_assert(sizeof(sRequestEnvelope) == 60);
static_assert(offsetof(sRequestEnvelope, dwClientWindow) == 32);
static_assert(offsetof(sRequestEnvelope, dwClientFlags) == 36);

struct sClientRegistration {
    uint32_t dwApiVersion;  // major, minor, build, revision from the high byte down
    uint8_t btToken[8];
    uint32_t dwClientFlags;  // bit 0: wants the private companion messages
    uint8_t btCharset;       // 0 narrow texts, else wide
    uint8_t btReserved[255];
};
static_assert(sizeof(sClientRegistration) == 272);
static_assert(offsetof(sClientRegistration, dwClientFlags) == 12);
static_assert(offsetof(sClientRegistration, btCharset) == 16);

struct sChunkHeader {
    int32_t nType;
    int32_t nRequestId;
    int32_t nResult;
    uint32_t dwPayloadSize;
    uint8_t btReserved[16];
};
static_assert(sizeof(sChunkHeader) == 32);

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

struct sPositionDigest {
    uint32_t dwPositionFlags;
    uint32_t dwTimeStamp;
    double dProbePosition[3];
    double dProbeOrientation[9];
    double dArmPosition[3];
    double dArmMatrix[9];
    uint8_t btJointAngles[64];
    uint32_t dwMoverWord1;
    uint8_t btMoverBlock[8];
    uint32_t dwMoverWord2;
    uint32_t dwAcquisitionWord;
    uint8_t btButtons[4];
    uint32_t dwTriggerIndex;
    double dMovementSpeed;
};
static_assert(sizeof(sPositionDigest) == 300);
static_assert(offsetof(sPositionDigest, dProbeOrientation) == 32);
static_assert(offsetof(sPositionDigest, dArmPosition) == 104);
static_assert(offsetof(sPositionDigest, dArmMatrix) == 128);
static_assert(offsetof(sPositionDigest, btJointAngles) == 200);
static_assert(offsetof(sPositionDigest, dwMoverWord1) == 264);
static_assert(offsetof(sPositionDigest, btMoverBlock) == 268);
static_assert(offsetof(sPositionDigest, dwAcquisitionWord) == 280);
static_assert(offsetof(sPositionDigest, btButtons) == 284);
static_assert(offsetof(sPositionDigest, dwTriggerIndex) == 288);
static_assert(offsetof(sPositionDigest, dMovementSpeed) == 292);

struct sScannerChunkHeader {
    uint32_t dwPointCount;
    uint8_t btReserved4[24];
    float fExposureTime;
    uint32_t dwFrameWord;
    double dFrameValues[6];
    uint8_t btReserved84[208];
};
static_assert(sizeof(sScannerChunkHeader) == 292);
static_assert(offsetof(sScannerChunkHeader, fExposureTime) == 28);
static_assert(offsetof(sScannerChunkHeader, dFrameValues) == 36);

struct sScannerPoint {
    double dXYZIJK[6];
    uint8_t btReserved[48];
};
static_assert(sizeof(sScannerPoint) == 96);

struct sReferenceEventA {
    uint64_t qwReferenceId;
    uint8_t bLocked;
    uint8_t btReserved9[3];
    int32_t nReferenceKind;
    char szName[65];
    uint8_t btReserved81[447];
};
static_assert(sizeof(sReferenceEventA) == 528);
static_assert(offsetof(sReferenceEventA, szName) == 16);

struct sVideoFrameHeader {
    int32_t nRequestValue;  // 0 in frames sent to every subscribed client
    uint32_t dwImageSize;
    uint8_t btReserved[256];
};
static_assert(sizeof(sVideoFrameHeader) == 264);

#pragma pack(pop)

}  // namespace Halvik::KeltService::APIServer
