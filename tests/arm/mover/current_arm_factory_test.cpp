/*
 * Checks which mover types yield a COrx together with its operations object, and how that object
 * passes raw probe calibration records to the arm. The parameterized test asks the factory for
 * five types and looks at both returned pointers, then at the answers given before a connection.
 * The second test drives the operations directly over a mover: a calculation comes first because
 * the later validation depends on the probe it leaves in progress, then the cancellation and the
 * invalidation follow. Spans of the wrong size are refused with their own code.
 */
#include "arm/mover/current_arm_operations.h"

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
    // The cast of an empty pointer gives null, so an unsupported type passes with no mover as well
    // as with one of another class.
    EXPECT_EQ(dynamic_cast<COrx*>(objects.pMover.get()) != nullptr, GetParam().bMakesArm);
    EXPECT_EQ(objects.pOperations != nullptr, GetParam().bMakesArm);
    // The operations pointer is null for the other types and is dereferenced below.
    if (!GetParam().bMakesArm) return;
    // Before a connection the arm model is unknown, so neither head light nor camera.
    EXPECT_EQ(objects.pOperations->GetArmModel(), ARM_MODEL_NONE);
    EXPECT_FALSE(objects.pOperations->HasHeadLight());
    EXPECT_FALSE(objects.pOperations->HasCamera());
}

TEST(CurrentArmOperationsTest, ProbeCalibrationRecordsReachTheArm)
{
    platform::FakeClock clock;
    CKeltSettings settings;
    const sMoverContext context{.clock = clock, .settings = settings};
    COrx mover(context);
    cCurrentArmOperations operations(mover);
    std::array<std::byte, kProbeCalibrationRecordSize> request{};
    // The probe number is stored low byte first, so 0x31 and 0x11 make 0x1131.
    request[0] = std::byte{0x31};  // probe 0x1131, with no folder: refused
    request[1] = std::byte{0x11};
    std::array<std::byte, kProbeCalibrationRecordSize> result{};
    EXPECT_EQ(operations.RunProbeCalibrationCalculation(request, result), ORX_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(result[0], std::byte{0x31});  // the probe of the request comes back
    EXPECT_EQ(result[1], std::byte{0x11});
    // The first 8 bytes are the probe number, and the error text starts right after them.
    EXPECT_NE(result[8], std::byte{0});  // with the reason
    EXPECT_EQ(operations.RunProbeCalibrationCalculation(std::span(request).first(100), result),
              ORX_ERROR_BAD_ARGUMENT_SIZE);
    // All zero, so it names probe 0 and not 0x1131.
    const std::array<std::byte, kProbeCalibrationStepSize> validation{};
    // The failed calculation stays in progress for its probe; another probe's validation is refused.
    EXPECT_EQ(operations.ValidateProbeCalibration(validation), ORX_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(operations.ValidateProbeCalibration(std::span(validation).first(10)),
              ORX_ERROR_BAD_ARGUMENT_SIZE);
    EXPECT_EQ(operations.CancelProbeCalibration(validation), 0u);
    EXPECT_EQ(operations.CancelProbeCalibration({}), ORX_ERROR_BAD_ARGUMENT_SIZE);
    EXPECT_EQ(operations.InvalidateAllProbeCalibrations(),
              ORX_ERROR_UNKNOWN);  // no model before a connection
}

INSTANTIATE_TEST_SUITE_P(Types, CurrentArmFactoryTest,
                         testing::Values(FactoryCase{MOVER_ORX_USB, true}, FactoryCase{MOVER_ORX_WIFI, true},
                                         FactoryCase{MOVER_ORX_TCP, true},
                                         FactoryCase{MOVER_QUOLLA_LINKED_TCP, false},
                                         FactoryCase{MOVER_TRACKER_MX, false}));

}  // namespace
