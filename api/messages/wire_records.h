#pragma once
// Byte layouts of the client message interface: the incoming envelope and
// registration, the outgoing chunk header, and the payloads the server builds
// from the machine-state record (the narrow arm and probe records live beside
// their wide twins, movers/machine_state_narrow.h). Every offset is a wire format shared with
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
