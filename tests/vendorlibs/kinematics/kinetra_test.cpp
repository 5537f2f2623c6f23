/*
 * Exercises the arm model from loading its specs to solving positions, mostly on the specs of a
 * simulated arm. Specs come in as a blob or as text files; probes, assemblies and references are
 * then selected, changed and saved again. InitSubModels builds the arm and probe models from the
 * current selection, and solving, temperature compensation and the measurement conditions depend
 * on it. Calls answer with a result code, and LastErrorText explains a failure. Several tests walk
 * through a table or a sequence on one model, so the order of their steps is part of the test.
 */
#include "vendorlibs/kinematics/kinetra.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <numbers>

#include <gtest/gtest.h>

#include "foundation/log/zenlog.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "sim/specs/arm_poses.h"
#include "sim/specs/simulated_arm_specs.h"
#include "tests/support/temp_folder.h"
#include "vendorlibs/kinematics/model/specs_blob.h"
#include "vendorlibs/kinematics/model/version.h"

namespace {

using namespace kinematics;

std::string NameOf(const SpecsComponent& properties)
{
    // Views the character array as bytes with its full size, so the field's length goes along with
    // it.
    return platform::ReadAnsiField(std::as_bytes(std::span<const char>(properties.szName)));
}

std::span<const std::byte> Bytes(std::string_view text)
{
    // The bytes still belong to the text, so the result must not outlive it.
    return std::as_bytes(std::span(text));
}

void WriteFile(const std::filesystem::path& path, std::string_view content)
{
    // Opening replaces an existing file, which lets a test write a changed version under the same
    // name. Binary mode keeps the CR LF pairs as they are written.
    std::ofstream(path, std::ios::binary) << content;
}

// The model loaded with the simulated arm's user specs.
class Model : public ::testing::Test {
protected:
    // The specs stay in m_specs, so that tests can compare with their source or build a changed
    // blob from it. No probe or assembly is selected yet.
    void SetUp() override
    {
        m_specs = sim::specs::MakeSimulatedArmSpecs();
        ASSERT_EQ(m_model.InitUsingSpecsBlob(m_specs.userSpecs), kOk) << m_model.LastErrorText();
    }

    // Saves the model's specs and loads them into a new model.
    void Reload(cKinetra& into)
    {
        std::vector<std::byte> blob;
        ASSERT_EQ(m_model.GetSpecsBlob(blob), kOk);
        ASSERT_EQ(into.InitUsingSpecsBlob(blob), kOk) << into.LastErrorText();
    }

    platform::FakeClock m_clock;
    sim::specs::SimulatedArmSpecs m_specs;
    cKinetra m_model{m_clock};
};

TEST(Version, IsAtLeastTheOneTheServiceNeeds)
{
    // The major number stands in the top 16 bits and the minor in the next 16, so comparing the
    // plain integers compares versions: the least accepted is 4.1. The constants are 64 bits wide
    // because shifting a 32-bit value by 48 is undefined.
    EXPECT_GE(GetVersion(), (uint64_t{4} << 48) | (uint64_t{1} << 32));
}

TEST_F(Model, SummaryAndListsOfTheSimulatedArm)
{
    sArmInformationBlock summary;
    ASSERT_EQ(m_model.GetBlobVarsBlock(summary), kOk);
    EXPECT_EQ(summary.dwSize, 40u);
    EXPECT_EQ(summary.SerialNumber, 70123u);
    EXPECT_EQ(summary.ArmType, 2u);
    uint32_t probes = 0;
    uint32_t assemblies = 0;
    ASSERT_EQ(m_model.GetNumberOfProbes(probes), kOk);
    ASSERT_EQ(m_model.GetNumberOfAssemblies(assemblies), kOk);
    EXPECT_EQ(probes, m_specs.probes.size());
    EXPECT_EQ(assemblies, 3u);
    uint32_t resolution = 0;
    // Axes count from 0, so 6 is the last of seven and 7 is out of range.
    ASSERT_EQ(m_model.GetEncoderResolution(6, resolution), kOk);
    EXPECT_EQ(resolution, kZtEncoderCountsPerTurn);  // the ZT encoders' counts a turn
    EXPECT_EQ(m_model.GetEncoderResolution(7, resolution), kIndexOutOfRange);
}

TEST_F(Model, ProbeSelectionCodes)
{
    struct Case {
        const char* name;
        std::function<ResultCode(cKinetra&)> call;
        ResultCode expected;
        uint64_t selectedAfter;
    };
    // The cases run in this order on one model, and each starts from the selection the one before
    // left. A failed call keeps the selection, adding a probe selects it, and deleting the
    // selected one leaves none, shown as ID 0. That meaning is also why no probe can be added with
    // ID 0.
    const Case cases[] = {
        {"known ID", [](cKinetra& m) { return m.SelectProbeUsingID(4402); }, kOk, 4402},
        {"unknown ID keeps the selection", [](cKinetra& m) { return m.SelectProbeUsingID(999); }, kNotFound,
         4402},
        {"ID 0 selects none", [](cKinetra& m) { return m.SelectProbeUsingID(0); }, kOk, 0},
        {"index", [](cKinetra& m) { return m.SelectProbeUsingIndex(4); }, kOk, 7301},
        {"index beyond the list",
         [this](cKinetra& m) {
             return m.SelectProbeUsingIndex(static_cast<uint32_t>(m_specs.probes.size()));
         },
         kIndexOutOfRange, 7301},
        {"adding a known ID", [](cKinetra& m) { return m.AddProbeComponent(4401); }, kAlreadyExists, 7301},
        {"adding ID 0", [](cKinetra& m) { return m.AddProbeComponent(0); }, kBadArgument, 7301},
        {"adding selects", [](cKinetra& m) { return m.AddProbeComponent(5555); }, kOk, 5555},
        {"deleting an unknown ID", [](cKinetra& m) { return m.DeleteProbeComponent(6); }, kNotFound, 5555},
        {"deleting the selected probe", [](cKinetra& m) { return m.DeleteProbeComponent(5555); }, kOk, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(m_model), c.expected) << c.name;
        // 99 is no probe's ID here, so a call that left the output untouched would be noticed.
        uint64_t selected = 99;
        ASSERT_EQ(m_model.GetSelectedProbeID(selected), kOk);
        EXPECT_EQ(selected, c.selectedAfter) << c.name;
    }
    // Without specs the code tells that nothing is loaded, not that the ID is unknown.
    cKinetra empty(m_clock);
    EXPECT_EQ(empty.SelectProbeUsingID(4401), kNotInitialized);
}

TEST_F(Model, ProbeDataOfTheSelectedProbe)
{
    ASSERT_EQ(m_model.SelectProbeUsingID(sim::specs::kBall6ProbeID), kOk);
    // Starts with a value the call cannot give, so that the index 1 must have been written by it.
    int32_t index = -5;
    ASSERT_EQ(m_model.GetProbeIndex(index), kOk);
    EXPECT_EQ(index, 1);
    sProbeData data;
    ASSERT_EQ(m_model.GetProbeData(-1, data), kOk);
    EXPECT_EQ(data.dwSize, 208u);
    EXPECT_EQ(uint64_t{data.qwProbeID}, 4401u);
    EXPECT_STREQ(data.szName, "Ball 6 mm x 50");
    EXPECT_FLOAT_EQ(data.fDiameter, 6.0f);
    EXPECT_FLOAT_EQ(data.fLength, 92.032f);
    EXPECT_FLOAT_EQ(data.fXDev, 0.013f);
    EXPECT_FLOAT_EQ(data.fQualification, 0.007f);
    EXPECT_EQ(data.ProbeCommonData.bValid, 1);
    EXPECT_EQ(data.ProbeCommonData.Type, 0);
    EXPECT_EQ(data.ProbeCommonData.EventManagement, 32);
    EXPECT_EQ(data.ProbeCommonData.NumberOfDataPerEvent, 8);
    EXPECT_STREQ(data.ProbeCommonData.Description, "Ball 6 mm x 50");

    sProbeData scanner;
    ASSERT_EQ(m_model.GetProbeData(4, scanner), kOk);
    EXPECT_EQ(scanner.ProbeCommonData.Type, 4);
    EXPECT_EQ(scanner.iIndex, 4);
    // The number of probes is the first index beyond the list.
    EXPECT_EQ(m_model.GetProbeData(static_cast<int32_t>(m_specs.probes.size()), scanner), kIndexOutOfRange);

    // A probe added without parameters reads as not valid until they come.
    ASSERT_EQ(m_model.AddProbeComponent(8888), kOk);
    sProbeCommonData common;
    ASSERT_EQ(m_model.GetProbeCommonData(common), kOk);
    EXPECT_EQ(common.bValid, 0);
    // Adding the probe selected it, so the model is built from its empty parameters and fails on
    // the sensor type.
    EXPECT_EQ(m_model.InitProbeModel(), kInvalidSpecs);
    EXPECT_NE(m_model.LastErrorText().find("SensorType"), std::string::npos) << m_model.LastErrorText();
    // The block of another probe of the simulated arm serves as the parameters, and with it the
    // added probe becomes valid.
    const std::vector<std::byte> memory = sim::specs::ProbeMemoryBlock(m_specs.probes[2]);
    ASSERT_EQ(m_model.UpdateProbeComponentVarsBlock(memory), kOk) << m_model.LastErrorText();
    ASSERT_EQ(m_model.GetProbeCommonData(common), kOk);
    EXPECT_EQ(common.bValid, 1);
    // The sensor type is fine here but the length "long" is not a number, so the block is refused.
    EXPECT_EQ(m_model.UpdateProbeComponentVarsBlock(Bytes("SensorType\t0\r\nDz\tlong\r\n")), kInvalidSpecs);
}

// Makes changes of several kinds, saves them and reads them in a second model. Names, dimensions,
// results, an added assembly with a reference, and a deletion must all survive.
TEST_F(Model, RoundTripKeepsEveryChange)
{
    ASSERT_EQ(m_model.SelectProbeUsingID(sim::specs::kBall3ProbeID), kOk);
    ASSERT_EQ(m_model.SetComponentName("Stylus 3 mm"), kOk);
    ASSERT_EQ(m_model.SetProbeLength(141.5), kOk);
    ASSERT_EQ(m_model.SetProbeXYDev(0.25, -0.5), kOk);
    ASSERT_EQ(m_model.SetProbeDiameter(2.998), kOk);
    SpecsComponent properties;
    ASSERT_EQ(m_model.GetComponentProperties(KIND_PROBE, -1, -1, properties), kOk);
    // This result is what the probe data show as fQualification after reloading.
    properties.fCalculationResult = -1.0f;
    properties.QualificationMethod = 3;
    properties.qwComponentID = 1;  // the ID is not the caller's to change
    // The call succeeds although the ID was changed: the other fields are taken and the ID is left
    // as it was, which the reloaded model confirms below.
    ASSERT_EQ(m_model.SetComponentProperties(KIND_PROBE, -1, -1, properties), kOk);
    ASSERT_EQ(m_model.AddAssembly(kReferenceHolderAssemblyKind, kReferenceHolderAssemblyID), kOk);
    ASSERT_EQ(m_model.SetAssemblyName("REFERENCE_HOLDER_ASSEMBLY"), kOk);
    // Goes into the assembly just added, which the model has selected as part of adding it.
    ASSERT_EQ(
        m_model.AddReferenceComponents(
            "[SOR]\r\n257\r\n1\r\n0\r\n0\r\n257\r\nLeap 1\r\n2\r\n5001\r\n5001\r\n1 0 0\r\n0 1 0\r\n0 0 1\r\n"
            "0 0 0\r\n0 0 0\r\n1 1 1\r\n\r\n[EOR]\r\n"),
        kOk)
        << m_model.LastErrorText();
    ASSERT_EQ(m_model.DeleteProbeComponent(sim::specs::kBall10ProbeID), kOk);

    cKinetra reloaded(m_clock);
    Reload(reloaded);
    uint32_t probes = 0;
    ASSERT_EQ(reloaded.GetNumberOfProbes(probes), kOk);
    EXPECT_EQ(probes, m_specs.probes.size() - 1);
    // The deleted probe must be missing by its ID too, not just in the count.
    EXPECT_EQ(reloaded.SelectProbeUsingID(sim::specs::kBall10ProbeID), kNotFound);
    ASSERT_EQ(reloaded.SelectProbeUsingID(sim::specs::kBall3ProbeID), kOk);
    sProbeData data;
    ASSERT_EQ(reloaded.GetProbeData(-1, data), kOk);
    EXPECT_STREQ(data.szName, "Stylus 3 mm");
    EXPECT_FLOAT_EQ(data.fLength, 141.5f);
    EXPECT_FLOAT_EQ(data.fXDev, 0.25f);
    EXPECT_FLOAT_EQ(data.fYDev, -0.5f);
    EXPECT_FLOAT_EQ(data.fDiameter, 2.998f);
    EXPECT_FLOAT_EQ(data.fQualification, -1.0f);
    SpecsComponent read;
    ASSERT_EQ(reloaded.GetComponentProperties(KIND_PROBE, -1, -1, read), kOk);
    EXPECT_EQ(uint64_t{read.qwComponentID}, sim::specs::kBall3ProbeID);
    EXPECT_EQ(read.QualificationMethod, 3);
    // The update time comes from the model's clock. The test does not move the fake clock, so the
    // times can be compared for equality.
    EXPECT_EQ(read.dtUpdateDateTime, m_clock.LocalTime());
    ASSERT_EQ(reloaded.SelectAssemblyUsingIDs(kReferenceHolderAssemblyKind, kReferenceHolderAssemblyID), kOk);
    std::string references;
    ASSERT_EQ(reloaded.GetReferenceHolderText(references), kOk);
    EXPECT_NE(references.find("Leap 1"), std::string::npos);

    // Saving again gives the same bytes: nothing is lost or reordered.
    std::vector<std::byte> first;
    std::vector<std::byte> second;
    ASSERT_EQ(m_model.GetSpecsBlob(first), kOk);
    ASSERT_EQ(reloaded.GetSpecsBlob(second), kOk);
    EXPECT_EQ(first, second);
}

TEST_F(Model, DamagedBlobIsRefusedAndLeavesNoSpecs)
{
    std::vector<std::byte> blob = m_specs.userSpecs;
    // Changes a single bit in the middle of the blob, which the checksum must notice.
    blob[blob.size() / 2] ^= std::byte{0x40};
    EXPECT_EQ(m_model.InitUsingSpecsBlob(blob), kInvalidSpecs);
    EXPECT_NE(m_model.LastErrorText().find("CRC mismatch"), std::string::npos) << m_model.LastErrorText();
    uint32_t count = 0;
    // SetUp had loaded valid specs, and they are gone after the refusal: a failed load does not
    // fall back to the earlier specs.
    EXPECT_EQ(m_model.GetNumberOfProbes(count), kNotInitialized);

    EXPECT_EQ(m_model.InitUsingSpecsBlobFile("/no/such/folder/specs.sb"), kFileAccess);
    EXPECT_EQ(m_model.InitUsingSpecsBlob(Bytes("not a blob at all, just some text")), kInvalidSpecs);
}

TEST_F(Model, FailuresGoToTheLogSinkWhileOneIsSet)
{
    cZenlog log(m_clock);
    log.SetMemoryLog(true, 10);
    // The sink is set for all models at once and refers to a local log, so it has to be taken away
    // before the log is destroyed.
    SetLogSink(&log);
    EXPECT_EQ(m_model.SelectProbeUsingID(31337), kNotFound);
    SetLogSink(nullptr);
    // Fails in the same way after the sink is removed, so its ID must not appear among the lines.
    EXPECT_EQ(m_model.SelectProbeUsingID(31338), kNotFound);
    std::string lines;
    ASSERT_TRUE(log.GetMemoryLog(lines));
    EXPECT_NE(lines.find("Kinetra - SelectProbeUsingID: no probe has the ID 31337"), std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("31338"), std::string::npos);
}

TEST_F(Model, BlobWithBrokenParametersIsRefused)
{
    Specs specs;
    std::string error;
    // The blob is taken apart, changed and written again, which gives it matching checksums. The
    // refusal then comes from the content and not from the CRC.
    ASSERT_EQ(ReadSpecsBlob(m_specs.userSpecs, specs, error), kOk);
    specs.components[0].vars = "AxisCount 7\r\n";  // a valid blob whose arm parameters are not a vars block
    EXPECT_EQ(m_model.InitUsingSpecsBlob(WriteSpecsBlob(specs)), kInvalidSpecs);
    EXPECT_NE(m_model.LastErrorText().find("line 1"), std::string::npos) << m_model.LastErrorText();

    // Read afresh, because the arm parameters in the first copy are spoilt and would be refused
    // before the double probe is noticed.
    ASSERT_EQ(ReadSpecsBlob(m_specs.userSpecs, specs, error), kOk);
    specs.components.push_back(specs.components.back());  // the same probe twice
    EXPECT_EQ(m_model.InitUsingSpecsBlob(WriteSpecsBlob(specs)), kInvalidSpecs);
    EXPECT_NE(m_model.LastErrorText().find("occurs twice"), std::string::npos);
}

TEST_F(Model, NamesWithoutTerminatorEndInsideTheirArrays)
{
    Specs specs;
    std::string error;
    ASSERT_EQ(ReadSpecsBlob(m_specs.userSpecs, specs, error), kOk);
    // Fills the whole array and leaves no room for a terminator. Reading must stop at the array's
    // end and not run on into the next field.
    std::memset(specs.components[0].properties.szName, 'N', sizeof(SpecsComponent::szName));
    std::memset(specs.components[0].properties.szCalculationComputerName, 'C', 16);
    ASSERT_EQ(m_model.InitUsingSpecsBlob(WriteSpecsBlob(specs)), kOk);
    SpecsComponent arm;
    ASSERT_EQ(m_model.GetComponentProperties(KIND_ARM, -1, -1, arm), kOk);
    // One place of each array is given up for the terminator: 41 characters remain of the name and
    // 15 of the 16 bytes of the computer name.
    EXPECT_EQ(std::strlen(arm.szName), 41u);
    EXPECT_EQ(std::strlen(arm.szCalculationComputerName), 15u);

    // The same rule holds for names handed in by a caller.
    std::memset(arm.szName, 'M', sizeof(arm.szName));
    ASSERT_EQ(m_model.SetComponentProperties(KIND_ARM, -1, -1, arm), kOk);
    ASSERT_EQ(m_model.GetComponentProperties(KIND_ARM, -1, -1, arm), kOk);
    EXPECT_EQ(std::string(arm.szName), std::string(41, 'M'));
}

TEST_F(Model, ProfilesSelectAssembliesAndTheirLimits)
{
    // Every assembly of the simulated arm has a profile: profile i is assembly i.
    uint32_t assembly = 99;
    ASSERT_EQ(m_model.GetAssemblyIndexUsingProfileIndex(2, assembly), kOk);
    EXPECT_EQ(assembly, 2u);
    EXPECT_EQ(m_model.GetAssemblyIndexUsingProfileIndex(3, assembly), kIndexOutOfRange);
    sAssemblyProperties properties;
    // This call takes an index and works without a selection, unlike GetAssemblyData below.
    ASSERT_EQ(m_model.GetAssemblyProperties(1, properties), kOk);
    EXPECT_EQ(properties.name, "Warm");
    SpecsComponent first;
    ASSERT_EQ(m_model.GetComponentProperties(KIND_ASSEMBLY_COMPONENT, 1, 0, first), kOk);
    EXPECT_EQ(first.Type, COMPONENT_PROFILE);

    sAssemblyData data;
    EXPECT_EQ(m_model.GetAssemblyData(data), kNotInitialized);  // no assembly selected yet
    // A refused index comes before the valid selection, so the data read afterwards belong to
    // assembly 1.
    EXPECT_EQ(m_model.SelectAssemblyUsingIndex(3), kIndexOutOfRange);
    ASSERT_EQ(m_model.SelectAssemblyUsingIndex(1), kOk);
    ASSERT_EQ(m_model.GetAssemblyData(data), kOk);
    EXPECT_EQ(data.dwSize, 268u);
    EXPECT_EQ(data.dwAxisCount, 7u);
    // In radians, as the joint angles of the position record.
    EXPECT_FLOAT_EQ(data.fLowerLimits[1], static_cast<float>(-120.0 * std::numbers::pi / 180));
    // 150 degrees are about 2.618 radians. The limits are stored as float, so the expected value
    // is narrowed before it is compared.
    EXPECT_FLOAT_EQ(data.fUpperLimits[3], static_cast<float>(150.0 * std::numbers::pi / 180));
    EXPECT_FLOAT_EQ(data.fUpperLimits[0], 0.0f);  // axis A turns without limit
    EXPECT_STREQ(data.szName, "Warm");

    // The warm profile replaces the lengths of the upper arm and the forearm.
    ArmGeometry warm;
    ASSERT_EQ(m_model.BuildArmGeometry(warm), kOk);
    EXPECT_DOUBLE_EQ(warm.axes[2].d, 610.04);
    // Kind 0 and ID 0 give the standard lengths again, so the profile changes the geometry built
    // for a selection and not the arm's own parameters.
    ASSERT_EQ(m_model.SelectAssemblyUsingIDs(0, 0), kOk);
    ArmGeometry standard;
    ASSERT_EQ(m_model.BuildArmGeometry(standard), kOk);
    EXPECT_DOUBLE_EQ(standard.axes[2].d, 610.0);
    EXPECT_EQ(m_model.SelectAssemblyUsingIDs(0, 77), kNotFound);
    // Kind and ID together identify an assembly, and this pair is already taken.
    EXPECT_EQ(m_model.AddAssembly(0, 1), kAlreadyExists);
}

TEST_F(Model, SolvesTheProbeTipOfASample)
{
    ASSERT_EQ(m_model.SelectAssemblyUsingIndex(0), kOk);
    ASSERT_EQ(m_model.SelectProbeUsingID(sim::specs::kBall6ProbeID), kOk);
    SolvedPose pose;
    const ArmGeometry arm = sim::specs::SimulatedArmGeometry();
    const double angles[] = {30, -45, 60, 90, -30, 45, 15};
    const ArmSample sample = sim::specs::SampleForAngles(arm, angles, 4);
    // Selecting is not enough: the solver runs on the sub-models, which InitSubModels builds from
    // the selection.
    EXPECT_EQ(m_model.SolveV2(7, 4, sample, pose), kNotInitialized);  // no sub-models yet
    ASSERT_EQ(m_model.InitSubModels(), kOk) << m_model.LastErrorText();
    ASSERT_NE(m_model.GetCurrentProbeModel(), nullptr);
    ASSERT_EQ(m_model.SolveV2(7, 4, sample, pose), kOk) << m_model.LastErrorText();
    // The probe's calibrated tip (0.013, -0.021, 92.032) in the flange frame of the solved angles.
    Frame flange;
    ASSERT_EQ(ForwardKinematics(arm, pose.joints.anglesDeg, flange), kOk);
    // Uses the solved angles and not the requested ones, so the rounding to counts drops out and
    // the two ways must agree to 1e-9 mm.
    EXPECT_LT((pose.probeFrame.translation - flange * Eigen::Vector3d(0.013, -0.021, 92.032)).norm(), 1e-9);
    // A fixed position catches an error that the solver and ForwardKinematics share. The 0.001 mm
    // leaves room for the rounding to counts.
    EXPECT_LT(
        (pose.probeFrame.translation - Eigen::Vector3d(-337.145071537, 489.428021941, 852.196159187)).norm(),
        0.001);
    // The sample is fine, but the axis count does not fit the seven axes of the loaded arm.
    EXPECT_EQ(m_model.SolveV2(6, 4, sample, pose), kBadArgument);
    EXPECT_NE(m_model.LastErrorText().find("6 axes"), std::string::npos) << m_model.LastErrorText();

    // A probe model turns scanner points into measured points through the same frame.
    Frame probeFrame;
    const Eigen::Vector3d points[] = {{0, 0, 0}, {1, 2, 3}};
    Eigen::Vector3d measured[2];
    ASSERT_EQ(m_model.SolveProbeModel(pose.armFrame, points, probeFrame, measured), kOk);
    // Point (0, 0, 0) is the origin of the probe frame and so gives the solved tip itself.
    EXPECT_TRUE(measured[0].isApprox(pose.probeFrame.translation));
    EXPECT_TRUE(measured[1].isApprox(probeFrame * points[1]));
    // The output must hold at least as many points as go in: one place for two points is refused.
    Eigen::Vector3d tooFew[1];
    EXPECT_EQ(m_model.SolveProbeModel(pose.armFrame, points, probeFrame, tooFew), kBadArgument);

    // The same through a latch request of an arm frame.
    const sLatchPoseRequest request{2, nullptr, nullptr, 7, 4, &sample};
    Frame latch;
    ASSERT_EQ(m_model.SolveV4(request, latch), kOk);
    EXPECT_TRUE(latch.translation.isApprox(pose.probeFrame.translation));
}

TEST_F(Model, StandardDeviationControlRefusesShakySamples)
{
    ASSERT_EQ(m_model.SelectAssemblyUsingIndex(0), kOk);
    ASSERT_EQ(m_model.InitSubModels(), kOk);
    // Readings 0 and 0.12 degree have the mean 0.06, and each is 0.06 away from it, which gives
    // the deviation of 0.06.
    ArmSample sample;
    sample.readings[0][3].count = 0;
    // 0.12 degree apart on axis D: a standard deviation of 0.06 degree.
    sample.readings[1][3].count =
        static_cast<int32_t>(m_model.GetCurrentArmModel()->Geometry().axes[3].DegreesToCounts(0.12));
    SolvedPose pose;
    // Until the control is switched on the same sample is accepted, so the refusal below is due to
    // the limit of 0.01 degree alone.
    ASSERT_EQ(m_model.SolveV2(7, 2, sample, pose), kOk);
    ASSERT_EQ(m_model.ControlStandardDeviation(true, 0.01), kOk);
    EXPECT_EQ(m_model.SolveV2(7, 2, sample, pose), kBadInputData);
    EXPECT_NE(m_model.LastErrorText().find("axis D"), std::string::npos) << m_model.LastErrorText();
    // A limit of 0 would refuse nearly every real sample and is not accepted.
    EXPECT_EQ(m_model.ControlStandardDeviation(true, 0.0), kBadArgument);
}

TEST_F(Model, TemperatureCompensationStretchesTheArm)
{
    ASSERT_EQ(m_model.SelectAssemblyUsingIndex(0), kOk);
    ASSERT_EQ(m_model.InitSubModels(), kOk);
    cArmModel* arm = m_model.GetCurrentArmModel();
    ASSERT_NE(arm, nullptr);
    std::array<float, kTemperatureCount> temperatures{};
    // Zeros count as not measured and stay out of the mean. With them in it, the mean would fall
    // far below 30 degrees and the arm would shrink.
    temperatures[0] = 30.0f;  // 10 K above the reference; the others are not measured
    temperatures[3] = 30.0f;
    EXPECT_EQ(arm->TempComp(2, 2500, 7, temperatures), kOk);
    // Ten kelvin at 2e-6 per kelvin lengthen the 610 mm to 610.0122 mm.
    EXPECT_DOUBLE_EQ(arm->Geometry().axes[2].d, 610.0 * (1.0 + 2e-6 * 10.0));
    // The nominal lengths stay untouched, so a later compensation starts from them and does not
    // add to the last one.
    EXPECT_DOUBLE_EQ(arm->NominalGeometry().axes[2].d, 610.0);
    // The arm type and the axis count must fit the loaded arm, which is of type 2 with seven axes.
    EXPECT_EQ(arm->TempComp(3, 2500, 7, temperatures), kBadArgument);  // another arm model
    EXPECT_EQ(arm->TempComp(2, 2500, 6, temperatures), kBadArgument);
    temperatures.fill(0.0f);
    EXPECT_EQ(arm->TempComp(2, 2500, 7, temperatures), kOk);  // nothing measured: nominal
    EXPECT_DOUBLE_EQ(arm->Geometry().axes[2].d, 610.0);
}

// The probe follows its own expansion coefficient (1.15e-5 per kelvin for the
// simulated ball probes) from the specs' reference temperature (20 degrees): 10 K
// warmer, the 92.032 mm tip lies 92.032 x 1.15e-4 mm farther out along the probe.
TEST_F(Model, TemperatureCompensationStretchesTheProbe)
{
    ASSERT_EQ(m_model.SelectAssemblyUsingIndex(0), kOk);
    ASSERT_EQ(m_model.SelectProbeUsingID(sim::specs::kBall6ProbeID), kOk);
    ASSERT_EQ(m_model.InitSubModels(), kOk) << m_model.LastErrorText();
    cProbeModel* probe = m_model.GetCurrentProbeModel();
    ASSERT_NE(probe, nullptr);
    const ArmGeometry arm = sim::specs::SimulatedArmGeometry();
    const double angles[] = {30, -45, 60, 90, -30, 45, 15};
    const ArmSample sample = sim::specs::SampleForAngles(arm, angles, 4);
    // Solves the same sample each time, so a difference between two results comes from the
    // compensation alone.
    const auto tip = [&] {
        SolvedPose pose;
        EXPECT_EQ(m_model.SolveV2(7, 4, sample, pose), kOk) << m_model.LastErrorText();
        return pose;
    };
    const SolvedPose nominal = tip();
    const Eigen::Vector3d mount(0.013, -0.021, 92.032);

    std::array<float, kTemperatureCount> temperatures{};
    temperatures[1] = 28.0f;  // mean of the measured ones: 30 degrees
    temperatures[5] = 32.0f;
    ASSERT_EQ(probe->TempComp(2, 2500, 7, temperatures), kOk);
    EXPECT_TRUE(probe->Geometry().mount.translation.isApprox(mount * (1.0 + 1.15e-5 * 10.0), 1e-12));
    const SolvedPose warm = tip();
    const Eigen::Vector3d moved = warm.probeFrame.translation - nominal.probeFrame.translation;
    // The whole tip vector is stretched by the factor 1.000115, which moves the tip by about
    // 0.0106 mm.
    EXPECT_NEAR(moved.norm(), mount.norm() * 1.15e-4, 1e-9);
    // A product of 1 between the two unit vectors means that the tip moved along the probe's own
    // direction, as the arm holds it.
    EXPECT_NEAR(moved.normalized().dot((nominal.armFrame.rotation * mount).normalized()), 1.0, 1e-9);
    // The arm itself is not compensated by the probe's temperatures.
    EXPECT_TRUE(warm.armFrame.translation.isApprox(nominal.armFrame.translation, 1e-15));

    temperatures.fill(0.0f);  // nothing measured: the nominal probe
    ASSERT_EQ(probe->TempComp(2, 2500, 7, temperatures), kOk);
    EXPECT_LT((tip().probeFrame.translation - nominal.probeFrame.translation).norm(), 1e-12);
    // A probe model that was never given specs has nothing to stretch.
    EXPECT_EQ(cProbeModel().TempComp(2, 2500, 7, temperatures), kNotInitialized);
}

TEST_F(Model, MeasurementConditionsOfTheSelectedProfile)
{
    ASSERT_EQ(m_model.SelectAssemblyUsingIndex(1), kOk);  // "Warm": 25 to 40 degrees
    bool met = false;
    std::string message;
    MeasurementConditions conditions;
    // Selecting the profile is not enough here either; the check needs the sub-models.
    EXPECT_EQ(m_model.CheckMeasurementConditions(conditions, met, message), kNotInitialized);
    ASSERT_EQ(m_model.InitSubModels(), kOk);
    struct Case {
        float temperature;
        bool met;
        const char* message;
    };
    const Case cases[] = {
        {30.0f, true, ""},
        {0.0f, true, ""},  // not measured
        {21.5f, false, "Temperature 21.5 C is below the profile's minimum of 25.0 C"},
        {40.5f, false, "Temperature 40.5 C is above the profile's maximum of 40.0 C"},
    };
    for (const Case& c : cases) {
        conditions.temperature = c.temperature;
        // The call answers kOk even when the limits are missed: the code tells that the check ran,
        // and the flag and the message tell how it ended.
        ASSERT_EQ(m_model.CheckMeasurementConditions(conditions, met, message), kOk);
        EXPECT_EQ(met, c.met) << c.temperature;
        EXPECT_EQ(message, c.message);
    }

    // The record the arm builds: axis count, the solved-pose block, probe position and orientation,
    // temperature.
    std::vector<std::byte> record(kConditionsRecordBytes, std::byte{0});
    const uint32_t axes = 7;
    const double angleB = -44.5 * std::numbers::pi / 180;  // radians in the record
    const float temperature = 26.0f;
    std::memcpy(record.data(), &axes, 4);
    // The angle with index 1 lies at byte 16. It goes in as about -0.7767 radian and is read back
    // as -44.5 degrees.
    std::memcpy(record.data() + 4 + 4 + 8, &angleB, 8);
    std::memcpy(record.data() + 1228, &temperature, 4);
    ASSERT_EQ(ReadMeasurementConditions(record, conditions), kOk);
    EXPECT_EQ(conditions.axisCount, 7u);
    EXPECT_DOUBLE_EQ(conditions.jointAnglesDeg[1], -44.5);
    EXPECT_EQ(conditions.temperature, 26.0f);
    // A record one byte short is refused as a whole.
    record.pop_back();
    EXPECT_EQ(ReadMeasurementConditions(record, conditions), kBadArgument);
}

// Index -1 stands for the selected component. Without a selection the answer is kNotFound, an
// index past the list gives kIndexOutOfRange, and an unknown kind such as 9 gives kBadArgument.
TEST_F(Model, ComponentPropertiesByKind)
{
    struct Case {
        uint32_t kind;
        int32_t assembly, index;
        ResultCode expected;
        uint32_t type;
    };
    const Case cases[] = {
        {KIND_ARM, -1, -1, kOk, COMPONENT_ARM},
        {KIND_PROBE, -1, 3, kOk, COMPONENT_PROBE},
        {KIND_PROBE, -1, 9, kIndexOutOfRange, 0},
        {KIND_PROBE, -1, -1, kNotFound, 0},  // no probe selected
        {KIND_PROFILE, 2, -1, kOk, COMPONENT_PROFILE},
        {KIND_PROFILE, -1, -1, kNotFound, 0},  // no assembly selected
        {KIND_ASSEMBLY_COMPONENT, 0, 0, kOk, COMPONENT_PROFILE},
        {KIND_ASSEMBLY_COMPONENT, 0, 1, kIndexOutOfRange, 0},
        {KIND_TEMP_COMP, -1, -1, kOk, COMPONENT_TEMP_COMP},
        {KIND_CAMERA, -1, -1, kOk, COMPONENT_CAMERA},
        {KIND_VOLUME_EXTENDER, -1, -1, kOk, COMPONENT_VOLUME_EXTENDER},
        {9, -1, -1, kBadArgument, 0},
    };
    for (const Case& c : cases) {
        SpecsComponent properties;
        EXPECT_EQ(m_model.GetComponentProperties(c.kind, c.assembly, c.index, properties), c.expected)
            << c.kind << " " << c.assembly << " " << c.index;
        // The type is compared just for successful rows; the 0 in the others is a filler.
        if (c.expected == kOk) {
            EXPECT_EQ(properties.Type, c.type) << c.kind;
        }
    }
    SpecsComponent arm;
    ASSERT_EQ(m_model.GetComponentProperties(KIND_ARM, -1, -1, arm), kOk);
    EXPECT_EQ(NameOf(arm), "KX7 2.5 m");
    EXPECT_EQ(arm.dwVersion, 0x300u);
    EXPECT_TRUE(IsTimeSet(arm.dtCalculationDateTime));
    // NaN is unequal even to itself, so a plain comparison could not check this.
    EXPECT_TRUE(std::isnan(arm.CalculationDetailedResults[0]));

    std::string dump;
    ASSERT_EQ(m_model.GetComponentDump(COMPONENT_PROBE, sim::specs::kBall6ProbeID, dump), kOk);
    // Searching backwards from position 0 can match at the very start alone, so this tests how the
    // dump begins.
    EXPECT_EQ(dump.rfind("Name\tBall 6 mm x 50\r\nComponentID\t4401\r\nType\t2\r\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("Diameter\t6\r\n"), std::string::npos);
    EXPECT_EQ(m_model.GetComponentDump(COMPONENT_PROBE, 12, dump), kNotFound);
}

TEST_F(Model, CameraAndVolumeExtender)
{
    sCameraObject camera;
    ASSERT_EQ(m_model.GetCameraObject(camera), kOk);
    // Copies the first 80 bytes into words, so the checks hold for the record's layout and not for
    // its field names.
    uint32_t words[20];
    std::memcpy(words, &camera, sizeof(words));
    EXPECT_EQ(words[5], 1280u);
    EXPECT_EQ(words[6], 960u);
    // Word 7 holds a float; its bits are copied, since converting the integer would give another
    // number.
    float focal = 0.0f;
    std::memcpy(&focal, &words[7], 4);
    EXPECT_FLOAT_EQ(focal, 1412.5f);

    // As with probes, an unknown ID is refused, while ID 0 is accepted further down.
    EXPECT_EQ(m_model.SelectVolumeExtenderUsingID(5), kNotFound);
    ASSERT_EQ(m_model.SelectVolumeExtenderUsingID(sim::specs::kVolumeExtenderID), kOk);
    ASSERT_EQ(m_model.SelectAssemblyUsingIndex(0), kOk);
    EXPECT_EQ(m_model.InitSubModels(), kOk) << m_model.LastErrorText();
    ASSERT_EQ(m_model.SelectVolumeExtenderUsingID(0), kOk);
}

TEST_F(Model, ReferenceComponentsOfTheReferenceHolderAssembly)
{
    // The line after [SOR] gives the kind of record: 2 for this locator, 257 for the leapfrog
    // below. Their bodies are laid out differently.
    const std::string locator =
        "[SOR]\r\n2\r\n1\r\n0\r\n0\r\n[GUID]\r\n1a2b3c4d-0000-1111-2222-333344445555\r\n[NAME]\r\nFixture "
        "A\r\n"
        "[MacroEngaged]\r\n\r\n$$\r\n3 3 0.05 6 2\r\n0 0 0\r\n[EOR]\r\n";
    const std::string leapfrog =
        "[SOR]\r\n257\r\n1\r\n1\r\n0\r\n257\r\nLeap 2\r\n2\r\n133000000000000000\r\n133000000000000000\r\n"
        "1 0 0\r\n0 1 0\r\n0 0 1\r\n0 0 0\r\n0 0 0\r\n1 1 1\r\n\r\n[EOR]\r\n";
    EXPECT_EQ(m_model.AddReferenceComponents(locator), kNotInitialized);  // no assembly selected
    ASSERT_EQ(m_model.SelectAssemblyUsingIDs(kReferenceHolderAssemblyKind, kReferenceHolderAssemblyID),
              kNotFound);
    // The simulated arm comes without this assembly. Adding it also selects it, which is why the
    // references can follow at once.
    ASSERT_EQ(m_model.AddAssembly(kReferenceHolderAssemblyKind, kReferenceHolderAssemblyID), kOk);
    // One text may hold several records, each closed by its own [EOR].
    ASSERT_EQ(m_model.AddReferenceComponents(locator + leapfrog), kOk) << m_model.LastErrorText();
    EXPECT_EQ(m_model.AddReferenceComponents(leapfrog), kAlreadyExists);
    // This record breaks off after the name and has no [EOR]; the next one is complete but of the
    // unknown kind 3.
    EXPECT_EQ(m_model.AddReferenceComponents("[SOR]\r\n257\r\n1\r\n0\r\n0\r\n257\r\nCut\r\n"),
              kInvalidFormat);
    EXPECT_EQ(m_model.AddReferenceComponents("[SOR]\r\n3\r\n1\r\n0\r\n0\r\nx\r\n[EOR]\r\n"), kInvalidFormat);

    std::string text;
    ASSERT_EQ(m_model.GetReferenceHolderText(text), kOk);
    // The text comes back character for character and in the order in which it was added.
    EXPECT_EQ(text, locator + leapfrog);
    SpecsComponent first;
    ASSERT_EQ(m_model.GetComponentProperties(KIND_REFERENCE, -1, 0, first), kOk);
    EXPECT_EQ(uint64_t{first.qwComponentID},
              0x1a2b3c4d00001111ull);  // the first sixteen hexadecimal digits of the GUID
    EXPECT_EQ(NameOf(first), "Fixture A");

    // Renaming the leapfrog keeps its flags; its ID cannot change.
    ASSERT_EQ(m_model.SelectReferenceUsingID(133000000000000000ull), kOk);
    // Holds the body alone, without the [SOR] lines. The 1, 1 and 0 there must be carried over
    // from the old record, which the search below checks.
    const std::string renamed =
        "257\r\nLeap renamed\r\n2\r\n133000000000000000\r\n133000000000000000\r\n1 0 0\r\n0 1 0\r\n0 0 1\r\n";
    ASSERT_EQ(m_model.UpdateSelectedReferenceComponent(renamed), kOk) << m_model.LastErrorText();
    // The ID 5 differs from that of the selected reference, so the update is refused, and the text
    // read next still has the earlier name.
    EXPECT_EQ(m_model.UpdateSelectedReferenceComponent("257\r\nOther\r\n2\r\n5\r\n"), kBadArgument);
    ASSERT_EQ(m_model.GetReferenceHolderText(text), kOk);
    EXPECT_NE(text.find("[SOR]\r\n257\r\n1\r\n1\r\n0\r\n257\r\nLeap renamed\r\n"), std::string::npos) << text;

    EXPECT_EQ(m_model.DeleteReferenceComponent(42), kNotFound);
    ASSERT_EQ(m_model.DeleteReferenceComponent(0x1a2b3c4d00001111ull), kOk);
    ASSERT_EQ(m_model.GetReferenceHolderText(text), kOk);
    EXPECT_EQ(text.find("Fixture A"), std::string::npos);

    cKinetra reloaded(m_clock);
    Reload(reloaded);
    ASSERT_EQ(reloaded.SelectAssemblyUsingIDs(kReferenceHolderAssemblyKind, kReferenceHolderAssemblyID), kOk);
    std::string reloadedText;
    // After the deletion the saved specs must give the same text again.
    ASSERT_EQ(reloaded.GetReferenceHolderText(reloadedText), kOk);
    EXPECT_EQ(reloadedText, text);
}

TEST(ModelFromFiles, SpecsFilesFolderGivesTheFixedContactProbe)
{
    testsupport::TempFolder folder;
    // Two links of 300 and 200 mm in one plane make positions easy to work out by hand.
    WriteFile(
        folder.Path() / "arm.txt",
        "SerialNumber\t812\r\nArmType\t1\r\nAxisCount\t2\r\nAxis1.A\t300\r\nAxis1.Alpha\t0\r\nAxis1.D\t0\r\n"
        "Axis1.Theta\t0\r\nAxis1.Resolution\t10000\r\nAxis2.A\t200\r\nAxis2.Alpha\t0\r\nAxis2.D\t0\r\n"
        "Axis2.Theta\t0\r\nAxis2.Resolution\t10000\r\n");
    platform::FakeClock clock;
    cKinetra model(clock);
    ASSERT_EQ(model.InitArmModelUsingFilesPath(folder.Path().string()), kOk) << model.LastErrorText();
    sProbeData probe;
    // The folder holds no probe file, yet a contact probe with ID 1 is there and already selected.
    ASSERT_EQ(model.GetProbeData(-1, probe), kOk);
    EXPECT_EQ(uint64_t{probe.qwProbeID}, 1u);
    EXPECT_STREQ(probe.szName, "Contact 15 mm");
    EXPECT_FLOAT_EQ(probe.fDiameter, 15.0f);
    sArmInformationBlock summary;
    ASSERT_EQ(model.GetBlobVarsBlock(summary), kOk);
    EXPECT_EQ(summary.SerialNumber, 812u);
    ArmSample sample;
    // A resolution of 10000 gives 40000 counts a turn here, so 10000 counts are a quarter turn.
    // The second axis stays at 0, and the tip lies at 300 + 200 = 500 mm on Y.
    sample.readings[0][0].count = 10000;  // 90 degrees: both links along Y
    SolvedPose pose;
    ASSERT_EQ(model.SolveV2(2, 1, sample, pose), kOk);
    EXPECT_NEAR(pose.probeFrame.translation.x(), 0.0, 1e-9);
    EXPECT_NEAR(pose.probeFrame.translation.y(), 500.0, 1e-9);

    // Replaces the file with one whose axis lacks a key; the message has to name the first missing
    // one.
    WriteFile(folder.Path() / "arm.txt", "AxisCount\t1\r\nAxis1.A\t1\r\n");
    EXPECT_EQ(model.InitArmModelUsingFilesPath(folder.Path().string()), kInvalidSpecs);
    EXPECT_NE(model.LastErrorText().find("'Axis1.Alpha' is missing"), std::string::npos)
        << model.LastErrorText();
}

TEST(ModelFromFiles, ProbeTemplatesGiveProbeModelsAndVarsBlocks)
{
    testsupport::TempFolder folder;
    const sim::specs::SimulatedArmSpecs specs = sim::specs::MakeSimulatedArmSpecs();
    std::string error;
    ASSERT_EQ(sim::specs::WriteSpecsFiles(specs, folder.Path(), error), kOk) << error;
    platform::FakeClock clock;
    cKinetra model(clock);
    // The caller receives the probe model and owns it. The model object itself takes in no specs
    // by this, as the last check shows.
    std::unique_ptr<cProbeModel> probe;
    const std::string path = (folder.Path() / "Probes" / "QZ3 scanner.txt").string();
    ASSERT_EQ(model.GetProbeModelUsingFilesPath(path, probe), kOk) << model.LastErrorText();
    sProbeCommonData common;
    ASSERT_EQ(probe->GetProbeCommonData(common), kOk);
    EXPECT_EQ(common.Type, 4);
    EXPECT_EQ(common.EventManagement, 4);
    EXPECT_STREQ(common.Description, "QZ3 line scanner");
    EXPECT_EQ(probe->GetKind(), ENGINE_SCANNER_PROBE);
    float value = 0.0f;
    // Values are read by position; 7 is in range for this probe and 12 is not.
    ASSERT_EQ(probe->GetValue(7, value), kOk);  // Dy
    EXPECT_FLOAT_EQ(value, -62.5f);
    EXPECT_EQ(probe->GetValue(12, value), kIndexOutOfRange);

    std::vector<std::byte> vars;
    ASSERT_EQ(model.ConvertProbeSpecsFileToVarsBlock(path, vars), kOk);
    // The conversion must reproduce the block byte for byte, including the order of the keys.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(vars.data()), vars.size()),
              specs.probes[4].varsBlock);
    EXPECT_EQ(model.GetProbeModelUsingFilesPath((folder.Path() / "nothing.txt").string(), probe),
              kFileAccess);
    // The same path was readable just before, so the refusal comes from the empty model and not
    // from the file.
    EXPECT_EQ(model.UpdateProbeComponentVarsBlockUsingFile(path), kNotInitialized);  // no specs, no probe
}

TEST(ModelFromFiles, TheOlderArmsProbeKeysAreRead)
{
    // The older arm's probe files name the sensor type "Type", the management byte
    // "ProbeManagementCategory" and the readings "NumberOfDataPerEvent".
    testsupport::TempFolder folder;
    const std::filesystem::path path = folder.Path() / "probe.tab";
    std::ofstream(path, std::ios::binary)
        << "Version\t1\r\nType\t1\r\nProbeManagementCategory\t1\r\nEventManagement\t35\r\n"
           "NumberOfDataPerEvent\t1\r\nDelayBetweenReadings\t0\r\nPCOD\t12\r\nPLOC\t0\r\n"
           "Description\tTUBE\r\nDz\t150.000000\r\nB1RX\t1.500000\r\nBDiameter\t12.000000\r\n";
    cKinetra model;
    std::unique_ptr<cProbeModel> probe;
    ASSERT_EQ(model.GetProbeModelUsingText(path.string(), probe), kOk) << model.LastErrorText();
    sProbeCommonData header;
    // Fills the header from the text the probe model was made from, with the older keys appearing
    // under the usual field names.
    ASSERT_EQ(probe->InitUsingString(header), kOk);
    EXPECT_EQ(header.Type, 1);
    EXPECT_EQ(header.ProbeManagementCategory, 1);
    EXPECT_EQ(header.EventManagement, 35);
    EXPECT_EQ(header.PCOD, 12);
    EXPECT_STREQ(header.Description, "TUBE");
    // Sensor type 1 leads to this engine kind, where type 4 gave the scanner in the test above.
    EXPECT_EQ(probe->GetKind(), ENGINE_NON_CONTACT_PROBE);
    float value = 0;
    // Position 7 is B1RX here but Dy for the scanner, so what a position means depends on the kind
    // of probe.
    ASSERT_EQ(probe->GetValue(7, value), kOk);  // B1RX
    EXPECT_FLOAT_EQ(value, 1.5f);
    ASSERT_EQ(probe->GetValue(19, value), kOk);  // BDiameter
    EXPECT_FLOAT_EQ(value, 12);
}

}  // namespace
