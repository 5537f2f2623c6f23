#pragma once
// What a specs blob holds of one probe: its data, its component's properties and
// its geometry, read through a model of its own. A blob that does not load or a
// probe it does not hold fails the test.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/clock.h"
#include "vendorlibs/kinematics/kinetra.h"

namespace armmovertest {

struct sStoredProbe {
    kinematics::sProbeData data;
    kinematics::SpecsComponent properties;
    kinematics::ProbeGeometry geometry;
};

inline sStoredProbe StoredProbe(std::span<const std::byte> blob, uint64_t id)
{
    platform::FakeClock clock;
    kinematics::cKinetra model(clock);
    sStoredProbe probe;
    EXPECT_EQ(model.InitUsingSpecsBlob(blob), 0u) << model.LastErrorText();
    EXPECT_EQ(model.SelectProbeUsingID(id), 0u) << id;
    EXPECT_EQ(model.GetProbeData(-1, probe.data), 0u);
    EXPECT_EQ(model.GetComponentProperties(kinematics::KIND_PROBE, -1, -1, probe.properties), 0u);
    EXPECT_EQ(model.GetProbeGeometry(probe.geometry), 0u);
    return probe;
}
inline sStoredProbe StoredProbe(std::span<const uint8_t> blob, uint64_t id)
{
    return StoredProbe(std::as_bytes(blob), id);
}

}  // namespace armmovertest
