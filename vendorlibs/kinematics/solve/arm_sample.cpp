/*
 * Converts an ArmSample to and from its fixed block of 776 bytes. Both directions walk the same
 * grid of readings and encoder boards with the same offsets, then handle the time stamp and
 * trigger index behind it, so a layout change must be made in both. Values are copied in the byte
 * order of the machine.
 */
#include "vendorlibs/kinematics/solve/arm_sample.h"

#include <algorithm>
#include <cstring>

namespace kinematics {

namespace {

constexpr std::size_t kEntryBytes = 12;
constexpr std::size_t kReadingBytes = kEntryBytes * kMaxAxes;
constexpr std::size_t kTimeStampOffset = kReadingBytes * kMaxReadings;

// Copying with memcpy lets the block start at any address, aligned or not. The offset is not
// checked here; callers must have made sure of the length.
template <class T>
T Load(std::span<const std::byte> bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The type of the value sets how many bytes are written, so changing a field's type in
// EncoderReading or ArmSample changes the layout.
template <class T>
void Store(std::span<std::byte> bytes, std::size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

}  // namespace

static_assert(kTimeStampOffset + 8 == kArmSampleBytes);

ResultCode ReadArmSample(std::span<const std::byte> bytes, ArmSample& sample)
{
    // Longer input is accepted and the rest ignored; on short input the sample is left untouched.
    if (bytes.size() < kArmSampleBytes) return kBadArgument;
    for (std::size_t r = 0; r < kMaxReadings; ++r) {
        for (std::size_t k = 0; k < kMaxAxes; ++k) {
            // Reading 1 of board 2 starts at 96 + 24 = 120, with its interpolation words at 126
            // and 128.
            const std::size_t offset = r * kReadingBytes + k * kEntryBytes;
            EncoderReading& reading = sample.readings[r][k];
            reading.count = Load<int32_t>(bytes, offset);
            reading.interpolation1 = Load<int16_t>(bytes, offset + 6);
            reading.interpolation2 = Load<int16_t>(bytes, offset + 8);
        }
    }
    sample.timeStamp = Load<uint32_t>(bytes, kTimeStampOffset);
    sample.triggerIndex = Load<uint32_t>(bytes, kTimeStampOffset + 4);
    return kOk;
}

void WriteArmSample(const ArmSample& sample, std::span<std::byte, kArmSampleBytes> bytes)
{
    // Clears the gaps at bytes 4 and 10 of each entry, which no Store below reaches.
    std::fill(bytes.begin(), bytes.end(), std::byte{0});
    for (std::size_t r = 0; r < kMaxReadings; ++r) {
        for (std::size_t k = 0; k < kMaxAxes; ++k) {
            const std::size_t offset = r * kReadingBytes + k * kEntryBytes;
            const EncoderReading& reading = sample.readings[r][k];
            Store(bytes, offset, reading.count);
            Store(bytes, offset + 6, reading.interpolation1);
            Store(bytes, offset + 8, reading.interpolation2);
        }
    }
    Store(bytes, kTimeStampOffset, sample.timeStamp);
    Store(bytes, kTimeStampOffset + 4, sample.triggerIndex);
}

}  // namespace kinematics
