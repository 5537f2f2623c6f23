#include "movers/machine_state.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

using ByteRange = std::pair<std::size_t, std::size_t>;  // [begin, end)

// Compares the listed byte ranges of two records of the same part. Texts compare as
// whole arrays, so a change behind a terminator counts; floating values compare by
// their bytes, so a NaN equals itself and nothing is resent for it.
bool RangesEqual(const void* a, const void* b, std::initializer_list<ByteRange> ranges)
{
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    for (const auto& [begin, end] : ranges)
        if (std::memcmp(pa + begin, pb + begin, end - begin) != 0) return false;
    return true;
}

}  // namespace

void sMachineState::Reset()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    ArmInfo.nMoverType = -1;
    PrivArmInfo.nSelectedProfile = -1;
    PrivArmInfo.nArmBrand = -1;
    ProbeInfo.nProbeWord2 = -1;
    ProbeInfo.nScannerModel = -1;
}

void sMachineState::CopyInUse(const sMachineState& other)
{
    if (this == &other) return;
    const std::size_t lines = std::min<std::size_t>(other.ScannerHeader.dwLineCount, kMaxScannerLines);
    std::memcpy(static_cast<void*>(this), &other,
                offsetof(sMachineState, ScannerLines) + lines * sizeof(sScannerLine));
}

bool sMachineState::IsArmInfoEqual(const sMachineState& other) const
{
    // Reserved bytes 3, 19, 414-415, 518-519 and the tail 528-559 do not count.
    return RangesEqual(&ArmInfo, &other.ArmInfo, {{0, 3}, {4, 19}, {20, 414}, {416, 518}, {520, 528}});
}

bool sMachineState::IsPrivArmInfoEqual(const sPrivArmInfo& other) const
{
    // The board-record word at 132 does not count: it alone never resends arm information.
    return RangesEqual(&PrivArmInfo, &other, {{0, 85}, {86, 118}, {120, 132}, {136, 785}});
}

bool sMachineState::IsProbeInfoEqual(const sProbeInfo& other) const
{
    return RangesEqual(&ProbeInfo, &other, {{0, 426}, {428, 440}});
}

bool sMachineState::IsPrivProbeInfoEqual(const sPrivProbeInfo& other) const
{
    return RangesEqual(&PrivProbeInfo, &other, {{0, 1105}});
}

double JointAngle(const sSolvedPose& pose, std::size_t axis)
{
    double angle = 0;
    if (axis < kMaxJointAngles)
        std::memcpy(&angle, pose.btSolverOutput1 + sizeof(double) * axis, sizeof angle);
    return angle;
}
