#include "tests/arm/fuzz/frame_script.h"

#include <functional>
#include <memory>
#include <span>

#include "arm/motherboard/motherboard.h"
#include "sim/arm/sim_arm.h"
#include "tests/arm/support/fakes.h"
#include "tests/arm/support/scripted_comm.h"

namespace armfuzz {
namespace {

// Runs the script over `comm`, which the motherboard takes as its USB transport;
// `atEnd` sees the transport before the motherboard closes it.
sScriptOutcome RunScript(std::unique_ptr<armtest::cScriptedComm> comm, platform::FakeClock& clock,
                         const std::function<void(const armtest::cScriptedComm&)>& atEnd = {})
{
    armtest::cScriptedComm& transport = *comm;
    armtest::cFakeNamedMutexService mutexes;
    sOrxMotherboardOptions options;
    options.pClock = &clock;
    options.pNamedMutexes = &mutexes;
    options.bJungoDriverAvailable = false;
    options.usbFactory = [&comm](eCommType) { return std::unique_ptr<COrxComm>(std::move(comm)); };
    COrxMotherboard board(std::move(options));
    sScriptOutcome outcome;
    if (!board.OpenUSB(nullptr, 0, 0)) return outcome;
    outcome.initialised = board.Initialize();
    board.ForceProbeManagement(0, 0x21, 1, 0, 1, false, false);
    for (int round = 0; round < 3; ++round) {
        board.GetEvents();
        bool position = false, powerOff = false;
        while (board.GetNumberOfQueuedEvents(false) > 0 && board.DequeueEvents(position, powerOff))
            outcome.positions += position ? 1 : 0;
    }
    outcome.queuedEvents = board.GetNumberOfQueuedEvents(false);
    board.GetStatus();
    const uint8_t command[2] = {0x59, 1};
    uint8_t reply[16];
    uint32_t length = 0;
    board.DirectCommand(3, command, reply, &length, false);
    uint8_t indicator[4];
    board.GetVariable(11, indicator);
    std::vector<uint8_t> block;
    outcome.blockRead = board.ReadMemoryBlock(MEMORY_BLOCK_PROBE_SPECS, block);
    board.ReadMemoryBlock(2, 0x11100, block);
    board.LogArmStatus();
    if (atEnd) atEnd(transport);
    return outcome;
}

}  // namespace

sScriptOutcome RunFrameScript(const uint8_t* data, std::size_t size)
{
    platform::FakeClock clock;
    auto comm = std::make_unique<armtest::cScriptedComm>();
    comm->KeepBytesOnFlush();
    comm->Queue(std::span(data, size));
    sScriptOutcome outcome = RunScript(std::move(comm), clock);

    // The same bytes as answers of their own, to each decoder.
    COrxMotherboard board;
    const std::span<const uint8_t> bytes(data, size);
    board.StoreConfigurationV2(bytes);
    board.StoreConfiguration(bytes);
    board.StoreStatus(bytes);
    board.QueueEvents(bytes);
    return outcome;
}

std::vector<uint8_t> RecordArmStream(const simarm::sSimArmConfig& config)
{
    platform::FakeClock clock;
    simarm::cSimArm arm(config, clock);
    auto comm = std::make_unique<armtest::cScriptedComm>();
    comm->AttachSimulator(&arm);
    std::vector<uint8_t> stream;
    RunScript(std::move(comm), clock,
              [&](const armtest::cScriptedComm& transport) { stream = transport.SentByArm(); });
    return stream;
}

}  // namespace armfuzz

int FuzzMotherboardFrames(const uint8_t* data, std::size_t size)
{
    armfuzz::RunFrameScript(data, size);
    return 0;
}
