#pragma once
// Values of the current arm that its mover and its callers name: arm models, specs
// modes, the arm's stored sounds and the mover's own result codes.

#include <cstdint>

#include "foundation/result_codes.h"

enum eArmModel : int32_t {
    ARM_MODEL_NONE = 0,
    ARM_MODEL_TRI_VANE = 1,
    ARM_MODEL_KX7 = 2,
    ARM_MODEL_KX7SI = 3,
    ARM_MODEL_KX7SE = 4,
    ARM_MODEL_TAVERO = 5,
    ARM_MODEL_TAVERO7 = 6,
    ARM_MODEL_PALVER = 7,
    ARM_MODEL_SPINDREL = 8,
    ARM_MODEL_KX7SEI = 9,
};

// Arms with a head light and a USB camera.
inline bool HasHeadLightAndCamera(int32_t model)
{
    return model == ARM_MODEL_KX7 || model == ARM_MODEL_SPINDREL;
}
// Arms that keep self-monitoring data in memory blocks 4 and 5.
inline bool CarriesMonitoringMemory(int32_t model)
{
    return model == ARM_MODEL_KX7 || model == ARM_MODEL_KX7SI || model == ARM_MODEL_KX7SE ||
           model == ARM_MODEL_SPINDREL || model == ARM_MODEL_KX7SEI;
}

// Probe IDs 0, 1, 2 and 255 stand for probes without an ID of their own (no
// memory of their own either).
inline bool HasOwnProbeId(uint64_t id)
{
    return id != 0 && id != 1 && id != 2 && id != 255;
}

// Where the specs come from. Only the arm's own specs (3 and 4) can be read and
// written in the arm.
enum eSpecsMode : uint32_t {
    SPECS_MODE_NONE = 0,
    SPECS_MODE_BLOB_FILE = 1,
    SPECS_MODE_FILES_FOLDER = 2,
    SPECS_MODE_FACTORY = 3,
    SPECS_MODE_USER = 4,
};

// The melodies stored in the arm.
enum eSpeakerSound : uint32_t {
    KELT_DEFAULT_SOUND = 0,  // an axis is reset
    KELT_OVER_LIMIT_SOUND = 2,
    KELT_WITHIN_LIMITS_SOUND = 3,
    KELT_CONNECTED_SOUND = 6,
    KELT_PROBE_IDENTIFIED_SOUND = 7,
    KELT_NO_PROBE_SOUND = 8,
    KELT_LOW_BATTERY_SOUND = 9,
    KELT_SUCCESS_SOUND = 10,  // the arm reset is done
    KELT_CONDITIONS_NOT_MET_SOUND = 11,
};

// Result codes of the arm mover.
inline constexpr ResultCode kOrxNoEncoderBoard = 0x25145E3C;
inline constexpr ResultCode kOrxSecurityIdUnreadable = 0x25145E38;
inline constexpr ResultCode kOrxSpecsOfAnotherArm = 0x25145E3F;
inline constexpr ResultCode kOrxEncoderReadingError = 0x25145E49;
