// Probe changes that tests and the simulated arm's program script: the probe the
// mother board reports, its memory in block 3 and the probe-management requests
// the arm accepted.
#include "sim/arm/sim_arm.h"

namespace simarm {

namespace {

// Memory block 3 lies at the start of area 3 and may hold up to 0x8000 bytes.
constexpr uint8_t kProbeMemoryArea = 3;
constexpr uint32_t kProbeMemoryCapacity = 0x8000 - 32;

}  // namespace

void cSimArm::MountProbe(uint64_t probeId, uint8_t probeType, const std::vector<uint8_t>& memory)
{
    {
        std::lock_guard lock(m_mutex);
        WriteBlockAt(kProbeMemoryArea, 0,
                     memory.size() <= kProbeMemoryCapacity ? memory : std::vector<uint8_t>{});
    }
    ChangeProbe(probeType, probeId);
}

std::vector<sSimProbeManagement> cSimArm::ProbeManagementHistory()
{
    std::lock_guard lock(m_mutex);
    return m_probeManagementHistory;
}

}  // namespace simarm
