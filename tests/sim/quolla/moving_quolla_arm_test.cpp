// The demo's moving Quolla arm and its installation behind the arm library.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sim/quolla/moving_quolla_arm.h"
#include "vendorlibs/vesk/vesk.h"
#include "vendorlibs/vesk/vesk_control.h"

namespace {

TEST(MovingQuollaArm, ItsTipMovesFromSampleToSample)
{
    auto arm = MakeMovingQuollaArm(77);
    EXPECT_EQ(arm->Info().dwSerialNumber, 77u);
    EXPECT_EQ(arm->ProbeType(), 2);
    const sVeskSample first = arm->Sample();
    const sVeskSample second = arm->Sample();
    EXPECT_NE(first.dPoint[1], second.dPoint[1]);
    EXPECT_NE(first.lCounts[1][0], 0);
}

TEST(MovingQuollaArm, TheEnvironmentPutsItBehindTheLibrary)
{
    unsetenv(kQuollaArmVariable);
    EXPECT_FALSE(InstallQuollaArmFromEnvironment(KELT_VESK_LIBRARY));
    setenv(kQuollaArmVariable, "1234", 1);
    ASSERT_TRUE(InstallQuollaArmFromEnvironment(KELT_VESK_LIBRARY));
    unsetenv(kQuollaArmVariable);
    // The library linked into this test is the one loaded by its path.
    ASSERT_EQ(veskConnect(), 0);
    uint32_t first = 0, board = 0, serial = 0, counters = 0, probes = 0;
    double diameters[kVeskMaxProbes];
    uint32_t types[kVeskProbeTypeSlots];
    ASSERT_EQ(veskGetArmInfo(&first, &board, &serial, &counters, &probes, diameters, types), 0);
    EXPECT_EQ(serial, 1234u);
    veskControl_Reset();
}

}  // namespace
