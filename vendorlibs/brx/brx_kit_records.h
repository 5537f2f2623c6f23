#pragma once
// The records and codes of the BRX scanner kit: the points and items of a stripe,
// the calculated parameters of the active mode and the kit's answer codes.

#include <array>
#include <cstddef>
#include <cstdint>

namespace brxkit {

// Kit answers besides 0 (success).
inline constexpr int32_t kCodeNotReady = 2;         // Initialize: the sensor is not ready yet
inline constexpr int32_t kCodeBusy = 22;            // AddLatchPoint: try again
inline constexpr int32_t kCodeLatchesClosed = 23;   // EndLatchPoint: nothing left to close
inline constexpr int32_t kCodeCommunication = 31;   // the sensor does not answer
inline constexpr int32_t kCodeSensor = 41;          // the sensor reported a failure
inline constexpr int32_t kCodeNotInitialized = 50;  // a call that needs an initialised sensor
inline constexpr int32_t kCodeBadArgument = 51;     // an argument out of range
inline constexpr int32_t kCodeNotAvailable = 52;    // data not available (yet)

// Capability bits of GetSysFunction.
inline constexpr int32_t kSysFunctionFreeLatch = 0x02;
inline constexpr int32_t kSysFunctionHighDefinition = 0x10;
inline constexpr int32_t kSysFunctionDataStorage = 0x40;

inline constexpr std::size_t kLocalDataSize = 1024;
inline constexpr std::size_t kLatchMatrixSize = 12;  // rotation transposed, then translation
inline constexpr std::size_t kCalculatedParameterCount = 12;
inline constexpr std::size_t kModeParameterCount = 6;

}  // namespace brxkit

#pragma pack(push, 1)

// One point of a stripe in sensor coordinates (mm).
struct BRXSCANPT {
    int32_t valid;  // non-zero: measured
    uint8_t padding[4];
    double x, y, z;
};
static_assert(sizeof(BRXSCANPT) == 32);

// The item the kit gives with a stripe; carried, never read.
struct BRXSCANITEM {
    double dValue0;
    int32_t iValue;
    uint8_t padding[4];
    double dValues[6];
};
static_assert(sizeof(BRXSCANITEM) == 64);

// The calculated parameters of the active mode; entry 8 is the number of latches
// per stripe, entry 9 the stripe trigger step.
struct BRXSCANPM {
    std::array<int32_t, brxkit::kCalculatedParameterCount> values;
};
static_assert(sizeof(BRXSCANPM) == 48);

#pragma pack(pop)
