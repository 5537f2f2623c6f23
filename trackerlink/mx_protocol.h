#pragma once
// The tracker server's command/answer protocol: packet types, command ids, the
// parameter values the system sends, status-change codes and size limits.
// Every packet starts with an i32 size (header included) and an i32 type; all
// fields are little-endian without padding.
//  - Command (type 0), sent: +8 i32 command id, +12 the parameters (i32 or f64).
//  - Command answer (type 0) and error packet (type 1), received: +8 i32 command
//    id, +12 i32 status (0 = success), +16 the answer's values.
//  - Data packets (types 2 to 11), received: +8 i32 status, the rest per type.

#include <cstddef>
#include <cstdint>

#include "foundation/result_codes.h"

enum eMXPacketType : int32_t {
    MX_PT_CommandAnswer = 0,
    MX_PT_ErrorAnswer = 1,
    MX_DT_SingleMeasResult = 2,
    MX_DT_MultiMeasResult = 3,
    MX_DT_StationaryProbeMeasResult = 4,
    MX_DT_ContinuousProbeMeasResult = 5,
    MX_DT_Type6 = 6,
    MX_DT_ReflectorPos = 7,
    MX_DT_SystemStatusChange = 8,
    MX_DT_Type9 = 9,
    MX_DT_Type10 = 10,
    MX_DT_ReflectorPosLong = 11,
};

// The commands the system sends.
enum eMXCommand : int32_t {
    MX_C_GetSystemStatus = 1,
    MX_C_SetUnits = 5,
    MX_C_Initialize = 7,
    MX_C_SetEnvironmentParams = 20,
    MX_C_GetEnvironmentParams = 21,
    MX_C_SetMeasurementMode = 24,
    MX_C_SetCoordinateSystemType = 26,
    MX_C_SetStationaryModeParams = 28,
    MX_C_GetReflector = 41,
    MX_C_GetReflectors = 42,
    MX_C_SetSystemSettings = 47,
    MX_C_GetSystemSettings = 48,
    MX_C_StartMeasurement = 49,
    MX_C_StopMeasurement = 52,
    MX_C_SetTriggerSource = 96,
    MX_C_GetTipAdapters = 105,
    MX_C_GetTipAdapter = 106,
    MX_C_SetExternTriggerParams = 115,
    MX_C_GetMeasurementProbeInfo = 119,
    MX_C_SetLongSystemParameter = 120,
    MX_C_GetLongSystemParameter = 121,
    MX_C_GetMeasurementStatusInfo = 122,
    MX_C_GetTriggerBoardInfo = 128,
    MX_C_RestoreStartupConditions = 134,
};

// Parameter values.
enum eMXParameter : int32_t {
    MX_LU_Millimeter = 1,
    MX_AU_Degree = 1,
    MX_TU_Celsius = 0,
    MX_PU_Mbar = 0,
    MX_HU_RH = 0,
    MX_MM_Stationary = 0,
    MX_MM_ContinuousTime = 1,
    MX_MM_6DStationary = 6,
    MX_MM_6DContinuousTime = 7,
    MX_CS_RHR = 0,
    MX_TS_Internal_Application = 1,
    MX_TS_External = 2,
    MX_CT_Negative = 0,
    MX_TM_EventTrigger = 0,
    MX_TSS_Low = 0,
};

// Long system parameters and their values.
enum eMXSystemParameter : int32_t {
    MX_SP_ProbeConfig_Button = 50,
    MX_SP_ProbeConfig_ButtonEvent = 51,
    MX_SP_ProbeConfig_Tip = 52,
    MX_SP_QuickReleaseStatus = 60,
    MX_SP_RelatchFunctionAvailable = 410,
    MX_SP_RelatchFunctionActive = 411,
};
enum eMXSystemParameterValue : int32_t {
    MX_PCB_4ButtonMode = 2,
    MX_PBE_EnableEvents = 1,
    MX_PCT_OnlyWithTip = 0,
    MX_PCT_NoTipAllowed = 1,
};

// Codes of a system-status change (data type 8).
enum eMXStatusChange : int32_t {
    MX_SC_ProbeChanged = 0,
    MX_SC_ProbeChanged25 = 25,
    MX_SC_ProbeChanged36 = 36,
    MX_SC_Button100 = 100,
    MX_SC_ButtonMeasure = 110,
    MX_SC_Button120 = 120,
    MX_SC_Button130 = 130,
    MX_SC_Button140 = 140,
    MX_SC_ServerExit = 998,
};

// Answer status of a probe-info request when no probe is mounted.
inline constexpr int32_t kMXStatusNoProbe = 75;

inline constexpr std::size_t kMXHeaderSize = 8;         // size, type
inline constexpr std::size_t kMXAnswerHeaderSize = 16;  // size, type, command id, status
inline constexpr std::size_t kMXDataHeaderSize = 12;    // size, type, status
inline constexpr std::size_t kMXCommandHeaderSize = 12;
// Received packets are 4 to 65,535 bytes long, their size field included.
inline constexpr std::size_t kMXMinPacketSize = 4;
inline constexpr std::size_t kMXMaxPacketSize = 65535;

// Result codes of the protocol that the general table names otherwise.
inline constexpr ResultCode kMXAnswerStatusError = 0x25145E0E;  // an answer with a non-zero status
inline constexpr ResultCode kMXBadEnvironment = 0x25145E2E;     // no trigger board, quick release open
