#pragma once
// The packets a tracker server sends, built byte by byte (little-endian, no
// padding): command answers, error packets and the data packets. Used by the
// simulated tracker and by tests that craft packets of their own.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace simtracker {

using Bytes = std::vector<uint8_t>;

// A packet under construction: fields are appended in order; Finish writes the
// size field (or `sizeField` when given, to spoil it).
class cPacketWriter {
public:
    explicit cPacketWriter(int32_t type);
    cPacketWriter& I32(int32_t value);
    cPacketWriter& I64(int64_t value);
    cPacketWriter& F64(double value);
    cPacketWriter& U8(uint8_t value);
    cPacketWriter& Raw(std::span<const uint8_t> bytes);
    // `chars` UTF-16 units of `text` (ASCII), NUL padded.
    cPacketWriter& Wide(std::string_view text, std::size_t chars);
    // Zeros up to `offset` from the packet start.
    cPacketWriter& PadTo(std::size_t offset);
    std::size_t Size() const { return m_bytes.size(); }
    Bytes Finish();

private:
    Bytes m_bytes;
};

// A measured position with its orientation.
struct sSimPose {
    double x = 0, y = 0, z = 0;
    double q0 = 1, q1 = 0, q2 = 0, q3 = 0;  // unit quaternion, q0 scalar
    double rx = 0, ry = 0, rz = 0;          // rotation angles
};

// A command answer {size, 0, id, status, values}.
Bytes AnswerPacket(int32_t command, int32_t status, std::span<const uint8_t> values = {});
// An error packet {16, 1, id, status}.
Bytes ErrorPacket(int32_t command, int32_t status);
// Data type 8 with its status-change code.
Bytes StatusChangePacket(int32_t code);
// Data type 2 (156 bytes): x, y, z at 20, 28, 36.
Bytes SingleMeasurementPacket(const sSimPose& pose);
// Data type 3: the count at 12, the temperature at 24, 36-byte points from 48
// with x, y, z at point 12, 20, 28.
Bytes MultiMeasurementPacket(std::span<const sSimPose> points, double temperature);
// Data type 4 (376 bytes): position at 48, quaternion at 184, angles at 216.
Bytes StationaryProbePacket(const sSimPose& pose);
// Data type 5: the count at 12, the probe id at 24, 212-byte items from 68 with
// x, y, z at item 20, the quaternion at item 100 and the angles at item 132. A
// non-zero status carries no items.
Bytes ContinuousProbePacket(int32_t status, int32_t probeId, std::span<const sSimPose> items);
// Data type 7 (36 bytes): x, y, z at 12, 20, 28.
Bytes ReflectorPosPacket(const sSimPose& pose);
// Data type 11 (108 bytes): x, y, z at 28, 36, 44, the quaternion at 52.
Bytes ReflectorPosLongPacket(const sSimPose& pose);

}  // namespace simtracker
