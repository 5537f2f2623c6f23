#pragma once
// The probe blocks of the kinematic model as the mover reads them: byte images
// with explicit little-endian readers, so no buffer is ever cast to a struct.
//  - probe data block (208 bytes): 0 size, 8 probe ID (u64), 16 name (narrow,
//    up to byte 64), 64..95 a 32-byte block, 96 diameter (f32), 100 the probe
//    common data (88 bytes), 192 second value (f32), 196 and 200 two values (f32);
//  - probe common data (88 bytes): 0 size, 6 sensor type, 8 event-management mode,
//    12 description (narrow, 32 bytes), 44 and 45 two bytes, 46 a narrow text of at
//    most 32 characters, 78 a byte, 80 and 84 two u32;
//  - probe component properties (192 bytes): 0 version (u32), 96 qualification
//    value (f32), 132 qualification method (i32), 136..191 fourteen results (i32).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "platform/text.h"

inline constexpr std::size_t kProbeDataBlockSize = 208;
inline constexpr std::size_t kProbeCommonDataSize = 88;
inline constexpr std::size_t kProbeCommonDataOffset = 100;
inline constexpr std::size_t kProbeComponentPropertiesSize = 192;
inline constexpr std::size_t kQualificationResultCount = 14;

namespace probe_bytes {

template <class T>
T Read(std::span<const std::byte> bytes, std::size_t offset)
{
    static_assert(std::is_trivially_copyable_v<T>);
    T value{};
    std::memcpy(&value, bytes.subspan(offset, sizeof(T)).data(), sizeof(T));
    return value;
}

template <class T>
void Write(std::span<std::byte> bytes, std::size_t offset, T value)
{
    std::memcpy(bytes.subspan(offset, sizeof(T)).data(), &value, sizeof(T));
}

}  // namespace probe_bytes

struct sProbeCommonDataBytes {
    std::array<std::byte, kProbeCommonDataSize> bytes{};

    std::span<const std::byte> View() const { return bytes; }
    uint8_t SensorType() const { return probe_bytes::Read<uint8_t>(View(), 6); }
    uint8_t EventManagement() const { return probe_bytes::Read<uint8_t>(View(), 8); }
    std::string Description() const { return platform::ReadAnsiField(View().subspan(12, 32)); }
    uint8_t Byte44() const { return probe_bytes::Read<uint8_t>(View(), 44); }
    uint8_t Byte45() const { return probe_bytes::Read<uint8_t>(View(), 45); }
    std::string Text46() const { return platform::ReadAnsiField(View().subspan(46, 32)); }
    uint8_t Byte78() const { return probe_bytes::Read<uint8_t>(View(), 78); }
    uint32_t Word80() const { return probe_bytes::Read<uint32_t>(View(), 80); }
    uint32_t Word84() const { return probe_bytes::Read<uint32_t>(View(), 84); }
    // Zero with its size word.
    void Clear()
    {
        bytes.fill(std::byte{0});
        probe_bytes::Write<uint32_t>(bytes, 0, kProbeCommonDataSize);
    }
};

struct sProbeDataBlockBytes {
    std::array<std::byte, kProbeDataBlockSize> bytes{};

    std::span<const std::byte> View() const { return bytes; }
    uint64_t ProbeId() const { return probe_bytes::Read<uint64_t>(View(), 8); }
    std::string Name() const { return platform::ReadAnsiField(View().subspan(16, 48)); }
    std::span<const std::byte> Block32() const { return View().subspan(64, 32); }
    float Diameter() const { return probe_bytes::Read<float>(View(), 96); }
    sProbeCommonDataBytes Common() const
    {
        sProbeCommonDataBytes common;
        std::memcpy(common.bytes.data(), bytes.data() + kProbeCommonDataOffset, kProbeCommonDataSize);
        return common;
    }
    float SecondValue() const { return probe_bytes::Read<float>(View(), 192); }
    float Value196() const { return probe_bytes::Read<float>(View(), 196); }
    float Value200() const { return probe_bytes::Read<float>(View(), 200); }
    // Zero with its size word and the common data's size word.
    void Clear()
    {
        bytes.fill(std::byte{0});
        probe_bytes::Write<uint32_t>(bytes, 0, kProbeDataBlockSize);
        probe_bytes::Write<uint32_t>(bytes, kProbeCommonDataOffset, kProbeCommonDataSize);
    }
};

struct sProbeComponentPropertiesBytes {
    std::array<std::byte, kProbeComponentPropertiesSize> bytes{};

    std::span<const std::byte> View() const { return bytes; }
    uint32_t Version() const { return probe_bytes::Read<uint32_t>(View(), 0); }
    float QualificationValue() const { return probe_bytes::Read<float>(View(), 96); }
    int32_t QualificationMethod() const { return probe_bytes::Read<int32_t>(View(), 132); }
    int32_t QualificationResult(std::size_t i) const
    {
        return probe_bytes::Read<int32_t>(View(), 136 + 4 * i);
    }
};
