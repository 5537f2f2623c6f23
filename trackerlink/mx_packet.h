#pragma once
// A received packet as bytes with little-endian readers that never read past
// them (a field beyond the end reads as 0: callers check the sizes they need
// first, this is only the last guard), and the command packets the system sends.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <variant>

#include "trackerlink/mx_protocol.h"

static_assert(std::endian::native == std::endian::little, "the tracker protocol is little-endian");

class cMXPacket {
public:
    explicit cMXPacket(std::span<const std::byte> bytes) : m_bytes(bytes) {}

    std::span<const std::byte> Bytes() const { return m_bytes; }
    std::size_t Size() const { return m_bytes.size(); }
    bool Has(std::size_t size) const { return m_bytes.size() >= size; }

    int32_t SizeField() const { return I32(0); }
    int32_t Type() const { return I32(4); }
    // Answers and error packets.
    int32_t CommandId() const { return I32(8); }
    int32_t AnswerStatus() const { return I32(12); }
    // Data packets.
    int32_t DataStatus() const { return I32(8); }

    int32_t I32(std::size_t offset) const { return Read<int32_t>(offset); }
    int64_t I64(std::size_t offset) const { return Read<int64_t>(offset); }
    double F64(std::size_t offset) const { return Read<double>(offset); }
    uint8_t U8(std::size_t offset) const { return Read<uint8_t>(offset); }
    // `count` bytes from `offset`, cut at the end of the packet.
    std::span<const std::byte> Part(std::size_t offset, std::size_t count) const
    {
        if (offset >= m_bytes.size()) return {};
        return m_bytes.subspan(offset, std::min(count, m_bytes.size() - offset));
    }

private:
    template <class T>
    T Read(std::size_t offset) const
    {
        T value{};
        if (offset <= m_bytes.size() && m_bytes.size() - offset >= sizeof(T))
            std::memcpy(&value, m_bytes.data() + offset, sizeof(T));
        return value;
    }

    std::span<const std::byte> m_bytes;
};

// One parameter of a command: an i32 or an f64 on the wire.
using MXParameter = std::variant<int32_t, double>;

// A command packet {size, 0, command id, parameters}: 12 bytes plus 4 per i32 and
// 8 per f64.
struct sMXCommandPacket {
    static constexpr std::size_t kCapacity = 64;
    std::array<std::byte, kCapacity> bytes{};
    std::size_t size = 0;

    std::span<const std::byte> Bytes() const { return {bytes.data(), size}; }
    int32_t CommandId() const { return cMXPacket(Bytes()).CommandId(); }
};

// Builds the packet of `command` with its parameters in order (at most 52 bytes
// of them: nine f64 would not fit, and no command takes more than nine i32).
sMXCommandPacket MXCommand(int32_t command, std::initializer_list<MXParameter> parameters = {});

// "MX_C_<name>" of a command the system sends; "MX_C_<id>" for any other id.
std::string MXCommandName(int32_t command);
