#pragma once
// The arm memory blocks that carry the simulated arm's specs, as a simulated arm
// serves them: block 1 the factory specs, block 2 the user specs, block 3 the
// memory of the mounted probe.

#include <cstdint>
#include <vector>

#include "sim/specs/simulated_arm_specs.h"

namespace sim::specs {

// The contents of memory block `id`; empty for another block or for a mounted
// probe that the specs do not know.
std::vector<uint8_t> SpecsMemoryBlock(const SimulatedArmSpecs& specs, uint8_t id,
                                      uint64_t mountedProbeId = kReferenceProbeID);

}  // namespace sim::specs
