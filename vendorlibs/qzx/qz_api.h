#pragma once
// The QZ camera library: the calls the QZx scanner driver makes, the camera record
// it shares with the library and the callbacks through which the library hands it
// status messages, images and point frames, on the library's own threads.
//
// This is an in-process stand-in: it never opens a network connection (the camera
// address and port are only stored and logged); the camera behind it is an
// IQZCameraDevice that the program or a test attaches (qz_standin.h). Every call but
// QZ_API_GetAPIVersion and QZ_API_GetSysParExt returns 0 for success or one of the
// library's codes below.

#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr const char* kQZApiVersion = "3.2.0.36";

// Some of the library's codes.
inline constexpr int32_t QZ_OK = 0;
inline constexpr int32_t QZ_ERR_NULLPOINTER = -2;
inline constexpr int32_t QZ_ERR_FILE_NOT_READ = -4;
inline constexpr int32_t QZ_ERR_WRITE_FILE = -6;
inline constexpr int32_t QZ_ERR_NO_FILE = -7;
inline constexpr int32_t QZ_ERR_STILL_INITIALIZED = -1000;
inline constexpr int32_t QZ_ERR_NOT_CONNECTED = -1006;
inline constexpr int32_t QZ_ERR_NO_CONNECTION = -1046;
inline constexpr int32_t QZ_ERR_PARAMETER_RANGE = -1052;

// The connection state the library keeps in the record while it manages the
// connection.
inline constexpr int32_t kQZConnected = 30;
inline constexpr int32_t kQZDisconnected = 0;

// Status messages.
inline constexpr uint32_t kQZStatusStarted = 100;
inline constexpr uint32_t kQZStatusStopped = 101;
inline constexpr uint32_t kQZStatusLutLoaded = 119;
inline constexpr uint32_t kQZStatusCrLutLoaded = 123;

// Kinds and flags of QZ_API_RegisterUserCB.
inline constexpr int32_t kQZCallbackImage = 1;
inline constexpr uint32_t kQZCallbackImageFlags = 0x8010;
inline constexpr int32_t kQZCallbackPoints = 10;
inline constexpr uint32_t kQZCallbackPointsFlags = 0x6020;

// Size of the LUT identification texts.
inline constexpr std::size_t kQZLutInfoSize = 1024;
inline constexpr std::size_t kQZFrameInfoSize = 128;

#pragma pack(push, 1)
// The camera's identity.
struct sQZSystemInfo {
    uint8_t SerialNumber[5];
    char Firmware[64];
    char Hardware[67];
    int32_t PID;
};
static_assert(sizeof(sQZSystemInfo) == 140);
static_assert(offsetof(sQZSystemInfo, Hardware) == 69);
static_assert(offsetof(sQZSystemInfo, PID) == 136);

// The camera's network parameters.
struct sQZComPars {
    uint8_t IPAddress[4];
    uint16_t Port;
    uint8_t Mask[4];
    uint8_t btReserved10[4];
    uint8_t MAC[6];
};
static_assert(sizeof(sQZComPars) == 20);
static_assert(offsetof(sQZComPars, MAC) == 14);

// What a point delivery carries besides its points.
struct sQZFrameInfo {
    float ExposureTime;
    uint32_t FrameInfo;
    int32_t TriggerNumber[10];
    float DelaySinceLastTrigger[10];
    float DelaySinceExposure[10];
};
static_assert(sizeof(sQZFrameInfo) == kQZFrameInfoSize);
#pragma pack(pop)

struct sQZCameraRecord;
using QZConnectionCallback = int32_t (*)(sQZCameraRecord* record);
using QZStatusCallback = int32_t (*)(void* camera, void* user, uint32_t messageId);
using QZImageCallback = int32_t (*)(void* camera, uint32_t width, uint32_t height, void* user,
                                    const uint8_t* pixels);
using QZPointCallback = int32_t (*)(void* camera, uint32_t count, void* user, const float* points,
                                    sQZFrameInfo* info);
// What QZ_API_RegisterUserCB takes: an image or a point callback, by kind.
using QZUserCallback = void (*)();

// The camera record the driver hands to every camera call. The library's own
// threads write the connection fields while it manages the connection, so those
// are atomic. On this 64-bit build the callback pointer takes 8 bytes, which moves
// the identity and network parts by 4 bytes from the camera's 32-bit layout; the
// record never leaves the process.
struct sQZCameraRecord {
    int32_t iReserved0 = 0;
    char ConnectionName[260] = {};
    char IPAddress[17] = {};
    uint8_t btReserved281[3] = {};
    int32_t Port = 0;
    uint8_t btLibrary288[24] = {};
    std::atomic<int32_t> ConnectionFlag{0};  // cleared by the connection callback
    std::atomic<int32_t> ConnectionState{kQZDisconnected};
    uint8_t btLibrary320[36] = {};
    std::atomic<float> Temperature{0};  // degrees Celsius
    uint8_t btLibrary360[8] = {};
    QZConnectionCallback ConnectionCallback = nullptr;
    sQZSystemInfo SystemInfo = {};
    sQZComPars ComPars = {};
};
static_assert(offsetof(sQZCameraRecord, IPAddress) == 264);
static_assert(offsetof(sQZCameraRecord, Port) == 284);
static_assert(offsetof(sQZCameraRecord, ConnectionFlag) == 312);
static_assert(offsetof(sQZCameraRecord, ConnectionState) == 316);
static_assert(offsetof(sQZCameraRecord, Temperature) == 356);
static_assert(offsetof(sQZCameraRecord, ConnectionCallback) == 368);

const char* QZ_API_GetAPIVersion();
int32_t QZ_API_Init(QZStatusCallback statusCallback);
int32_t QZ_API_RegisterUserCB(int32_t kind, uint32_t flags, QZUserCallback callback);
// Stops the callbacks: when it returns, none runs any more and none will.
int32_t QZ_API_Exit();

int32_t QZ_API_StartCameraConnectionManagement(sQZCameraRecord* camera);
int32_t QZ_API_StopCameraConnectionManagement(sQZCameraRecord* camera);

int32_t QZ_API_GetSystemInfo(sQZCameraRecord* camera, sQZSystemInfo* info);
int32_t QZ_API_GetComPars(sQZCameraRecord* camera, sQZComPars* pars);
// The camera's extended system parameters; null on failure.
const void* QZ_API_GetSysParExt(sQZCameraRecord* camera);

// The identification texts of the camera's LUT and CrLUT (kQZLutInfoSize bytes each).
int32_t QZ_API_ReadLutInfo(sQZCameraRecord* camera, char* lutInfo, char* crLutInfo);
// Load a table file into the camera; `info` (kQZLutInfoSize bytes) takes the file's
// identification text.
int32_t QZ_API_WriteFileToLUT(sQZCameraRecord* camera, const char* path, char* info);
int32_t QZ_API_WriteFileToCrLUT(sQZCameraRecord* camera, const char* path, char* info);
// Start loading a table from the camera's flash; status 119 (LUT) or 123 (CrLUT)
// says it is loaded.
int32_t QZ_API_LoadLutFromCameraFlash(sQZCameraRecord* camera);
int32_t QZ_API_LoadCrLutFromCameraFlash(sQZCameraRecord* camera);
// Save the camera's table to a file with this identification text.
int32_t QZ_API_WriteLUTtoFile(sQZCameraRecord* camera, const char* path, const char* info);
int32_t QZ_API_WriteCrLUTtoFile(sQZCameraRecord* camera, const char* path, const char* info);

// maxZ, maxZmaxY, maxZminY, minZ, minZmaxY, minZminY.
int32_t QZ_API_GetFov(sQZCameraRecord* camera, float* fov);
int32_t QZ_API_SetDistanceLedLimits(sQZCameraRecord* camera, float maxZ, float minZ);
int32_t QZ_API_LedCommand(sQZCameraRecord* camera, const uint8_t* command, uint32_t* answer);

int32_t QZ_API_SetExposureTime(sQZCameraRecord* camera, uint32_t mode, float value, uint32_t zero1,
                               uint32_t zero2, uint32_t zero3);
int32_t QZ_API_SetFramerate(sQZCameraRecord* camera, float framesPerSecond);
int32_t QZ_API_SetTriggerMode(sQZCameraRecord* camera, int32_t mode);
int32_t QZ_API_SetOperationMode(sQZCameraRecord* camera, int32_t mode);
int32_t QZ_API_SetLaser(sQZCameraRecord* camera, uint32_t mode, float value);
int32_t QZ_API_SetSpotLaser(sQZCameraRecord* camera, uint32_t mode, float value);
int32_t QZ_API_GetVariable(sQZCameraRecord* camera, uint32_t id, uint32_t zero, uint32_t* value);
int32_t QZ_API_SetVariable(sQZCameraRecord* camera, uint32_t id, uint32_t kind, uint32_t zero,
                           const uint32_t* value);

// Start and stop the camera; status 100 or 101 says it did.
int32_t QZ_API_StartCam(sQZCameraRecord* camera);
int32_t QZ_API_StopCam(sQZCameraRecord* camera);
