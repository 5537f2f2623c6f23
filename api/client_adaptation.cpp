/*
 * Adjusts the arm, probe and position records in place for the client that will receive them. Arm
 * and probe changes depend on the API version, position changes on the probe type, the client's
 * privilege and an option. AdaptPosition needs the probe as it was before AdaptProbeInfo, which
 * for an older client replaces the tracker type tested here.
 */
#include "api/client_adaptation.h"

#include <cstring>

#include "api/messages/chunk_types.h"
#include "foundation/settings/sections/settings_arm.h"
#include "movers/probes/current_probe.h"

namespace Halvik::KeltService::APIServer {
namespace {

constexpr uint32_t kAcceptableQualification = 1u << 3;
// Clears bits 12 to 20 and keeps the others.
constexpr uint32_t kTrackerProbeFlagMask = 0xFFE00FFF;
constexpr uint32_t kUnqualifiedFlagMask = 0xFFDFFFFE;  // position valid (bit 0) and bit 21 cleared

}  // namespace

void AdaptArmInfo(sArmInfo& arm, uint32_t apiVersion)
{
    if (apiVersion >= kApiVersion41) return;
    if (IsTrackerMoverType(arm.nMoverType)) arm.nMoverType = MOVER_ORX_USB;
    if (arm.dwDataStatus == 0) arm.dwDataStatus = 2;
}

void AdaptProbeInfo(sProbeInfo& probe, uint32_t apiVersion)
{
    if (apiVersion >= kApiVersion41) return;
    if (IsTrackerProbeType(probe.nProbeType))
        probe.nProbeType = PROBE_TYPE_CONTACT_2;
    else if (probe.nProbeType == PROBE_TYPE_TRACKER_SCANNER)
        probe.nProbeType = PROBE_TYPE_BRX_SCANNER;
}

void AdaptPosition(sPositionRecord& position, const sProbeInfo& probe, bool privileged,
                   bool syncedOnlyIfAcceptableQualification)
{
    if (IsTrackerProbeType(probe.nProbeType)) {
        position.dwPositionFlags &= kTrackerProbeFlagMask;
        std::memset(position.btButtons, 0, sizeof position.btButtons);
    }
    // Both masks only clear bits, so a tracker position may pass through both.
    if (!privileged && syncedOnlyIfAcceptableQualification &&
        (probe.dwProbeFlags & kAcceptableQualification) == 0)
        position.dwPositionFlags &= kUnqualifiedFlagMask;
}

}  // namespace Halvik::KeltService::APIServer
