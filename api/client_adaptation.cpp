#include "api/client_adaptation.h"

#include <cstring>

#include "api/messages/chunk_types.h"

namespace Halvik::KeltService::APIServer {
namespace {

constexpr uint32_t kAcceptableQualification = 1u << 3;
constexpr uint32_t kTrackerProbeFlagMask = 0xFFE00FFF;
constexpr uint32_t kUnqualifiedFlagMask = 0xFFDFFFFE;  // position valid (bit 0) and bit 21 cleared

bool IsTrackerProbe(int32_t type)
{
    return type == 20 || type == 21 || type == 23;
}

}  // namespace

void AdaptArmInfo(sArmInfo& arm, uint32_t apiVersion)
{
    if (apiVersion >= kApiVersion41) return;
    if (arm.nMoverType == 20 || arm.nMoverType == 21) arm.nMoverType = 0;
    if (arm.dwDataStatus == 0) arm.dwDataStatus = 2;
}

void AdaptProbeInfo(sProbeInfo& probe, uint32_t apiVersion)
{
    if (apiVersion >= kApiVersion41) return;
    if (IsTrackerProbe(probe.nProbeType))
        probe.nProbeType = 10;
    else if (probe.nProbeType == 24)
        probe.nProbeType = 13;
}

void AdaptPosition(sPositionRecord& position, const sProbeInfo& probe, bool privileged,
                   bool syncedOnlyIfAcceptableQualification)
{
    if (IsTrackerProbe(probe.nProbeType)) {
        position.dwPositionFlags &= kTrackerProbeFlagMask;
        std::memset(position.btButtons, 0, sizeof position.btButtons);
    }
    if (!privileged && syncedOnlyIfAcceptableQualification &&
        (probe.dwProbeFlags & kAcceptableQualification) == 0)
        position.dwPositionFlags &= kUnqualifiedFlagMask;
}

}  // namespace Halvik::KeltService::APIServer
