// Speed of the arm link's hot paths. The arm event thread polls the motherboard
// every few milliseconds; decoding a full 'E' answer (77 events of a 7-axis arm)
// and handing its events out must take a small fraction of that.
#include <benchmark/benchmark.h>

#include <vector>

#include "arm/motherboard/motherboard.h"
#include "sim/arm/sim_arm.h"

namespace {

// A configured motherboard and a full events answer of the simulated arm.
struct sEventsFixture {
    sEventsFixture() : arm(simarm::DefaultSimArmConfig(), clock)
    {
        board.StoreConfigurationV2(arm.HandleFrame(std::vector<uint8_t>{4, 0, 'c', 0}).chunks.front().bytes);
        arm.HandleFrame(std::vector<uint8_t>{10, 0, 'f', 1, 0, 0x21, 1, 0, 0, 1});
        arm.QueuePositionSets(77);
        answer = arm.HandleFrame(std::vector<uint8_t>{4, 0, 'e', 0}).chunks.front().bytes;
    }
    platform::FakeClock clock;
    simarm::cSimArm arm;
    COrxMotherboard board;
    std::vector<uint8_t> answer;
};

void BM_DecodeFullEventsAnswer(benchmark::State& state)
{
    sEventsFixture fixture;
    for (auto _ : state) {
        fixture.board.QueueEvents(fixture.answer);
        bool position = false, powerOff = false;
        while (fixture.board.GetNumberOfQueuedEvents(false) > 0)
            fixture.board.DequeueEvents(position, powerOff);
    }
    state.SetItemsProcessed(state.iterations() * 77);
}
BENCHMARK(BM_DecodeFullEventsAnswer);

}  // namespace

BENCHMARK_MAIN();
