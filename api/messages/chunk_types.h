#pragma once
// Chunk types and client result codes of the client message interface.

#include <cstdint>

namespace Halvik::KeltService::APIServer {

enum eChunkType : int32_t {
    KELTCI_NONE = 0,
    KELTCI_ARM = 1000,
    KELTCI_PROBE = 1001,
    KELTCI_POSITION = 1002,
    KELTCI_SCANNER_DATA = 1003,
    KELTCI_RESULT = 1004,
    KELTCI_REFERENCE_EVENT = 1006,
    KELTCI_CAMERA_SPECS = 1007,
    KELTCI_VIDEO_FRAME = 1020,
    KELTCI_REGISTER = 2000,
    KELTCI_UNREGISTER = 2001,
    KELTCI_PRIV_POSITION = 5000,
    KELTCI_SPECS = 5002,
    KELTCI_PRIV_SETTINGS = 5004,
    KELTCI_PRIV_ARM = 5010,
    KELTCI_PRIV_SCANNER_DATA = 5011,
    KELTCI_PRIV_PROBE = 5012,
};

// The name of a chunk type as the server's log texts give it ("" when it has none).
const char* ChunkTypeName(int32_t type);

enum eClientResult : int32_t {
    CLIENT_RESULT_SUCCESS = 0,
    CLIENT_RESULT_FAILURE = 1,
    CLIENT_RESULT_PROBE_DOES_NOT_FIT = 3,
    CLIENT_RESULT_BAD_ARGUMENT = 5,
    CLIENT_RESULT_INTERNAL_ERROR = 7,
    CLIENT_RESULT_NOT_CONNECTED = 8,
    CLIENT_RESULT_NOT_SUPPORTED = 9,
    CLIENT_RESULT_NOT_INITIALISED = 10,
    CLIENT_RESULT_NOT_SUPPORTED_BY_MOVER = 11,
    CLIENT_RESULT_UNSUPPORTED_VALUE = 12,
    CLIENT_RESULT_UNKNOWN_SETTING = 13,
    CLIENT_RESULT_NOT_SUPPORTED_BY_PROBE = 14,
    CLIENT_RESULT_DEVICE_NOT_AVAILABLE = 15,
    CLIENT_RESULT_NO_ANSWER = 17,
    CLIENT_RESULT_BAD_ANSWER = 18,
};

// API version 4.1.0.0 divides old clients from current ones.
inline constexpr uint32_t kApiVersion41 = 0x04010000;

}  // namespace Halvik::KeltService::APIServer
