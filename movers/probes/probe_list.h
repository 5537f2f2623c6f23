#pragma once
// The probe list that clients ask for: one entry per probe of the kinematic model,
// as wide records (laid out like sProbeInfo) or narrow ones (like
// sProbeInfoA). Beyond those layouts an entry carries, for probe properties
// of version 0x300 or later, the qualification method and 14 results (wide offsets 440..499, narrow
// 288..347). Any failure gives no list at all.

#include <cstdint>
#include <vector>

#include "foundation/result_codes.h"
#include "movers/machine_state.h"
#include "movers/machine_state_narrow.h"

class IMoverKinematics;

// Fills `entries` (empty for a model without probes). A failing model call stores
// its code into `result` and raises its text; `entries` is then left empty.
void BuildProbeListW(IMoverKinematics& model, uint64_t currentProbeId, uint64_t forcedProbeId,
                     std::vector<sProbeInfo>& entries, ResultCode& result);
void BuildProbeListA(IMoverKinematics& model, uint64_t currentProbeId, uint64_t forcedProbeId,
                     std::vector<sProbeInfoA>& entries, ResultCode& result);

// The qualification value's place in an entry (offset 304, a float32).
float EntryQualificationValue(uint32_t probeWord);
