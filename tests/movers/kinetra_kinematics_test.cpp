/*
 * Runs the kinematics adapter over a real cKinetra model instead of the fake, with specs made for
 * the simulated arm. The tests compare what the adapter returns with what the model itself
 * reports: probe list entries, solved probe points and values of the current probe model. Order
 * matters in the model: specs are loaded first, then a probe is selected, then its sub-models are
 * initialised, and asking too early gives ORX_ERROR_NOT_INITIALIZED. The template tests write the
 * same specs as files and search them through the mover context.
 */
#include "movers/kinetra_kinematics.h"

#include <gmock/gmock.h>

#include "movers/probes/current_probe.h"
#include "movers/probes/probe_list.h"
#include "movers/probes/probe_templates.h"
#include "platform/packed_field.h"
#include "sim/specs/arm_poses.h"
#include "sim/specs/simulated_arm_specs.h"
#include "tests/movers/mover_fixture.h"
#include "tests/support/temp_folder.h"

namespace moverstest {
namespace {

using kinematics::cKinetra;
using ::testing::EndsWith;

// The adapter over a model loaded with the simulated arm's user specs.
class KinetraKinematicsTest : public ::testing::Test {
protected:
    KinetraKinematicsTest()
    {
        auto model = std::make_unique<cKinetra>(m_clock);
        // EXPECT is used because ASSERT returns from the function, which a constructor does not
        // allow. The model is loaded before the move, while it can still be reached directly.
        EXPECT_EQ(model->InitUsingSpecsBlob(m_specs.userSpecs), 0u) << model->LastErrorText();
        m_adapter = std::make_unique<cKinetraKinematics>(std::move(model));
    }

    cKinetra& Model() { return m_adapter->Model(); }

    // Declared before the adapter so that it is destroyed after it; the model inside was made with
    // this clock.
    platform::FakeClock m_clock;
    sim::specs::SimulatedArmSpecs m_specs = sim::specs::MakeSimulatedArmSpecs();
    std::unique_ptr<cKinetraKinematics> m_adapter;
};

TEST_F(KinetraKinematicsTest, ProbeListCarriesEveryProbeOfTheSpecs)
{
    std::vector<sProbeInfo> entries;
    ResultCode result = 0;
    BuildProbeListW(*m_adapter, sim::specs::kBall6ProbeID, 0, entries, result);
    ASSERT_EQ(result, 0u);
    ASSERT_EQ(entries.size(), m_specs.probes.size());

    struct Expected {
        uint64_t id;
        const char16_t* name;
        int32_t type;
        double diameter;
    };
    // The rows follow the order of the probes in the specs, because the loop picks them by entry
    // index. A probe added to the specs needs a row at the same place.
    const Expected expected[] = {
        {sim::specs::kReferenceProbeID, u"Contact 15 mm", PROBE_TYPE_CONTACT, 15.0},
        {sim::specs::kBall6ProbeID, u"Ball 6 mm x 50", PROBE_TYPE_CONTACT, 6.0},
        {sim::specs::kBall3ProbeID, u"Ball 3 mm x 100", PROBE_TYPE_CONTACT, 3.0},
        {sim::specs::kBall10ProbeID, u"Ball 10 mm x 30", PROBE_TYPE_CONTACT, 10.0},
        {sim::specs::kScannerProbeID, u"QZ3 scanner", PROBE_TYPE_QZ_SCANNER, 0.0},
        {sim::specs::kBrxScannerProbeID, u"BRX 33 scanner", PROBE_TYPE_BRX_SCANNER, 0.0},
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const sProbeInfo& entry = entries[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(KELT_FIELD_COPY(entry, qwProbeId), expected[i].id);
        EXPECT_EQ(std::u16string(entry.wszProbeName), expected[i].name);
        EXPECT_EQ(entry.nProbeType, expected[i].type);
        EXPECT_DOUBLE_EQ(KELT_FIELD_COPY(entry, dDiameter), expected[i].diameter);
        EXPECT_EQ(entry.nProbeWord2, static_cast<int32_t>(i));
        kinematics::SpecsComponent properties;
        // Asks the model directly for the same probe index, so the qualification in the entry is
        // checked against its source and not against a fixed number.
        ASSERT_EQ(
            Model().GetComponentProperties(kinematics::KIND_PROBE, -1, static_cast<int32_t>(i), properties),
            0u);
        EXPECT_FLOAT_EQ(EntryQualificationValue(entry.dwProbeWord), properties.fCalculationResult);
    }
}

TEST_F(KinetraKinematicsTest, FailuresOfTheModelReachTheList)
{
    // This model gets no specs. The list builder both throws and sets the result, so a caller who
    // catches the exception still has the code, and no entries remain.
    cKinetraKinematics empty(std::make_unique<cKinetra>(m_clock));
    std::vector<sProbeInfo> entries;
    ResultCode result = 0;
    EXPECT_ANY_THROW(BuildProbeListW(empty, 0, 0, entries, result));
    EXPECT_EQ(result, ORX_ERROR_NOT_INITIALIZED);
    EXPECT_TRUE(entries.empty());

    sProbeDataBlockBytes block;
    EXPECT_EQ(m_adapter->GetProbeData(99, block), ORX_ERROR_INDEX_OVER_LIMIT);
    sProbeComponentPropertiesBytes properties;
    EXPECT_EQ(m_adapter->GetProbeComponentProperties(99, properties), ORX_ERROR_INDEX_OVER_LIMIT);
}

TEST_F(KinetraKinematicsTest, ProbePointsFollowTheArmPose)
{
    ASSERT_EQ(Model().SelectAssemblyUsingIndex(0), 0u);
    ASSERT_EQ(Model().SelectProbeUsingID(sim::specs::kBall6ProbeID), 0u);
    const double noPoint[3] = {0, 0, 0};
    double out[3];
    const double origin[3] = {0, 0, 0};
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // An assembly and a probe are selected, but the sub-models don't exist yet, so the call must
    // refuse and not return a point.
    EXPECT_EQ(m_adapter->SolveProbePoint(origin, identity, noPoint, out), ORX_ERROR_NOT_INITIALIZED);
    ASSERT_EQ(Model().InitSubModels(), 0u) << Model().LastErrorText();

    const std::vector<double> angles = {10, -30, 5, 60, -20, 45, 15};
    const kinematics::ArmSample sample =
        sim::specs::SampleForAngles(Model().GetCurrentArmModel()->Geometry(), angles);
    kinematics::SolvedPose pose;
    ASSERT_EQ(Model().SolveV2(7, 1, sample, pose), 0u) << Model().LastErrorText();

    // The arm frame as the pose record holds it: origin, then axes row by row.
    const std::array<double, 12> exchange = pose.armFrame.ToExchange();
    // The first nine doubles serve as the rotation matrix and the last three, from index 9, as the
    // position.
    const double* matrix = exchange.data();
    const double* position = exchange.data() + 9;
    // The zero point tests the probe frame's origin alone, the second adds an offset along the
    // third axis only, and the last uses all axes with different values, so swapped axes or signs
    // show up.
    for (const Eigen::Vector3d& point :
         {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(0, 0, 40), Eigen::Vector3d(5, -3, 12)}) {
        const double in[3] = {point.x(), point.y(), point.z()};
        ASSERT_EQ(m_adapter->SolveProbePoint(position, matrix, in, out), 0u);
        // The expected point comes from the solved probe frame, while the adapter starts from the
        // arm frame. Both ways must meet within 1e-9.
        const Eigen::Vector3d expected = pose.probeFrame * point;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], expected[i], 1e-9) << point.transpose();
    }
}

TEST_F(KinetraKinematicsTest, CurrentProbeModelValuesByKind)
{
    // The outputs start at -1, so the zeros expected below must have been written by the call.
    int32_t kind = -1;
    double value7 = -1;
    double value8 = -1;
    std::string failedCall;
    // No probe selected: no probe model, and nothing wrong.
    ASSERT_EQ(m_adapter->GetCurrentProbeModelValues(kind, value7, value8, failedCall), 0u);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(value7, 0.0);
    EXPECT_EQ(value8, 0.0);
    // A probe selected whose model was not made yet.
    ASSERT_EQ(Model().SelectProbeUsingID(sim::specs::kBall3ProbeID), 0u);
    // Unlike having no probe at all, a selected probe without a model is an error, and the failed
    // call is named for the message.
    EXPECT_EQ(m_adapter->GetCurrentProbeModelValues(kind, value7, value8, failedCall),
              ORX_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(failedCall, "pKinetra->GetCurrentProbeModel");

    ASSERT_EQ(Model().InitProbeModel(), 0u) << Model().LastErrorText();
    ASSERT_EQ(m_adapter->GetCurrentProbeModelValues(kind, value7, value8, failedCall), 0u);
    EXPECT_EQ(kind, static_cast<int32_t>(kinematics::ENGINE_CONTACT_PROBE));
    EXPECT_EQ(value7, 0.0);

    // A non-contact probe gives its first two beam values.
    ASSERT_EQ(Model().AddProbeComponent(9001), 0u);
    // B1RX and B2RX differ in size and sign and the other beam values are zero, so value7 and
    // value8 can't pass with the wrong fields or in the wrong order.
    const std::string vars =
        "SensorType\t1\r\nDescription\tBeam probe\r\nEventManagement\t32\r\nProbeManagement\t0\r\n"
        "NumberOfReadings\t1\r\nDelayBetweenReadings\t0\r\nDz\t120\r\nB1RX\t0.25\r\nB2RX\t-0.5\r\n"
        "B1MX\t0\r\nB2MX\t0\r\nB1MY\t0\r\nB2MY\t0\r\nB1MZ\t0\r\nB2MZ\t0\r\nB1RY\t0\r\nB2RY\t0\r\n"
        "BDiameter\t2\r\n";
    ASSERT_EQ(Model().UpdateProbeComponentVarsBlock(std::as_bytes(std::span(vars))), 0u)
        << Model().LastErrorText();
    // The model made earlier belongs to the ball probe, so it has to be made again after the
    // component and its variables change.
    ASSERT_EQ(Model().InitProbeModel(), 0u) << Model().LastErrorText();
    ASSERT_EQ(m_adapter->GetCurrentProbeModelValues(kind, value7, value8, failedCall), 0u);
    EXPECT_EQ(kind, 7);
    EXPECT_DOUBLE_EQ(value7, 0.25);
    EXPECT_DOUBLE_EQ(value8, -0.5);
}

// Points the mover context at a folder of generated specs files and at the real adapter, so that
// the template search reads and parses actual files.
class KinetraTemplateSearchTest : public MoverFixture {
protected:
    KinetraTemplateSearchTest()
    {
        std::string error;
        EXPECT_EQ(sim::specs::WriteSpecsFiles(sim::specs::MakeSimulatedArmSpecs(), m_folder.Path(), error),
                  0u)
            << error;
        settings.m_Directories.sFactorySpecs = m_folder.Path().string();
        context.makeKinematics = MakeKinetraKinematics;
    }

    testsupport::TempFolder m_folder;
};

TEST_F(KinetraTemplateSearchTest, FindsTheTemplateOfADescription)
{
    std::string path;
    // The text differs from the file name in case and has an extra word, yet leads to the QZ3
    // scanner file. The returned path uses backslashes, which the suffix has to match.
    ASSERT_EQ(GetProbeTemplateFilePath(context, path, "qz3 LINE scanner"), 0u);
    EXPECT_THAT(path, EndsWith("\\Probes\\QZ3 scanner.txt"));
    ASSERT_EQ(GetProbeTemplateFilePath(context, path, "Ball 3 mm x 100"), 0u);
    EXPECT_THAT(path, EndsWith("\\Probes\\02 - Ball 3 mm x 100.txt"));
    EXPECT_EQ(GetProbeTemplateFilePath(context, path, "No such probe"), ORX_ERROR_NO_MORE_ELEMENT);
}

TEST_F(KinetraTemplateSearchTest, BrokenTemplateNamesTheFailedCall)
{
    const auto broken = m_folder.Path() / "Probes" / "broken.txt";
    // SensorType needs a number, so the word makes reading fail. The file lies in the searched
    // Probes folder on purpose, for the second half of the test.
    std::ofstream(broken) << "SensorType\tnine\r\n";
    auto model = MakeKinetraKinematics();
    sProbeCommonDataBytes common;
    std::string failedCall;
    EXPECT_NE(model->ReadProbeTemplate(broken.string(), common, failedCall), 0u);
    EXPECT_EQ(failedCall, "Kinetra.GetProbeModelUsingFilesPath");
    EXPECT_THAT(model->LastErrorText(), ::testing::HasSubstr("broken.txt"));

    // The search skips the broken file and still finds the others.
    std::string path;
    EXPECT_EQ(GetProbeTemplateFilePath(context, path, "Ball 10 mm x 30"), 0u);
}

TEST(KinetraKinematicsWithoutSpecs, HasNoProbeModelAndNothingWrong)
{
    platform::FakeClock clock;
    cKinetraKinematics adapter(std::make_unique<cKinetra>(clock));
    int32_t kind = -1;
    double value7 = -1;
    double value8 = -1;
    std::string failedCall;
    // With no specs there is no probe selected either, so the call succeeds and kind changes from
    // -1 to 0.
    EXPECT_EQ(adapter.GetCurrentProbeModelValues(kind, value7, value8, failedCall), 0u);
    EXPECT_EQ(kind, 0);
}

}  // namespace
}  // namespace moverstest
