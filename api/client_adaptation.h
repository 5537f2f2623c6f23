#pragma once
// What each client receives of the machine state, by API version, client type and
// options. Applied to a copy of the record parts before a chunk is built for one
// client.

#include <cstdint>

#include "movers/machine_state.h"

namespace Halvik::KeltService::APIServer {

// Clients below 4.1.0.0 see tracker mover types 20 and 21 as 0, and a data status
// of 0 as 2.
void AdaptArmInfo(sArmInfo& arm, uint32_t apiVersion);

// Clients below 4.1.0.0 see probe types 20, 21 and 23 as 10, and 24 as 13.
void AdaptProbeInfo(sProbeInfo& probe, uint32_t apiVersion);

// Tracker probe types (20, 21, 23) send no buttons and a masked flag word to every
// client; a non-privileged client gets no valid position while the probe's
// qualification is not acceptable, when `syncedOnlyIfAcceptableQualification` is on.
void AdaptPosition(sPositionRecord& position, const sProbeInfo& probe, bool privileged,
                   bool syncedOnlyIfAcceptableQualification);

}  // namespace Halvik::KeltService::APIServer
