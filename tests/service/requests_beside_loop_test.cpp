// Requests that run beside the main loop: a request waiting for the arm holds up
// neither the positions nor the loop's closing and dropping of the mover, and the
// mover it holds lives until it ends.
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/messages/chunk_types.h"
#include "tests/service/main_thread_fixture.h"
#include "tests/service/test_gate.h"

namespace {

using namespace testsupport;
using namespace std::chrono_literals;
using Halvik::KeltService::APIServer::KELTCI_POSITION;

constexpr auto kBound = 10s;           // a bound for what happens at once, not an expected time
constexpr uint32_t kArmPeriodMs = 10;  // 100 Hz

// The simulated arm's operations, whose direct commands wait at the gate: a
// request inside a call to the arm.
class cGatedOperations : public cSimulatedArmOperations {
public:
    cGatedOperations(std::shared_ptr<sSimulatedMoverState> state, cSimulatedMover& mover, cGate& gate)
        : cSimulatedArmOperations(std::move(state), mover), m_gate(gate)
    {
    }
    bool DirectCommand(uint8_t address, std::span<const uint8_t> command,
                       std::vector<uint8_t>& answer) override
    {
        m_gate.Enter();
        return cSimulatedArmOperations::DirectCommand(address, command, answer);
    }

private:
    cGate& m_gate;
};

class cGatedFactory : public IMoverFactory {
public:
    cGatedFactory(cSimulatedMoverFactory& simulated, cGate& gate) : m_simulated(simulated), m_gate(gate) {}
    sMoverObjects Create(eMoverType type, const sMoverContext& context) override
    {
        sMoverObjects objects = m_simulated.Create(type, context);
        objects.pOperations = std::make_unique<cGatedOperations>(
            m_simulated.State(), static_cast<cSimulatedMover&>(*objects.pMover), m_gate);
        return objects;
    }

private:
    cSimulatedMoverFactory& m_simulated;
    cGate& m_gate;
};

class RequestsBesideLoopTest : public MainThreadFixture {
protected:
    RequestsBesideLoopTest() { moverFactory = &gated; }
    ~RequestsBesideLoopTest() override
    {
        gate.Release();
        if (request.joinable()) request.join();
    }

    // Request 5031 (read the Wi-Fi module) on a thread of its own, as the
    // orchestrator runs it; true once it waits inside its first call to the arm.
    bool StartWiFiRequest()
    {
        request = std::thread([this] { Execute(Request(5031, std::vector<uint8_t>(324))); });
        return gate.WaitEntered();
    }

    cGate gate;
    cGatedFactory gated{factory, gate};
    std::thread request;
};

TEST_F(RequestsBesideLoopTest, PositionsGoOnWhileARequestWaitsForTheArm)
{
    Start();
    Connect();
    ASSERT_TRUE(StartWiFiRequest());

    // Ten cycles of the loop while the request waits for the arm: the fake ticks
    // at which a position went out.
    auto cycles = std::async(std::launch::async, [this] {
        std::vector<uint32_t> sentAt{clock.TickCount()};
        std::size_t sent = api.SentOfType(KELTCI_POSITION).size();
        for (int i = 0; i < 10; ++i) {
            thread->RunCycle();
            const std::size_t now = api.SentOfType(KELTCI_POSITION).size();
            if (now > sent) sentAt.push_back(clock.TickCount());
            sent = now;
        }
        return sentAt;
    });
    const bool ran = cycles.wait_for(kBound) == std::future_status::ready;
    gate.Release();
    request.join();
    ASSERT_TRUE(ran) << "the loop waited for the request";
    const std::vector<uint32_t> sentAt = cycles.get();
    ASSERT_EQ(sentAt.size(), 11u);
    for (std::size_t i = 1; i < sentAt.size(); ++i)
        EXPECT_LE(sentAt[i] - sentAt[i - 1], 2 * kArmPeriodMs) << "position " << i;
    ASSERT_EQ(Results(5031).size(), 1u);
    EXPECT_EQ(Results(5031)[0].lResult, 0);
}

TEST_F(RequestsBesideLoopTest, TheMoverARequestHoldsLivesUntilTheRequestEnds)
{
    Start();
    Connect();
    ASSERT_TRUE(StartWiFiRequest());

    // A restart closes the mover down and drops it, and makes the next one, while
    // the request still waits inside the first.
    thread->RequestRestart();
    auto cycles = std::async(std::launch::async, [this] {
        return CyclesUntil([this] { return Locked(&sSimulatedMoverState::dwMoversMade) == 2; });
    });
    const bool ran = cycles.wait_for(kBound) == std::future_status::ready;
    if (ran) {
        EXPECT_TRUE(cycles.get());
        EXPECT_EQ(Locked(&sSimulatedMoverState::dwCloseDowns), 1u);
        EXPECT_EQ(Locked(&sSimulatedMoverState::dwMoversAlive), 2u) << "the request's mover is gone";
    }
    gate.Release();
    request.join();
    ASSERT_TRUE(ran) << "the loop waited for the request";
    // The request ended with the mover it started with; the loop's thread, not
    // the request's, deletes it at its next cycle.
    ASSERT_EQ(Results(5031).size(), 1u);
    EXPECT_EQ(Results(5031)[0].lResult, 0);
    EXPECT_EQ(Locked(&sSimulatedMoverState::dwMoversAlive), 2u) << "deleted on the request's thread";
    ASSERT_TRUE(Cycles(1));
    EXPECT_EQ(Locked(&sSimulatedMoverState::dwMoversAlive), 1u);
}

TEST_F(RequestsBesideLoopTest, TheLoopEndsOnlyOnceItHasDeletedTheMoverARequestHeld)
{
    Start();
    Connect();
    ASSERT_TRUE(StartWiFiRequest());

    thread->SignalStop();
    const uint32_t stoppedAt = clock.TickCount();
    auto ending = std::async(std::launch::async, [this] {
        for (int i = 0; i < 10; ++i)
            if (thread->RunCycle()) return true;
        return false;
    });
    // The loop either ends or waits for the request on the fake clock, which
    // then runs on: a minute of it waited is a loop that waits for the request.
    const auto giveUp = std::chrono::steady_clock::now() + kBound;
    while (ending.wait_for(0s) != std::future_status::ready && clock.TickCount() - stoppedAt < 60000 &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    EXPECT_NE(ending.wait_for(0s), std::future_status::ready) << "the loop ended before the request";
    EXPECT_EQ(Locked(&sSimulatedMoverState::dwMoversAlive), 1u);
    gate.Release();
    request.join();
    ASSERT_EQ(ending.wait_for(kBound), std::future_status::ready);
    EXPECT_TRUE(ending.get());
    EXPECT_EQ(Locked(&sSimulatedMoverState::dwMoversAlive), 0u);
}

}  // namespace
