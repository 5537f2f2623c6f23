// The cost of solving one sample of the simulated 7-axis arm into a probe-tip
// position, as the arm's data read does it once per event.

#include <benchmark/benchmark.h>

#include "platform/clock.h"
#include "sim/specs/arm_poses.h"
#include "sim/specs/simulated_arm_specs.h"
#include "vendorlibs/kinematics/kinetra.h"
#include "vendorlibs/kinematics/pose_block.h"

namespace {

using namespace kinematics;

// Holds a simulated arm ready to solve, with one sample for a fixed pose. Built before the timed
// loop, so loading stays out of the measurement.
class LoadedModel {
public:
    explicit LoadedModel(uint32_t readings)
    {
        m_model.InitUsingSpecsBlob(sim::specs::MakeSimulatedArmSpecs().userSpecs);
        // Loading the blob clears both selections, so they follow it, and InitSubModels comes last
        // because it builds from them.
        m_model.SelectAssemblyUsingIndex(0);
        m_model.SelectProbeUsingID(sim::specs::kBall6ProbeID);
        m_model.InitSubModels();
        const double angles[] = {30, -45, 60, 90, -30, 45, 15};
        m_sample = sim::specs::SampleForAngles(sim::specs::SimulatedArmGeometry(), angles, readings);
    }
    cKinetra& Model() { return m_model; }
    const ArmSample& Sample() const { return m_sample; }

private:
    // Declared before m_model, which takes a reference to it on construction; members are built in
    // declaration order.
    platform::FakeClock m_clock;
    cKinetra m_model{m_clock};
    ArmSample m_sample;
};

void BM_SolveProbeTip(benchmark::State& state)
{
    const auto readings = static_cast<uint32_t>(state.range(0));
    LoadedModel loaded(readings);
    SolvedPose pose;
    for (auto _ : state) {
        loaded.Model().SolveV3(7, readings, loaded.Sample(), pose, nullptr);
        // Keeps the optimizer from dropping a solve whose result is otherwise unused.
        benchmark::DoNotOptimize(pose.probeFrame.translation);
    }
}
// Runs with 1 and with 8 readings per sample, which shows what averaging more readings costs.
BENCHMARK(BM_SolveProbeTip)->Arg(1)->Arg(8);

// Solving plus writing the results into the position record's layout.
void BM_SolveIntoPositionRecord(benchmark::State& state)
{
    // Eight readings, as in the larger run above, so the difference between the two is the cost of
    // writing the records.
    LoadedModel loaded(8);
    SolvedPose pose;
    std::array<std::byte, kSolvedPoseBlockBytes> block{};
    std::array<std::byte, 24> position{};
    std::array<std::byte, 72> orientation{};
    for (auto _ : state) {
        loaded.Model().SolveV3(7, 8, loaded.Sample(), pose, nullptr);
        WriteSolvedPoseBlock(pose, 0, block);
        WriteProbePosition(pose.probeFrame, position, orientation);
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_SolveIntoPositionRecord);

}  // namespace

BENCHMARK_MAIN();
