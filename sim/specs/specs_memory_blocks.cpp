/*
 * Picks one of the arm's spec blocks by its number and returns it as a separate uint8_t copy.
 */
#include "sim/specs/specs_memory_blocks.h"

#include <cstring>

namespace sim::specs {

namespace {

std::vector<uint8_t> Bytes(const std::vector<std::byte>& data)
{
    std::vector<uint8_t> out(data.size());
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (!data.empty()) std::memcpy(out.data(), data.data(), data.size());
    return out;
}

}  // namespace

std::vector<uint8_t> SpecsMemoryBlock(const SimulatedArmSpecs& specs, uint8_t id, uint64_t mountedProbeId)
{
    switch (id) {
        case 1:
            return Bytes(specs.factorySpecs);
        case 2:
            return Bytes(specs.userSpecs);
        case 3:
            // The first probe with the mounted ID wins.
            for (const SimulatedProbe& probe : specs.probes)
                if (probe.id == mountedProbeId) return Bytes(ProbeMemoryBlock(probe));
            return {};
        default:
            return {};
    }
}

}  // namespace sim::specs
