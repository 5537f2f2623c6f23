/*
 * Drives a motherboard through a fixed list of requests and collects what the link made of the
 * answers, which come from given bytes or from a live simulated arm. RunFrameScript queues the
 * bytes in a scripted transport, RunLive attaches a simulated arm to one, and both pass it to
 * RunScript. Since both paths issue the same requests in the same order, a stream from
 * RecordArmStream can be replayed and compared with RunScriptAgainst. A change to the requests or
 * their order puts stored streams out of step.
 */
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
    // Taken while `comm` still owns the transport: the factory below empties `comm`, and `atEnd`
    // needs the object afterwards.
    armtest::cScriptedComm& transport = *comm;
    armtest::cFakeNamedMutexService mutexes;
    sOrxMotherboardOptions options;
    options.pClock = &clock;
    options.pNamedMutexes = &mutexes;
    options.bJungoDriverAvailable = false;
    // Hands the transport over once; a second call would return a null pointer.
    options.usbFactory = [&comm](eCommType) { return std::unique_ptr<COrxComm>(std::move(comm)); };
    COrxMotherboard board(std::move(options));
    sScriptOutcome outcome;
    // A link that does not open gives the default outcome and skips `atEnd`, so RunLive then
    // returns an empty stream.
    if (!board.OpenUSB(nullptr, 0, 0)) return outcome;
    outcome.initialised = board.Initialize();
    board.ForceProbeManagement(0, 0x21, 1, 0, 1, false, false);
    for (int round = 0; round < 3; ++round) {
        board.GetEvents();
        bool position = false, powerOff = false;
        while (board.GetNumberOfQueuedEvents(false) > 0 && board.DequeueEvents(position, powerOff))
            outcome.positions += position ? 1 : 0;
    }
    // Counts what the rounds above left in the queue, as a failed DequeueEvents also ends their
    // inner loop.
    outcome.queuedEvents = board.GetNumberOfQueuedEvents(false);
    board.GetStatus();
    const uint8_t command[2] = {0x59, 1};
    uint8_t reply[16];
    uint32_t length = 0;
    // The length is kept only on success, so a refused command reports 0.
    if (board.DirectCommand(3, command, reply, &length, false)) outcome.directReplyLength = length;
    board.GetVariable(11, outcome.variable);
    outcome.blockRead = board.ReadMemoryBlock(MEMORY_BLOCK_PROBE_SPECS, outcome.probeSpecs);
    std::vector<uint8_t> block;
    board.ReadMemoryBlock(2, 0x11100, block);
    board.LogArmStatus();
    outcome.boards = board.GetBoardCount();
    outcome.encoders = board.GetNumberOfBoards(BOARD_ENCODER);
    if (const sBoardInfo* mother = board.GetMotherBoardData())
        outcome.motherFirmware = mother->FirmwareVersion();
    board.GetArmSecurityID(outcome.securityId, false);
    outcome.battery = board.GetBatteryPercentage();
    if (atEnd) atEnd(transport);
    return outcome;
}

}  // namespace

sScriptOutcome RunFrameScript(const uint8_t* data, std::size_t size)
{
    platform::FakeClock clock;
    auto comm = std::make_unique<armtest::cScriptedComm>();
    // The whole stream is queued before the first request, so a flush must not discard the answers
    // still to come.
    comm->KeepBytesOnFlush();
    comm->Queue(std::span(data, size));
    sScriptOutcome outcome = RunScript(std::move(comm), clock);

    // The same bytes as answers of their own, to each decoder.
    COrxMotherboard board;
    // This board is never opened, and the decoders' results are dropped: only a crash or a
    // sanitizer report would show here.
    const std::span<const uint8_t> bytes(data, size);
    board.StoreConfigurationV2(bytes);
    board.StoreConfiguration(bytes);
    board.StoreStatus(bytes);
    board.QueueEvents(bytes);
    return outcome;
}

namespace {

// Runs the script live against a simulated arm; returns what the link made of it
// and what the arm sent.
std::pair<sScriptOutcome, std::vector<uint8_t>> RunLive(const simarm::sSimArmConfig& config)
{
    platform::FakeClock clock;
    simarm::cSimArm arm(config, clock);
    auto comm = std::make_unique<armtest::cScriptedComm>();
    comm->AttachSimulator(&arm);
    std::vector<uint8_t> stream;
    // The stream is stored in a local vector because the transport does not outlive RunScript.
    const sScriptOutcome outcome =
        RunScript(std::move(comm), clock,
                  [&](const armtest::cScriptedComm& transport) { stream = transport.SentByArm(); });
    return {outcome, stream};
}

}  // namespace

std::vector<uint8_t> RecordArmStream(const simarm::sSimArmConfig& config)
{
    return RunLive(config).second;
}

sScriptOutcome RunScriptAgainst(const simarm::sSimArmConfig& config)
{
    return RunLive(config).first;
}

std::vector<std::pair<std::string, simarm::sSimArmConfig>> CorpusArms()
{
    auto classicV0 = simarm::ClassicSimArmConfig();
    classicV0.configurationVersion = 0;
    classicV0.statusVersion = 0;
    auto moving = simarm::DefaultSimArmConfig();
    // The corpus test expects positions exactly when the event rate is above 0.
    moving.eventRate = 100;
    auto boardErrors = simarm::DefaultSimArmConfig();
    boardErrors.rejectInitVersion1 = true;
    return {{"seven_axis_v2", simarm::DefaultSimArmConfig()},
            {"classic_v1", simarm::ClassicSimArmConfig()},
            {"classic_v0", classicV0},
            {"moving_arm_events", moving},
            {"init_version0", boardErrors}};
}

}  // namespace armfuzz

int FuzzMotherboardFrames(const uint8_t* data, std::size_t size)
{
    armfuzz::RunFrameScript(data, size);
    return 0;
}
