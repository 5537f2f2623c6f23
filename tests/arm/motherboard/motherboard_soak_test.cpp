// Soak: a simulated arm on loopback that spoils answers at random while the link
// runs a random mix of requests. Faults are bounded in number and in the waits
// they cost. The link must end connected again, and the simulator and the link
// must leave no thread behind (leaks are checked by AddressSanitizer in CI).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "arm/motherboard/motherboard.h"
#include "tests/arm/support/arm_fixtures.h"

namespace {

using simarm::eSimFault;

// Linux lists one directory entry per live thread of the process here, so the count also includes
// threads the test did not start itself.
std::size_t ThreadCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// A fault at random; those that cost a read time-out (about 0.7 s each) are rare.
simarm::sSimFault RandomFault(std::mt19937& random, int& slowLeft)
{
    const char letters[] = {'s', 'e', 'c', 'v', 'd', 't', 'x', 'X', 'l', 0};
    simarm::sSimFault fault;
    fault.letter = letters[random() % std::size(letters)];
    // Lets 0 to 2 be drawn, so that faults do not all strike at the same point.
    fault.skip = random() % 3;
    // Nine equally likely draws: 0 to 7 have their own case, and 8 falls to the default with the
    // slow faults.
    switch (random() % 9) {
        case 0: {
            const uint8_t codes[] = {1, 2, 3, 4, 6, 19, 25, 30};
            fault.kind = eSimFault::ReturnCode;
            fault.returnCode = codes[random() % std::size(codes)];
            break;
        }
        case 1:
            fault.kind = eSimFault::WrongLetter;
            break;
        case 2:
            fault.kind = eSimFault::Length0;
            break;
        case 3:
            fault.kind = eSimFault::Length1;
            break;
        case 4:
            fault.kind = eSimFault::Length4097;
            break;
        case 5:
            fault.kind = eSimFault::ResetConnection;
            break;
        case 6:
            fault.kind = eSimFault::BadCrc;
            break;
        case 7:
            fault.kind = eSimFault::LateAnswer;
            // Short enough to stay out of the slow budget.
            fault.delayMs = 20;
            break;
        default:
            // While the budget lasts, a coin toss picks one of the two faults that make the link
            // wait. Afterwards the draw turns into a wrong letter, which costs no time-out, so the
            // run time stays bounded.
            fault.kind = slowLeft > 0 ? (random() % 2 ? eSimFault::NoAnswer : eSimFault::TruncatedFrame)
                                      : eSimFault::WrongLetter;
            if (slowLeft > 0) --slowLeft;
            break;
    }
    return fault;
}

// Results are ignored on purpose: a pending fault may make any of these calls fail. What counts is
// whether the link is still connected, and the caller checks that after each step.
void RunOneOperation(armtest::cLoopbackArm& fixture, std::mt19937& random)
{
    COrxMotherboard& board = fixture.Board();
    switch (random() % 8) {
        case 0:
            board.GetStatus();
            break;
        case 1: {
            fixture.clock.Advance(std::chrono::milliseconds(random() % 200));
            board.GetEvents();
            bool position = false, powerOff = false;
            // Empties the queue after each fetch. The loop also stops when taking events out
            // fails, so it cannot spin on a count that never drops.
            while (board.GetNumberOfQueuedEvents(false) > 0 && board.DequeueEvents(position, powerOff)) {
            }
            break;
        }
        case 2: {
            uint8_t value[4];
            board.GetVariable(10, value);
            break;
        }
        case 3: {
            uint32_t value = 0;
            board.GetRegisterValue(random() % 7, 20, value);
            break;
        }
        case 4: {
            std::vector<uint8_t> data;
            board.ReadMemoryBlock(static_cast<uint8_t>(1 + random() % 5), data);
            break;
        }
        case 5: {
            // Writes 100 to 499 bytes of one repeated value, so the transfers differ in length
            // from step to step.
            std::vector<uint8_t> data(100 + random() % 400, static_cast<uint8_t>(random()));
            board.WriteMemoryBlock(data, MEMORY_BLOCK_USER_SPECS);
            break;
        }
        case 6:
            board.SetLEDs(1, 0, 2, 1, 3, 0);
            break;
        default:
            board.GetConfiguration();
            break;
    }
}

// Reconnects the way the arm mover does when the link is lost.
bool Reconnect(COrxMotherboard& board)
{
    // Each attempt closes first, so it never starts on the remains of the last one. It counts as a
    // success only if the initialisation works as well as the open.
    for (int attempt = 0; attempt < 3; ++attempt) {
        board.Close();
        if (board.OpenWiredTCP("127.0.0.1") && board.Initialize()) return true;
    }
    return false;
}

TEST(MotherboardSoakTest, RandomFaultsEndWithTheLinkConnected)
{
    // A sanitizer's runtime starts a helper thread with the first thread: counted before.
    std::thread([] {}).join();
    // Taken before the fixture exists, as the baseline for the comparison at the end.
    const std::size_t threadsBefore = ThreadCount();
    {
        armtest::sLoopbackOptions options;
        options.config.eventRate = 200;
        armtest::cLoopbackArm fixture(options);
        ASSERT_TRUE(fixture.OpenWired());
        // The fixed seed gives the same sequence of draws in each run, which makes a failing step
        // easier to find again.
        std::mt19937 random(1234567);
        // Shared by the whole run, not per step: at most three slow faults, or roughly two seconds
        // of waiting.
        int slowLeft = 3;
        int reconnects = 0;
        for (int step = 0; step < 150; ++step) {
            // About one step in three adds a fault. Faults can pile up, since one may wait for a
            // letter that no request uses for a while.
            if (random() % 3 == 0) fixture.arm.AddFault(RandomFault(random, slowLeft));
            if (random() % 40 == 0) fixture.server.DropConnections();
            RunOneOperation(fixture, random);
            if (!fixture.Board().IsConnected()) {
                ++reconnects;
                // Leftover faults have to go first, or they could spoil the open and the
                // initialisation and use up the three attempts.
                fixture.arm.ClearFaults();
                ASSERT_TRUE(Reconnect(fixture.Board())) << step;
            }
        }
        fixture.arm.ClearFaults();
        // A dropped connection may go unnoticed until something is sent, so a real request is made
        // before the connected state is believed.
        if (!fixture.Board().GetStatus() || !fixture.Board().IsConnected()) {
            ASSERT_TRUE(Reconnect(fixture.Board()));
        }
        EXPECT_TRUE(fixture.Board().GetStatus());
        EXPECT_TRUE(fixture.Board().IsConnected());
        // A block written and read back in full shows that the link still carries data correctly,
        // not just that it is open.
        std::vector<uint8_t> specs(777, 0x5A);
        EXPECT_TRUE(fixture.Board().WriteMemoryBlock(specs, MEMORY_BLOCK_USER_SPECS));
        std::vector<uint8_t> read;
        EXPECT_TRUE(fixture.Board().ReadMemoryBlock(MEMORY_BLOCK_USER_SPECS, read));
        EXPECT_EQ(read, specs);
        RecordProperty("reconnects", reconnects);
    }
    // The fixture was destroyed at the end of the block above, so its threads must have ended by
    // now. Counting inside the block would include them.
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

}  // namespace
