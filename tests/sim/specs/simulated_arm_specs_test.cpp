/*
 * Generates the simulated arm's specs and feeds them to cKinetra, the model that has to load them,
 * as blobs in memory, as files and as probe memory blocks. The tests select an assembly or probe
 * first and then initialize or read it, since the model works on its current selection. The last
 * tests need no specs blob: they check the pose solver and the encoder samples against the arm's
 * geometry.
 */
#include "sim/specs/simulated_arm_specs.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "sim/specs/arm_poses.h"
#include "tests/support/temp_folder.h"
#include "vendorlibs/kinematics/kinetra.h"

namespace {

using namespace kinematics;
using namespace sim::specs;

TEST(SimulatedArmSpecs, BothBlobsLoadWithTheirProfilesAndProbes)
{
    const SimulatedArmSpecs specs = MakeSimulatedArmSpecs();
    struct Case {
        // A reference, not a copy: the specs object above has to outlive the cases.
        const std::vector<std::byte>& blob;
        uint32_t assemblies;
    };
    // Factory specs hold two assemblies and user specs three, while both carry the full probe
    // list. Each blob gets a model of its own, so nothing is left over from the other.
    for (const Case& c : {Case{specs.factorySpecs, 2}, Case{specs.userSpecs, 3}}) {
        platform::FakeClock clock;
        cKinetra model(clock);
        ASSERT_EQ(model.InitUsingSpecsBlob(c.blob), kOk) << model.LastErrorText();
        uint32_t count = 0;
        ASSERT_EQ(model.GetNumberOfAssemblies(count), kOk);
        EXPECT_EQ(count, c.assemblies);
        ASSERT_EQ(model.GetNumberOfProbes(count), kOk);
        EXPECT_EQ(count, specs.probes.size());
        for (uint32_t profile = 0; profile < c.assemblies; ++profile) {
            uint32_t assembly = 0;
            // A profile index is not an assembly index, so it is translated before the assembly is
            // selected; InitSubModels then works on that selection.
            ASSERT_EQ(model.GetAssemblyIndexUsingProfileIndex(profile, assembly), kOk);
            ASSERT_EQ(model.SelectAssemblyUsingIndex(assembly), kOk);
            EXPECT_EQ(model.InitSubModels(), kOk) << model.LastErrorText();
        }
        for (const SimulatedProbe& probe : specs.probes) {
            ASSERT_EQ(model.SelectProbeUsingID(probe.id), kOk) << probe.id;
            EXPECT_EQ(model.InitProbeModel(), kOk) << model.LastErrorText();
            SpecsComponent properties;
            ASSERT_EQ(model.GetComponentProperties(KIND_PROBE, -1, -1, properties), kOk);
            EXPECT_GE(properties.fCalculationResult, 0.0f) << probe.id;  // the factory qualified every probe
        }
        // Starts at -1, so that the 0 expected below can only come from the model.
        int32_t index = -1;
        ASSERT_EQ(model.SelectProbeUsingID(kReferenceProbeID), kOk);
        ASSERT_EQ(model.GetProbeIndex(index), kOk);
        EXPECT_EQ(index, 0);  // the reference probe heads the list
    }
    // Compares a second generation byte for byte with the first, so anything that varies between
    // runs, such as a time, would fail here.
    EXPECT_EQ(MakeSimulatedArmSpecs().userSpecs, specs.userSpecs);  // the same bytes every time
}

TEST(SimulatedArmSpecs, IdentityReachesTheSummary)
{
    SimulatedArmIdentity identity;
    identity.serialNumber = 555;
    // More than 32 bits wide, so a value cut to its low half on the way would be noticed.
    identity.securityID = 0x1234567890ABCDEFull;
    platform::FakeClock clock;
    cKinetra model(clock);
    ASSERT_EQ(model.InitUsingSpecsBlob(MakeSimulatedArmSpecs(identity).factorySpecs), kOk);
    sArmInformationBlock summary;
    ASSERT_EQ(model.GetBlobVarsBlock(summary), kOk);
    EXPECT_EQ(summary.SerialNumber, 555u);
    // Copies the field into a plain 64-bit value first, because the gtest macro binds its
    // arguments by reference.
    EXPECT_EQ(uint64_t{summary.qwArmSecurityID}, 0x1234567890ABCDEFull);
    EXPECT_EQ(summary.ArmType, 2u);
}

TEST(SimulatedArmSpecs, ProbeMemoryIsPaddedAndLoadsIntoAProbe)
{
    const SimulatedArmSpecs specs = MakeSimulatedArmSpecs();
    platform::FakeClock clock;
    cKinetra model(clock);
    ASSERT_EQ(model.InitUsingSpecsBlob(specs.factorySpecs), kOk);
    for (const SimulatedProbe& probe : specs.probes) {
        const std::vector<std::byte> block = ProbeMemoryBlock(probe);
        EXPECT_EQ(block.size() % 32, 0u);
        EXPECT_GE(block.size(), probe.varsBlock.size());
        // The offset gives an id the specs do not hold yet, for example 104401 for probe 4401. The
        // next call names no probe: it fills the component just added, so the two belong together
        // in this order.
        ASSERT_EQ(model.AddProbeComponent(probe.id + 100000), kOk);
        EXPECT_EQ(model.UpdateProbeComponentVarsBlock(block), kOk) << model.LastErrorText();
    }
}

TEST(SimulatedArmSpecs, FilesHoldTheBlobsAndNamedTemplates)
{
    testsupport::TempFolder folder;
    const SimulatedArmSpecs specs = MakeSimulatedArmSpecs();
    std::string error;
    ASSERT_EQ(WriteSpecsFiles(specs, folder.Path(), error), kOk) << error;
    platform::FakeClock clock;
    cKinetra model(clock);
    EXPECT_EQ(model.InitUsingSpecsBlobFile((folder.Path() / "User.sb").string()), kOk)
        << model.LastErrorText();
    // Loads into the same model again, so a second specs file must replace the first without
    // trouble.
    EXPECT_EQ(model.InitUsingSpecsBlobFile((folder.Path() / "Factory.sb").string()), kOk);
    // Binary mode keeps the \r\n line ends as they are for the comparison. The number in the file
    // name is the probe's index in the list, here 2.
    std::ifstream file(folder.Path() / "Probes" / "02 - Ball 3 mm x 100.txt", std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(), specs.probes[2].varsBlock);
    EXPECT_NE(content.str().find("Description\tBall 3 mm x 100\r\n"), std::string::npos);
}

TEST(ArmPoses, SamplesAndSolvedAnglesReachTheWantedFlange)
{
    const ArmGeometry arm = SimulatedArmGeometry();
    const Frame target = Frame::FromXyzRxRyRz(700.0, -250.0, 300.0, 180.0, 20.0, 35.0);
    // Both the starting guess and the result: the solver replaces these angles with those that
    // reach the target.
    std::vector<double> angles = {0, 45, 0, 60, 0, 45, 0};
    ASSERT_TRUE(SolveAnglesForFlange(arm, target, angles));
    Frame reached;
    ASSERT_EQ(ForwardKinematics(arm, angles, reached), kinematics::kOk);
    EXPECT_LT((reached.translation - target.translation).norm(), 1e-6);
    EXPECT_TRUE(reached.rotation.isApprox(target.rotation, 1e-9));

    // The encoder sample of those angles solves back to them within a count (2^29 a turn).
    const ArmSample sample = SampleForAngles(arm, angles, 3);
    JointState joints;
    std::string solveError;
    ASSERT_EQ(SolveJointAngles(arm, sample, 7, 3, {}, joints, solveError), kOk);
    for (std::size_t axis = 0; axis < 7; ++axis)
        EXPECT_NEAR(joints.anglesDeg[axis], angles[axis], 360.0 / kinematics::kZtEncoderCountsPerTurn)
            << axis;

    // Starts from a solved pose, so the failure comes from the target, five metres away, and not
    // from a poor guess.
    std::vector<double> unreachable = angles;
    EXPECT_FALSE(SolveAnglesForFlange(arm, Frame::FromXyzRxRyRz(5000.0, 0, 0, 0, 0, 0), unreachable));
}

TEST(ArmPoses, RestPositionLiesBeyondTheLimitsOfAxesBAndD)
{
    const ArmGeometry arm = SimulatedArmGeometry();
    const double rest[] = {0.0, -125.0, 0.0, 155.0, 0.0, 0.0, 0.0};
    std::vector<std::size_t> beyond;
    for (std::size_t axis = 0; axis < arm.axes.size(); ++axis) {
        const AxisGeometry& geometry = arm.axes[axis];
        // A limit of 0 counts as not set; an axis is checked only when both are given.
        const bool limited = geometry.lowerLimit != 0.0 && geometry.upperLimit != 0.0;
        if (limited && (rest[axis] < geometry.lowerLimit || rest[axis] > geometry.upperLimit))
            beyond.push_back(axis);
    }
    // Axes count from 0, so 1 and 3 are B at -125 degrees and D at 155.
    EXPECT_EQ(beyond, (std::vector<std::size_t>{1, 3}));
}

}  // namespace
