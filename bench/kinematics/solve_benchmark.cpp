// The cost of solving one encoder sample of the simulated 7-axis arm into a
// probe-tip position, as the arm's data read does it once per event, against a
// plain hand-written chain of 4x4 matrix products of the same arm and probe.
// Goal: at least 1,000,000 samples per second, and at least half the speed of
// the hand-written chain (ratio = chain time / library time).

#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "bench/support/ratio_main.h"
#include "platform/clock.h"
#include "sim/specs/arm_poses.h"
#include "sim/specs/simulated_arm_specs.h"
#include "vendorlibs/kinematics/kinetra.h"
#include "vendorlibs/kinematics/model/pose_block.h"

namespace {

using namespace kinematics;
using Matrix4 = std::array<double, 16>;  // row-major

class LoadedModel {
public:
    explicit LoadedModel(uint32_t readings)
    {
        m_model.InitUsingSpecsBlob(sim::specs::MakeSimulatedArmSpecs().userSpecs);
        m_model.SelectAssemblyUsingIndex(0);
        m_model.SelectProbeUsingID(sim::specs::kBall6ProbeID);
        m_model.InitSubModels();
        const double angles[] = {30, -45, 60, 90, -30, 45, 15};
        m_sample = sim::specs::SampleForAngles(sim::specs::SimulatedArmGeometry(), angles, readings);
    }
    cKinetra& Model() { return m_model; }
    const ArmSample& Sample() const { return m_sample; }

private:
    platform::FakeClock m_clock;
    cKinetra m_model{m_clock};
    ArmSample m_sample;
};

Matrix4 ToMatrix(const Frame& frame)
{
    Matrix4 m{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m[4 * r + c] = frame.rotation(r, c);
        m[4 * r + 3] = frame.translation[r];
    }
    m[15] = 1.0;
    return m;
}

Matrix4 Multiply(const Matrix4& a, const Matrix4& b)
{
    Matrix4 m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) m[4 * r + c] += a[4 * r + k] * b[4 * k + c];
    return m;
}

// The same arm as a chain of 4x4 products: base, one Denavit-Hartenberg link per
// axis from its encoder count, flange and probe mount.
class HandWrittenChain {
public:
    HandWrittenChain(const ArmGeometry& arm, const Frame& probeMount)
        : m_arm(arm), m_base(ToMatrix(arm.base)), m_tool(ToMatrix(arm.flange * probeMount))
    {
    }

    std::array<double, 3> Tip(const ArmSample& sample) const
    {
        constexpr double kDegToRad = std::numbers::pi / 180.0;
        Matrix4 chain = m_base;
        for (std::size_t k = 0; k < m_arm.axes.size(); ++k) {
            const AxisGeometry& axis = m_arm.axes[k];
            const double theta =
                (axis.CountsToDegrees(sample.readings[0][k].count) + axis.thetaOffsetDeg) * kDegToRad;
            const double ct = std::cos(theta);
            const double st = std::sin(theta);
            const double ca = std::cos(axis.alphaDeg * kDegToRad);
            const double sa = std::sin(axis.alphaDeg * kDegToRad);
            const Matrix4 link = {ct, -st * ca, st * sa, axis.a * ct, st, ct * ca, -ct * sa, axis.a * st,
                                  0,  sa,       ca,      axis.d,      0,  0,       0,        1};
            chain = Multiply(chain, link);
        }
        chain = Multiply(chain, m_tool);
        return {chain[3], chain[7], chain[11]};
    }

private:
    ArmGeometry m_arm;
    Matrix4 m_base;
    Matrix4 m_tool;
};

void Library_SolveProbeTip(benchmark::State& state)
{
    const auto readings = static_cast<uint32_t>(state.range(0));
    LoadedModel loaded(readings);
    SolvedPose pose;
    for (auto _ : state) {
        if (loaded.Model().SolveV3(7, readings, loaded.Sample(), pose, nullptr) != kOk) {
            state.SkipWithError(loaded.Model().LastErrorText().c_str());
            break;
        }
        benchmark::DoNotOptimize(pose.probeFrame.translation);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Library_SolveProbeTip)->Arg(1)->Arg(8);

void HandWritten_SolveProbeTip(benchmark::State& state)
{
    LoadedModel loaded(1);
    const HandWrittenChain chain(loaded.Model().GetCurrentArmModel()->Geometry(),
                                 loaded.Model().GetCurrentProbeModel()->Geometry().mount);
    // The chain must give the library's tip, or the comparison means nothing.
    SolvedPose pose;
    loaded.Model().SolveV3(7, 1, loaded.Sample(), pose, nullptr);
    const std::array<double, 3> tip = chain.Tip(loaded.Sample());
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(tip[i] - pose.probeFrame.translation[i]) > 1e-6) {
            state.SkipWithError("the hand-written chain and the library disagree");
            return;
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(chain.Tip(loaded.Sample()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HandWritten_SolveProbeTip);

// Solving plus writing the results into the position record's layout.
void Library_SolveIntoPositionRecord(benchmark::State& state)
{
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
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Library_SolveIntoPositionRecord);

void PrintRatios(const benchsupport::RunTimes& nanoseconds)
{
    const auto library = nanoseconds.find("Library_SolveProbeTip/1");
    const auto chain = nanoseconds.find("HandWritten_SolveProbeTip");
    if (library == nanoseconds.end() || chain == nanoseconds.end()) return;
    std::printf("\nlibrary: %.0f samples/s on one core (goal 1,000,000)\n", 1e9 / library->second);
    std::printf("hand-written chain: %.0f samples/s\n", 1e9 / chain->second);
    std::printf("ratio (chain time / library time): %.2f (goal 0.5)\n", chain->second / library->second);
}

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunAndPrintRatios(argc, argv, PrintRatios);
}
