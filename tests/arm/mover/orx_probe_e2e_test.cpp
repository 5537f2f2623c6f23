// The arm mover's probe change and probe calibration end to end: the simulated arm
// on loopback changes its probe, the data cycle follows, the operator's question
// stays open while the cycles go on, and a probe calibrated from a generated data
// set reaches the arm's user specs.
#include <gmock/gmock.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "arm/mover/probes/probe_calibration_records.h"
#include "sim/specs/calibration_data_sets.h"
#include "tests/arm/mover/orx_fixture.h"
#include "tests/arm/mover/stored_probe.h"
#include "tests/support/temp_folder.h"

namespace orxtest {
namespace {

using testing::ElementsAre;
using namespace sim::specs;

// A box that stays open until the test closes it.
class HeldBox : public ui::IMessageBox {
public:
    int Show(const std::string& text, const std::string&, uint32_t) override
    {
        std::unique_lock lock(m_mutex);
        shown.push_back(text);
        thread = std::this_thread::get_id();
        open = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return released; });
        open = false;
        return 7;
    }
    bool WaitOpen()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return open; });
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        released = true;
        m_changed.notify_all();
    }
    std::vector<std::string> Shown()
    {
        std::lock_guard lock(m_mutex);
        return shown;
    }
    std::thread::id thread;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> shown;
    bool open = false;
    bool released = false;
};

sArmSetup ZtArm()
{
    sArmSetup setup;
    setup.config = simarm::DefaultSimArmConfig();
    setup.lineEncoders = false;
    return setup;
}

class OrxProbeTest : public OrxFixture {
protected:
    OrxProbeTest() : OrxFixture(ZtArm())
    {
        testsupport::LoadTestTranslations({30033u, 30074u, 60004u, 60017u, 60020u, 20007u},
                                          "orx_probe_test.trn");
        specs = MakeSimulatedArmSpecs([&] {
            SimulatedArmIdentity identity;
            identity.securityID = link.arm.Config().mother.securityId;
            return identity;
        }());
    }
    std::vector<uint8_t> MemoryOf(uint64_t id) { return SpecsMemoryBlock(specs, 3, id); }

    SimulatedArmSpecs specs;
};

TEST_F(OrxProbeTest, TheSimulatedArmsProbeChangeRunsThroughTheDataCycle)
{
    ASSERT_EQ(Prepare(), 0u);
    sMachineState state{};
    ASSERT_TRUE(ReadSample(state));  // the status sounds are on from the first cycle
    const std::size_t before = arm.ProbeManagementHistory().size();
    flags.bProbeChanged = false;

    arm.MountProbe(kBall6ProbeID, 2, MemoryOf(kBall6ProbeID));
    ASSERT_TRUE(ReadSample(state));
    ASSERT_TRUE(ReadSample(state));
    EXPECT_EQ(+state.ProbeInfo.qwProbeId, kBall6ProbeID);
    EXPECT_EQ(+state.ProbeInfo.nProbeType, PROBE_TYPE_CONTACT);
    EXPECT_EQ(platform::ReadUtf16Field(std::as_bytes(std::span(state.ProbeInfo.wszProbeName))),
              "Ball 6 mm x 50");
    EXPECT_TRUE(flags.bProbeChanged);
    EXPECT_EQ(PlayedSounds(arm).back(), 7);
    const auto requests = arm.ProbeManagementHistory();
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(requests[before].kind, 32);  // neutral first
    EXPECT_EQ(Mover().Probe().strProbeName, "Ball 6 mm x 50");
    EXPECT_TRUE(messageBox.shown.empty());
}

// A non-contact probe that the arm refuses for good for want of a probe board: the
// arm keeps the neutral setting, the data cycles never wait on the clock, and every
// cycle solves its position; the probe's own setting is asked for again only every
// few seconds.
TEST_F(OrxProbeTest, ANonContactProbeRefusedForGoodLeavesThePositionsFlowing)
{
    ASSERT_EQ(Prepare(), 0u);
    sMachineState state{};
    ASSERT_TRUE(ReadSample(state));
    const std::string text =
        "SensorType\t1\r\nDescription\tLine probe\r\nEventManagement\t5\r\nDz\t92\r\nBDiameter\t6\r\n";
    std::vector<uint8_t> memory(text.begin(), text.end());
    memory.resize((memory.size() + 31) / 32 * 32, 0);
    arm.AddFault({simarm::eSimFault::ReturnCode, 'f', 25, 0, 1, 1000});  // the neutral request passes
    arm.MountProbe(5601, 1, memory);
    ASSERT_TRUE(ReadSample(state));  // the change
    const std::size_t requests = arm.RequestCount('f');
    std::set<uint32_t> timeStamps;
    for (int cycle = 0; cycle < 100; ++cycle) {
        clock.Advance(std::chrono::milliseconds(100));
        const uint32_t before = clock.TickCount();
        ASSERT_TRUE(ReadSample(state));
        EXPECT_EQ(clock.TickCount(), before) << "the cycle waited on the clock";
        if (state.Position.stCurrentPose.dwSolved == 1)
            timeStamps.insert(state.Position.stCurrentPose.dwTimeStamp);
    }
    EXPECT_EQ(+state.ProbeInfo.qwProbeId, 5601u);
    EXPECT_EQ(timeStamps.size(), 100u) << "every cycle solves a new position";
    EXPECT_EQ(arm.RequestCount('f') - requests, 2u) << "asked for again after 1 s and 6 s";
    EXPECT_EQ(arm.ProbeManagementHistory().back().kind, 32);
}

// The simulated arm started with a probe of its specs mounted.
class OrxMountedProbeTest : public OrxFixture {
protected:
    OrxMountedProbeTest() : OrxFixture(WithProbe(kBall6ProbeID)) {}
    static sArmSetup WithProbe(uint64_t id)
    {
        sArmSetup setup = ZtArm();
        setup.config.mother.probeId = id;
        return setup;
    }
};

TEST_F(OrxMountedProbeTest, AProbeMountedFromTheStartIsKnownAndItsPositionsAreValid)
{
    settings.m_Arm.bStops_Enabled = false;  // as the registry has it unless set
    ASSERT_EQ(Prepare(), 0u);
    sMachineState state{};
    ASSERT_TRUE(ReadSample(state));  // the change itself
    ASSERT_TRUE(ReadSample(state));
    const sProbeInfo& probe = state.ProbeInfo;
    EXPECT_EQ(+probe.qwProbeId, kBall6ProbeID);
    EXPECT_EQ(+probe.nProbeType, PROBE_TYPE_CONTACT);
    EXPECT_EQ(+probe.dwProbeFlags & (kProbeFlagKnown | kProbeFlagScannerPresent),
              kProbeFlagKnown | kProbeFlagScannerPresent);
    EXPECT_EQ(platform::ReadUtf16Field(std::as_bytes(std::span(probe.wszProbeName))), "Ball 6 mm x 50");
    EXPECT_EQ(+state.Position.dwPositionFlags & kPositionValid, kPositionValid);
    const Eigen::Vector3d position(state.Position.dProbePosition[0], state.Position.dProbePosition[1],
                                   state.Position.dProbePosition[2]);
    EXPECT_GT(position.norm(), 1.0);  // the tip, away from the arm's base
}

// The held box outlives the mover: it is a base constructed before the fixture, so
// the mover and its prompt thread are gone before the box is, however the test ends.
struct HeldBoxHolder {
    HeldBox box;
};

class OrxQuestionTest : protected HeldBoxHolder, public OrxProbeTest {
protected:
    OrxQuestionTest() { context.pMessageBox = &box; }
    ~OrxQuestionTest() override { box.Release(); }
};

TEST_F(OrxQuestionTest, AQuestionDoesNotHoldTheDataCycle)
{
    ASSERT_EQ(Prepare(), 0u);
    sMachineState state{};
    ASSERT_TRUE(ReadSample(state));
    // A probe the specs do not hold, added from its memory, not calibrated: the operator is asked.
    std::vector<uint8_t> memory = MemoryOf(kBall3ProbeID);
    arm.MountProbe(5555, 2, memory);
    ASSERT_TRUE(ReadSample(state));
    ASSERT_TRUE(box.WaitOpen());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ReadSample(state));
    EXPECT_EQ(+state.ProbeInfo.qwProbeId, 5555u);
    sMachineState snapshot;
    EXPECT_TRUE(Mover().GetDataSnapshot(&snapshot));  // requests are served meanwhile
    box.Release();
    EXPECT_THAT(box.Shown(), ElementsAre("T30033"));
    EXPECT_NE(box.thread, std::this_thread::get_id());
}

TEST_F(OrxProbeTest, AProbeCalibratedFromAGeneratedDataSetReachesTheArmsUserSpecs)
{
    testsupport::TempFolder calibData("kelt-orx-calibdata");
    settings.m_Directories.sCalibDataFiles = calibData.Path().string();
    std::string error;
    ASSERT_EQ(WriteCalibrationDataSets(calibData.Path(), error), 0u) << error;
    ASSERT_EQ(Prepare(), 0u);
    arm.MountProbe(kBall6ProbeID, 2, MemoryOf(kBall6ProbeID));
    sMachineState state{};
    ASSERT_TRUE(ReadSample(state));
    ASSERT_TRUE(ReadSample(state));
    ASSERT_EQ(Mover().Probe().qwProbeId, kBall6ProbeID);

    sProbeCalibrationRequest request;
    request.qwProbeId = kBall6ProbeID;
    const std::string folder = (calibData.Path() / "Ball 6 mm x 50").string();
    std::memcpy(request.szFolder, folder.data(), folder.size());
    sProbeCalibrationResult result;
    ASSERT_EQ(Mover().RunProbeCalibrationCalculation(request, result), 0u) << result.szErrorText;
    const double residual = result.dResidualDeviation;
    sProbeCalibrationValidation validation;
    validation.qwProbeId = kBall6ProbeID;
    validation.dResidualDeviation = residual;
    std::strcpy(validation.szName, "Ball 6 calibrated");
    ASSERT_EQ(Mover().ValidateProbeCalibration(validation), 0u);

    const auto block = arm.ValidBlock(2);
    ASSERT_TRUE(block);
    const kinematics::sProbeData probe = armmovertest::StoredProbe(*block, kBall6ProbeID).data;
    const Eigen::Vector3d tip = SimulatedContactProbeDataSet().tip;
    EXPECT_NEAR(probe.fXDev, tip.x(), 0.01);
    EXPECT_NEAR(probe.fYDev, tip.y(), 0.01);
    EXPECT_NEAR(probe.fLength, tip.z(), 0.01);
    EXPECT_FLOAT_EQ(probe.fQualification, static_cast<float>(residual));

    // The new specs make the next cycle identify the probe again; just qualified, it is not asked about.
    ASSERT_TRUE(ReadSample(state));
    EXPECT_EQ(Mover().Probe().qwProbeId, kBall6ProbeID);
    EXPECT_FLOAT_EQ(Mover().Probe().fQualificationValue, static_cast<float>(residual));
    EXPECT_TRUE(messageBox.shown.empty());
}

}  // namespace
}  // namespace orxtest
