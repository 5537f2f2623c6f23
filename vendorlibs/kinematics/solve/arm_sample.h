#pragma once
// One encoder sample of the arm: up to 8 readings of up to 8 encoder boards, taken
// for one event, with the event's time stamp and trigger index.
//
// Byte form (776 bytes, the arm sample block of the position record without its
// leading 32-bit word): for reading r and encoder board k a 12-byte entry at
// 96 r + 12 k (int32 position count, 2 zero bytes, int16 first and int16 second
// interpolation word, 2 zero bytes), then uint32 time stamp at 768 and uint32
// trigger index at 772.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "vendorlibs/kinematics/base/arm_geometry.h"
#include "vendorlibs/kinematics/result.h"

namespace kinematics {

inline constexpr uint32_t kMaxReadings = 8;
inline constexpr std::size_t kArmSampleBytes = 776;

struct EncoderReading {
    int32_t count = 0;
    int16_t interpolation1 = 0;
    int16_t interpolation2 = 0;
};

struct ArmSample {
    std::array<std::array<EncoderReading, kMaxAxes>, kMaxReadings> readings{};  // [reading][board]
    uint32_t timeStamp = 0;
    uint32_t triggerIndex = 0;
};

// kBadArgument when fewer than 776 bytes are given.
ResultCode ReadArmSample(std::span<const std::byte> bytes, ArmSample& sample);
void WriteArmSample(const ArmSample& sample, std::span<std::byte, kArmSampleBytes> bytes);

}  // namespace kinematics
