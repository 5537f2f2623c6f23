/*
 * Asks the factory for a mover of each listed type and checks what comes back. The three MOVER_ORX
 * types must give a COrx together with an operations object, the other two no COrx and no
 * operations.
 */
#include "service/current_arm_operations.h"

#include <gtest/gtest.h>

#include "foundation/settings/kelt_settings.h"
#include "platform/clock.h"

namespace {

struct FactoryCase {
    eMoverType type;
    bool bMakesArm;
};

class CurrentArmFactoryTest : public testing::TestWithParam<FactoryCase> {};

TEST_P(CurrentArmFactoryTest, MakesTheCurrentArmForItsTypesOnly)
{
    platform::FakeClock clock;
    CKeltSettings settings;
    const sMoverContext context{.clock = clock, .settings = settings};
    cCurrentArmMoverFactory factory;
    sMoverObjects objects = factory.Create(GetParam().type, context);
    // A dynamic_cast of a null pointer gives null, so an empty pMover and a mover of another class
    // both count as no arm.
    EXPECT_EQ(dynamic_cast<COrx*>(objects.pMover.get()) != nullptr, GetParam().bMakesArm);
    EXPECT_EQ(objects.pOperations != nullptr, GetParam().bMakesArm);
    // Without an arm pOperations is null and the calls below would dereference it.
    if (!GetParam().bMakesArm) return;
    // Before a connection the arm model is unknown, so neither head light nor camera.
    EXPECT_EQ(objects.pOperations->GetArmModel(), ARM_MODEL_NONE);
    EXPECT_FALSE(objects.pOperations->HasHeadLight());
    EXPECT_FALSE(objects.pOperations->HasCamera());
}

INSTANTIATE_TEST_SUITE_P(Types, CurrentArmFactoryTest,
                         testing::Values(FactoryCase{MOVER_ORX_USB, true}, FactoryCase{MOVER_ORX_WIFI, true},
                                         FactoryCase{MOVER_ORX_TCP, true},
                                         FactoryCase{MOVER_QUOLLA_LINKED_TCP, false},
                                         FactoryCase{MOVER_TRACKER_MX, false}));

}  // namespace
