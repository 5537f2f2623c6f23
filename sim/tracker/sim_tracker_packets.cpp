/*
 * Builds the tracker's packets as byte vectors. The writer starts with an empty size field and the
 * type, each call appends to the end, and Finish fills in the size once the length is known. The
 * packet functions chain these calls and use PadTo to reach the fixed offset of the next field, so
 * fields must be written in ascending order.
 */
#include "sim/tracker/sim_tracker_packets.h"

#include <cstring>

namespace simtracker {
namespace {

constexpr int32_t kAnswer = 0;
constexpr int32_t kError = 1;

template <class T>
void Append(Bytes& bytes, T value)
{
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));  // the simulator runs on little-endian machines only
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// Hands the writer back so that the caller can go on with the angles, which follow the 32
// quaternion bytes directly.
cPacketWriter& Orientation(cPacketWriter& writer, const sSimPose& pose)
{
    return writer.F64(pose.q0).F64(pose.q1).F64(pose.q2).F64(pose.q3);
}

}  // namespace

cPacketWriter::cPacketWriter(int32_t type)
{
    // Holds the place of the size until Finish overwrites it.
    Append<int32_t>(m_bytes, 0);
    Append<int32_t>(m_bytes, type);
}

cPacketWriter& cPacketWriter::I32(int32_t value)
{
    Append(m_bytes, value);
    return *this;
}

cPacketWriter& cPacketWriter::I64(int64_t value)
{
    Append(m_bytes, value);
    return *this;
}

cPacketWriter& cPacketWriter::F64(double value)
{
    Append(m_bytes, value);
    return *this;
}

cPacketWriter& cPacketWriter::U8(uint8_t value)
{
    m_bytes.push_back(value);
    return *this;
}

cPacketWriter& cPacketWriter::Raw(std::span<const uint8_t> bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

// Text longer than `chars` is cut and then has no NUL. "Tip 6mm" in 32 units gives 7 letters and
// 25 zeros, 64 bytes in all.
cPacketWriter& cPacketWriter::Wide(std::string_view text, std::size_t chars)
{
    for (std::size_t i = 0; i < chars; ++i) Append<uint16_t>(m_bytes, i < text.size() ? text[i] : 0);
    return *this;
}

// Never shortens: an offset already passed leaves the packet as it is.
cPacketWriter& cPacketWriter::PadTo(std::size_t offset)
{
    if (m_bytes.size() < offset) m_bytes.resize(offset, 0);
    return *this;
}

// The size counts the whole packet, its own four bytes included.
Bytes cPacketWriter::Finish()
{
    const auto size = static_cast<int32_t>(m_bytes.size());
    std::memcpy(m_bytes.data(), &size, sizeof size);
    return m_bytes;
}

// Values begin at byte 16, so an answer without them is 16 bytes long.
Bytes AnswerPacket(int32_t command, int32_t status, std::span<const uint8_t> values)
{
    return cPacketWriter(kAnswer).I32(command).I32(status).Raw(values).Finish();
}

Bytes ErrorPacket(int32_t command, int32_t status)
{
    return cPacketWriter(kError).I32(command).I32(status).Finish();
}

Bytes StatusChangePacket(int32_t code)
{
    return cPacketWriter(8).I32(code).Finish();
}

Bytes SingleMeasurementPacket(const sSimPose& pose)
{
    return cPacketWriter(2).I32(0).PadTo(20).F64(pose.x).F64(pose.y).F64(pose.z).PadTo(156).Finish();
}

Bytes MultiMeasurementPacket(std::span<const sSimPose> points, double temperature)
{
    cPacketWriter writer(3);
    writer.I32(0).I32(static_cast<int32_t>(points.size())).PadTo(24).F64(temperature).PadTo(48);
    // Offsets inside a point count from its own start, as PadTo works from the packet start. Two
    // points end at 48 + 2 * 36 = 120 bytes.
    for (const sSimPose& point : points) {
        const std::size_t at = writer.Size();
        writer.PadTo(at + 12).F64(point.x).F64(point.y).F64(point.z).PadTo(at + 36);
    }
    return writer.Finish();
}

Bytes StationaryProbePacket(const sSimPose& pose)
{
    cPacketWriter writer(4);
    writer.I32(0).PadTo(48).F64(pose.x).F64(pose.y).F64(pose.z).PadTo(184);
    Orientation(writer, pose).F64(pose.rx).F64(pose.ry).F64(pose.rz);
    return writer.PadTo(376).Finish();
}

Bytes ContinuousProbePacket(int32_t status, int32_t probeId, std::span<const sSimPose> items)
{
    cPacketWriter writer(5);
    // The packet ends after a zero count, at 16 bytes.
    if (status != 0) return writer.I32(status).I32(0).Finish();
    writer.I32(0).I32(static_cast<int32_t>(items.size())).PadTo(24).I32(probeId).PadTo(68);
    for (const sSimPose& item : items) {
        const std::size_t at = writer.Size();
        writer.PadTo(at + 20).F64(item.x).F64(item.y).F64(item.z).PadTo(at + 100);
        // The quaternion runs from item byte 100 to 132, where the angles start; two items end at
        // 68 + 2 * 212 = 492 bytes.
        Orientation(writer, item).F64(item.rx).F64(item.ry).F64(item.rz).PadTo(at + 212);
    }
    return writer.Finish();
}

Bytes ReflectorPosPacket(const sSimPose& pose)
{
    return cPacketWriter(7).I32(0).F64(pose.x).F64(pose.y).F64(pose.z).Finish();
}

Bytes ReflectorPosLongPacket(const sSimPose& pose)
{
    cPacketWriter writer(11);
    writer.I32(0).PadTo(28).F64(pose.x).F64(pose.y).F64(pose.z);
    // The position ends at 52, so the quaternion needs no padding before it.
    return Orientation(writer, pose).PadTo(108).Finish();
}

}  // namespace simtracker
