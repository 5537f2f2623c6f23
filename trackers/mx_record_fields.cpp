/*
 * Reads typed values out of the copied bytes of a measurement record. A small table gives the
 * offsets of position and quaternion for each kind that has a pose, and MXRecordPose follows it.
 * The time, status and button readers use fixed offsets without looking at the kind, so the caller
 * must have checked it: offset 16 is the status in kind 1 but the first coordinate in kinds 3 and
 * 7.
 */
#include "trackers/mx_record_fields.h"

#include <cstring>

#include "foundation/vector_math.h"

namespace {

// Record byte offsets are counted from the kind; the copied bytes start at 4.
template <class T>
T At(const sMXMeasurementRecord& record, std::size_t recordOffset)
{
    T value{};
    // Copied rather than cast, because values need not be aligned: the position of kind 2, at
    // record offset 24, starts at data byte 20.
    std::memcpy(&value, record.data.data() + (recordOffset - 4), sizeof value);
    return value;
}

struct sLayout {
    std::size_t position;
    std::size_t quaternion;  // 0: none
    bool valid;
};

std::optional<sLayout> LayoutOf(int32_t kind)
{
    switch (kind) {
        case 2:
            return sLayout{24, 0, true};
        case 3:
            return sLayout{16, 0, true};
        case 4:
            return sLayout{52, 188, true};
        case 5:
            return sLayout{24, 104, true};
        case 7:
            return sLayout{16, 0, false};
        case 11:
            return sLayout{32, 56, false};
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<sMXRecordPose> MXRecordPose(const sMXMeasurementRecord& record)
{
    const std::optional<sLayout> layout = LayoutOf(record.lKind);
    if (!layout) return std::nullopt;
    sMXRecordPose pose;
    for (std::size_t i = 0; i < 3; ++i) pose.position[i] = At<double>(record, layout->position + 8 * i);
    if (layout->quaternion != 0) {
        std::array<double, 4> q{};
        for (std::size_t i = 0; i < 4; ++i) q[i] = At<double>(record, layout->quaternion + 8 * i);
        pose.quaternion = q;
    }
    pose.bValid = layout->valid;
    return pose;
}

uint32_t MXRecordTimeMs(const sMXMeasurementRecord& record)
{
    // Widened first, as the product would overflow 32 bits after 2147 seconds. 5 s and 250999 µs
    // give 5250 ms.
    const int64_t seconds = At<int32_t>(record, 16);
    const int64_t microseconds = At<int32_t>(record, 20);
    return static_cast<uint32_t>((seconds * 1000000 + microseconds) / 1000);
}

int32_t MXRecordStatus(const sMXMeasurementRecord& record)
{
    return At<int32_t>(record, 16);
}

std::array<uint8_t, 3> MXRecordButtons(const sMXMeasurementRecord& record)
{
    return {At<uint8_t>(record, 4), At<uint8_t>(record, 5), At<uint8_t>(record, 6)};
}

std::array<double, 9> MXQuaternionMatrix(const std::array<double, 4>& q)
{
    std::array<double, 9> m{};
    cMath::QuaternionToMatrix(q[0], q[1], q[2], q[3], m);
    return m;
}
