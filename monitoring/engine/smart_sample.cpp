/*
 * Converts samples between the in-memory struct and the fixed-size wire record, and decides
 * whether a sample can be stored. Get and Put move single numbers, GetTime and PutTime build on
 * them for dates, and the decoder and encoder apply them at the same offsets, so a layout change
 * has to be made in both. Decoding does not check the values it reads; IsStorableSample is a
 * separate step that the receiver of a sample has to call.
 */
#include "monitoring/engine/smart_sample.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "foundation/system_time.h"

namespace {

// Little-endian fields of the wire record.
template <class T>
T Get(std::span<const uint8_t, kIndicatorSampleSize> bytes, std::size_t at)
{
    uint64_t bits = 0;
    // Runs from the last byte to the first, so the first byte ends up lowest: the bytes 34 12
    // (hex) give 0x1234.
    for (std::size_t i = sizeof(T); i-- > 0;) bits = bits << 8 | bytes[at + i];
    if constexpr (std::is_floating_point_v<T>) {
        T value{};
        std::memcpy(&value, &bits, sizeof(T));
        return value;
    } else {
        return static_cast<T>(bits);
    }
}

template <class T>
void Put(std::array<uint8_t, kIndicatorSampleSize>& bytes, std::size_t at, T value)
{
    uint64_t bits = 0;
    if constexpr (std::is_floating_point_v<T>) {
        std::memcpy(&bits, &value, sizeof(T));
    } else {
        // Going through the unsigned type of the same width leaves the bits above T at zero: an
        // int32_t of -1 becomes 0xFFFFFFFF. make_unsigned does not accept floating-point types,
        // hence the choice of branch at compile time.
        bits = static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(value));
    }
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

platform::SystemTime GetTime(std::span<const uint8_t, kIndicatorSampleSize> bytes, std::size_t at)
{
    const auto field = [&](std::size_t n) { return Get<uint16_t>(bytes, at + 2 * n); };
    // The day of the week comes before the day of the month, as in SYSTEMTIME; PutTime has to list
    // the fields in the same order.
    return {field(0), field(1), field(2), field(3), field(4), field(5), field(6), field(7)};
}

void PutTime(std::array<uint8_t, kIndicatorSampleSize>& bytes, std::size_t at, const platform::SystemTime& t)
{
    const uint16_t fields[8] = {t.wYear, t.wMonth,  t.wDayOfWeek, t.wDay,
                                t.wHour, t.wMinute, t.wSecond,    t.wMilliseconds};
    for (std::size_t n = 0; n < 8; ++n) Put<uint16_t>(bytes, at + 2 * n, fields[n]);
}

bool IsRealDate(const platform::SystemTime& time)
{
    uint32_t seconds = 0;
    return SystemTimeToUnixTime(time, seconds);
}

}  // namespace

sSMARTIndicatorSample DecodeIndicatorSample(std::span<const uint8_t, kIndicatorSampleSize> bytes)
{
    sSMARTIndicatorSample sample;
    sample.IndicatorID = Get<uint32_t>(bytes, 0);
    sample.Parameter1 = Get<uint16_t>(bytes, 4);
    sample.Parameter2 = Get<uint16_t>(bytes, 6);
    sample.StartedOn = GetTime(bytes, 8);
    sample.EndedOn = GetTime(bytes, 24);
    sample.Value = Get<double>(bytes, 40);
    sample.ExtraData1 = Get<double>(bytes, 48);
    sample.ExtraData2 = Get<double>(bytes, 56);
    sample.Synced = bytes[64] != 0;
    sample.SampleID = Get<int64_t>(bytes, 72);
    sample.UpdatedOn = GetTime(bytes, 80);
    sample.CreatedOn = GetTime(bytes, 96);
    sample.Kind = Get<int32_t>(bytes, 112);
    return sample;
}

std::array<uint8_t, kIndicatorSampleSize> EncodeIndicatorSample(const sSMARTIndicatorSample& sample)
{
    // Starting from zeros makes the padding, bytes 65 to 71 and 116 to 119, go out as 0.
    std::array<uint8_t, kIndicatorSampleSize> bytes{};
    Put<uint32_t>(bytes, 0, sample.IndicatorID);
    Put<uint16_t>(bytes, 4, sample.Parameter1);
    Put<uint16_t>(bytes, 6, sample.Parameter2);
    PutTime(bytes, 8, sample.StartedOn);
    PutTime(bytes, 24, sample.EndedOn);
    Put<double>(bytes, 40, sample.Value);
    Put<double>(bytes, 48, sample.ExtraData1);
    Put<double>(bytes, 56, sample.ExtraData2);
    bytes[64] = sample.Synced ? 1 : 0;
    Put<int64_t>(bytes, 72, sample.SampleID);
    PutTime(bytes, 80, sample.UpdatedOn);
    PutTime(bytes, 96, sample.CreatedOn);
    Put<int32_t>(bytes, 112, sample.Kind);
    return bytes;
}

bool IsStorableSample(const sSMARTIndicatorSample& sample)
{
    const auto noneOrFinite = [](double value) { return std::isnan(value) || std::isfinite(value); };
    // Value has no "none" form: a NaN increment would turn the running sum in
    // UpdateIndicatorSample into NaN, and no later increment could bring it back.
    return std::isfinite(sample.Value) && noneOrFinite(sample.ExtraData1) &&
           noneOrFinite(sample.ExtraData2) && IsRealDate(sample.StartedOn) && IsRealDate(sample.EndedOn);
}
