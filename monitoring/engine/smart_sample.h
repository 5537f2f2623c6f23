#pragma once
// sSMARTIndicatorSample: one value of an indicator that the arm, the service or a
// client reports to self-monitoring, and the current value that self-monitoring
// keeps per indicator and parameter pair. On the wire (request 5020) it is a
// 120-byte little-endian record:
//   0 IndicatorID u32; 4 Parameter1 u16; 6 Parameter2 u16 (0xFFFF = none);
//   8 StartedOn, 24 EndedOn SYSTEMTIME (UTC); 40 Value f64; 48 ExtraData1 and
//   56 ExtraData2 f64 (NaN = none); 64 Synced (1 byte, 7 padding); 72 SampleID i64;
//   80 UpdatedOn, 96 CreatedOn SYSTEMTIME; 112 Kind i32 (4 padding).

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "foundation/system_time.h"
#include "platform/clock.h"

inline constexpr uint16_t kNoParameter = 0xFFFF;
inline constexpr int32_t kSampleKindAdd = 1;  // the value is an increment of a counter
inline constexpr int32_t kSampleKindReplace = 0;
inline constexpr std::size_t kIndicatorSampleSize = 120;

struct sSMARTIndicatorSample {
    uint32_t IndicatorID = 0;
    uint16_t Parameter1 = kNoParameter;
    uint16_t Parameter2 = kNoParameter;
    platform::SystemTime StartedOn = kZeroSystemTime;
    platform::SystemTime EndedOn = kZeroSystemTime;
    double Value = 0;
    double ExtraData1 = std::numeric_limits<double>::quiet_NaN();
    double ExtraData2 = std::numeric_limits<double>::quiet_NaN();
    bool Synced = false;   // current values: the database row holds EndedOn, Value and UpdatedOn
    int64_t SampleID = 0;  // the SM_IndicatorSample row; 0 = none
    platform::SystemTime UpdatedOn = kZeroSystemTime;
    platform::SystemTime CreatedOn = kZeroSystemTime;
    int32_t Kind = kSampleKindReplace;
};

// The key of a current value: IndicatorID << 32 | Parameter1 << 16 | Parameter2.
inline uint64_t CurrentValueKey(uint32_t indicatorID, uint16_t parameter1, uint16_t parameter2)
{
    return static_cast<uint64_t>(indicatorID) << 32 | static_cast<uint64_t>(parameter1) << 16 | parameter2;
}
inline uint64_t CurrentValueKey(const sSMARTIndicatorSample& sample)
{
    return CurrentValueKey(sample.IndicatorID, sample.Parameter1, sample.Parameter2);
}

sSMARTIndicatorSample DecodeIndicatorSample(std::span<const uint8_t, kIndicatorSampleSize> bytes);
std::array<uint8_t, kIndicatorSampleSize> EncodeIndicatorSample(const sSMARTIndicatorSample& sample);

// Whether a sample pushed from outside can be stored: a finite Value, extra data
// that are finite or NaN (none), and StartedOn and EndedOn that are real dates.
bool IsStorableSample(const sSMARTIndicatorSample& sample);
