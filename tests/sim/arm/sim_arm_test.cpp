// The simulated arm by itself: events at the rate of its clock, its own event
// buffer, memory blocks seeded with generated specs, the arm's acceptance of
// written blocks, and the Wi-Fi bridge's command mode.
#include "sim/arm/sim_arm.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/io/tcp_socket.h"
#include "sim/arm/sim_arm_server.h"
#include "sim/arm/sim_wire.h"
#include "sim/specs/simulated_arm_specs.h"

namespace {

using simarm::Frame;
using Bytes = std::vector<uint8_t>;

// Sends one request straight into the arm and returns the first chunk of its answer, or no bytes
// when the arm stays silent. The callers index the result directly, so they count on an answer
// being there. In requests and answers alike the first two bytes hold the frame's own length, low
// byte first, and the third its letter; in an answer byte 4 is the return code.
Bytes Answer(simarm::cSimArm& arm, const Bytes& request)
{
    simarm::sSimResponse response = arm.HandleFrame(request);
    return response.chunks.empty() ? Bytes{} : response.chunks.front().bytes;
}

// The classic arm at 50 events a second, a trigger counter in every event header
// (probe management flags bit 0), one second on.
class SimArmAt50Hz : public testing::Test {
protected:
    // Static, because the initializer of the arm member calls it while the fixture is still being
    // built.
    static simarm::sSimArmConfig Config()
    {
        simarm::sSimArmConfig config = simarm::ClassicSimArmConfig();
        config.eventRate = 50;
        return config;
    }
    void SetUp() override
    {
        // Probe management goes in before the clock moves, so the whole second that follows is
        // streamed under it. A return code other than 0 ends the test here, before it reads events
        // of another layout.
        ASSERT_EQ(Answer(arm, Bytes{10, 0, 'f', 1, 0, 0x21, 1, 0, 0, 1})[4], 0);
        clock.Advance(std::chrono::milliseconds(1000));
    }

    // Declared before the arm, which is built on this clock and reads it later: members are
    // constructed in this order and destroyed in reverse.
    platform::FakeClock clock;
    simarm::cSimArm arm{Config(), clock};
};

TEST_F(SimArmAt50Hz, EventsFollowTheRateOfTheClock)
{
    const Bytes events = Answer(arm, Bytes{4, 0, 'e', 0});
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(events[3], 1);  // header version with trigger counter
    EXPECT_EQ(events[5], 50);
    // One event takes 47 bytes: a 9-byte header with the time stamp at offset 2 and the trigger
    // counter at offset 5, then 36 bytes, then two single ones. After the 6 bytes that open the
    // answer, 50 events make 2,356 bytes in all.
    const std::size_t eventSize = 9 + 6 * 6 + 1 + 1;
    EXPECT_EQ(events.size(), 6 + 50 * eventSize);
    for (std::size_t i = 0; i < 50; ++i) {
        const std::size_t at = 6 + i * eventSize;
        EXPECT_EQ(events[at], 1);                        // one reading per trigger
        EXPECT_EQ(simarm::Le32(events, at + 5), i + 1);  // trigger counter
        // The stamp is 24 bits wide, low byte first. The fake clock starts at 1000 ms and 50 Hz
        // means a set every 20 ms, so the first event carries 1020 and the last 2000.
        EXPECT_EQ(events[at + 2] | events[at + 3] << 8 | events[at + 4] << 16, 1000u + 20 * (i + 1));
    }
    // Reading takes the events out of the buffer, and the clock has not moved since, so a second
    // request finds none.
    EXPECT_EQ(Answer(arm, Bytes{4, 0, 'e', 0})[5], 0);
}

TEST_F(SimArmAt50Hz, AskingForATriggerCounterStartsItAnew)
{
    // Drains the first second's 50 events, so that the read at the end holds just the one made
    // after the restart.
    Answer(arm, Bytes{4, 0, 'e', 0});
    EXPECT_EQ(arm.TriggerCounter(), 50u);
    // Flags 1 alone keep the count; flags 3 (a counter asked for) start it anew.
    ASSERT_EQ(Answer(arm, Bytes{10, 0, 'f', 1, 0, 0x21, 1, 0, 0, 1})[4], 0);
    EXPECT_EQ(arm.TriggerCounter(), 50u);
    ASSERT_EQ(Answer(arm, Bytes{10, 0, 'f', 1, 0, 0x04, 1, 0, 0, 3})[4], 0);
    EXPECT_EQ(arm.TriggerCounter(), 0u);
    // One period at 50 Hz: exactly one new event, which must count from 1 again and not go on to
    // 51.
    clock.Advance(std::chrono::milliseconds(20));
    const Bytes events = Answer(arm, Bytes{4, 0, 'e', 0});
    ASSERT_EQ(events[5], 1);
    EXPECT_EQ(simarm::Le32(events, 6 + 5), 1u);
}

// A second at 100 Hz makes 100 sets for a buffer of 10. The first answer delivers the 10 that fit
// and reports the overflow; reading them clears both, so the next answer has no events and return
// code 0.
TEST(SimArmTest, FullEventBufferIsReportedWithReturnCode19)
{
    platform::FakeClock clock;
    simarm::sSimArmConfig config = simarm::ClassicSimArmConfig();
    config.eventRate = 100;
    config.eventBufferCapacity = 10;
    simarm::cSimArm arm(config, clock);
    clock.Advance(std::chrono::milliseconds(1000));
    Bytes events = Answer(arm, Bytes{4, 0, 'e', 0});
    EXPECT_EQ(events[4], 19);
    EXPECT_EQ(events[5], 10);
    events = Answer(arm, Bytes{4, 0, 'e', 0});
    EXPECT_EQ(events[4], 0);
    EXPECT_EQ(events[5], 0);
}

// A clock whose monotonic time moves in microseconds; its ticks are that time's
// whole milliseconds, as the system clock's are.
class MicrosecondClock : public platform::Clock {
public:
    std::chrono::nanoseconds now{0};
    uint32_t TickCount() override
    {
        // Rounds down, so 5000 ms and 999 us still read as tick 5000. The cast keeps the low 32
        // bits, as a tick counter that wraps does.
        return static_cast<uint32_t>(std::chrono::floor<std::chrono::milliseconds>(now).count());
    }
    std::chrono::nanoseconds Monotonic() override { return now; }
    platform::UnixMillis Now() override { return 0; }
    int32_t UtcOffsetMinutes(platform::UnixMillis) override { return 0; }
    // Returns a timeout at once without moving the time; the tests set the time themselves.
    uint32_t WaitAny(std::span<platform::Event* const>, uint32_t) override { return platform::kWaitTimeout; }
};

// The time stamps of the position sets the next 'E' answer carries (trigger counter on).
std::vector<uint32_t> NextStamps(simarm::cSimArm& arm)
{
    const Bytes events = Answer(arm, Bytes{4, 0, 'e', 0});
    std::vector<uint32_t> stamps;
    const std::size_t eventSize = 9 + 6 * 6 + 1 + 1;
    // The size is checked before byte 5 is read, so a short answer gives no stamps instead of a
    // read past its end. The stride of 47 bytes holds only with the trigger counter on, which is
    // why the tests send probe management first.
    for (std::size_t i = 0; events.size() >= 6 && i < events[5]; ++i) {
        const std::size_t at = 6 + i * eventSize;
        stamps.push_back(events[at + 2] | events[at + 3] << 8 | events[at + 4] << 16);
    }
    return stamps;
}

simarm::sSimArmConfig ClassicConfigAt(uint32_t rate)
{
    simarm::sSimArmConfig config = simarm::ClassicSimArmConfig();
    config.eventRate = rate;
    // Room for far more sets than fall between two polls in these tests, so no set is lost to a
    // full buffer.
    config.eventBufferCapacity = 1000;
    return config;
}

// Above 1,000 Hz a set is ready at its own instant, not at the next whole
// millisecond, and the sets fall on the arm's own ticks whenever it started.
TEST(SimArmTest, SetsFasterThanAMillisecondAreReadyAtTheirOwnInstant)
{
    using namespace std::chrono_literals;
    MicrosecondClock clock;
    // Starts 300 us past a tick, off the 500 us grid of a 2,000 Hz arm. Sets counted from the
    // start would come at 5000.8 ms; the expected first one is at 5000.5 ms.
    clock.now = 5000ms + 300us;
    simarm::cSimArm arm(ClassicConfigAt(2000), clock);
    ASSERT_EQ(Answer(arm, Bytes{10, 0, 'f', 1, 0, 0x21, 1, 0, 0, 1})[4], 0);
    // Each step lists the stamps new since the step before. The last one jumps from 5001.5 to
    // 5003.1 ms and passes the sets at 5002.0, 5002.5 and 5003.0, whose ticks are 5002, 5002 and
    // 5003.
    const struct {
        std::chrono::nanoseconds at;
        std::vector<uint32_t> stamps;
    } steps[] = {
        {5000ms + 499us, {}}, {5000ms + 500us, {5000}}, {5000ms + 999us, {}},
        {5001ms, {5001}},     {5001ms + 500us, {5001}}, {5003ms + 100us, {5002, 5002, 5003}},
    };
    for (const auto& step : steps) {
        clock.now = step.at;
        EXPECT_EQ(NextStamps(arm), step.stamps) << step.at.count() << " ns";
    }
}

// A rate that does not divide a second keeps its count however the arm is polled:
// 300 sets in a second read every 4 ms, stamped with the tick each falls in.
TEST(SimArmTest, ARateThatDoesNotDivideASecondMakesExactlyItsSets)
{
    platform::FakeClock clock;
    simarm::cSimArm arm(ClassicConfigAt(300), clock);
    ASSERT_EQ(Answer(arm, Bytes{10, 0, 'f', 1, 0, 0x21, 1, 0, 0, 1})[4], 0);
    std::vector<uint32_t> stamps;
    // 250 polls of 4 ms make one second. Each poll spans 1.2 periods, so some return one set and
    // some two; an arm that rounded per poll would drift away from 300.
    for (int poll = 0; poll < 250; ++poll) {
        clock.Advance(std::chrono::milliseconds(4));
        const std::vector<uint32_t> more = NextStamps(arm);
        stamps.insert(stamps.end(), more.begin(), more.end());
    }
    ASSERT_EQ(stamps.size(), 300u);
    // Multiplying before the integer division rounds each instant down just once: sets 1, 2 and 3
    // fall in ticks 1003, 1006 and 1010, and set 300 in tick 2000.
    for (uint32_t k = 1; k <= 300; ++k) EXPECT_EQ(stamps[k - 1], 1000 + k * 10 / 3) << k;
}

TEST(SimArmTest, GeneratedSpecsFitTheirBlocks)
{
    const sim::specs::SimulatedArmSpecs specs = sim::specs::MakeSimulatedArmSpecs();
    ASSERT_FALSE(specs.probes.empty());
    const auto toBytes = [](const std::vector<std::byte>& data) {
        Bytes out(data.size());
        std::memcpy(out.data(), data.data(), data.size());
        return out;
    };
    const Bytes factory = toBytes(specs.factorySpecs);
    const Bytes user = toBytes(specs.userSpecs);
    const Bytes probe = toBytes(sim::specs::ProbeMemoryBlock(specs.probes.front()));
    platform::FakeClock clock;
    simarm::sSimArmConfig config = simarm::DefaultSimArmConfig();
    // The lambda refers to the three byte vectors instead of copying them, so they have to live as
    // long as the arm may call it. Other block ids keep the fixed test contents.
    config.blockContents = [&](uint8_t id) {
        return id == 1 ? factory : id == 2 ? user : id == 3 ? probe : simarm::FixedTestBlock(id);
    };
    simarm::cSimArm arm(config, clock);
    // ValidBlock gives back contents only for a block the arm accepts, so equality shows both that
    // the block fits and that it arrived unchanged.
    EXPECT_EQ(arm.ValidBlock(1), factory);
    EXPECT_EQ(arm.ValidBlock(2), user);
    EXPECT_EQ(arm.ValidBlock(3), probe);
    EXPECT_EQ(probe.size() % 32, 0u);
}

TEST(SimArmTest, AMountedProbeIsReportedWithItsMemoryAndEveryProbeManagementIsKept)
{
    platform::FakeClock clock;
    simarm::cSimArm arm(simarm::DefaultSimArmConfig(), clock);
    const Bytes memory(64, 0x5A);
    arm.MountProbe(4401, 2, memory);
    EXPECT_EQ(arm.ValidBlock(3), memory);
    const Bytes events = Answer(arm, Bytes{4, 0, 'e', 0});
    ASSERT_EQ(events[5], 1);
    // The last two bytes are the probe id, high byte first, unlike the little-endian time stamps:
    // 4401 is 0x1131.
    EXPECT_EQ(Bytes(events.begin() + 6, events.end()), (Bytes{2, 2, 0, 0, 0, 0, 0, 0, 0x11, 0x31}));
    EXPECT_EQ(arm.Config().mother.probeId, 4401u);

    arm.MountProbe(2, 0, {});  // a probe without memory of its own
    // Without memory there is no valid block at all, which differs from a valid block of zero
    // bytes; the block of the probe mounted before must be gone too.
    EXPECT_EQ(arm.ValidBlock(3), std::nullopt);
    EXPECT_EQ(arm.Config().mother.probeId, 2u);

    ASSERT_EQ(Answer(arm, Bytes{9, 0, 'f', 0, 0, 32, 1, 0, 0})[4], 0);
    // In this request byte 4 is the setting, byte 5 the kind, byte 6 the readings and byte 7 the
    // delay. The values differ from one another, so a mixed-up field would show.
    ASSERT_EQ(Answer(arm, Bytes{9, 0, 'f', 0, 7, 4, 8, 3, 0})[4], 0);
    const auto history = arm.ProbeManagementHistory();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].kind, 32);
    EXPECT_EQ(history[1].setting, 7);
    EXPECT_EQ(history[1].readings, 8);
    EXPECT_EQ(history[1].delay, 3);
}

// Writes `bytes` at area 2, offset 0x1000 in one transfer of 32-byte datagrams.
void WriteTransfer(simarm::cSimArm& arm, const Bytes& bytes)
{
    // The size travels in a single byte here, so a transfer must stay within 255 bytes.
    const auto size = static_cast<uint8_t>(bytes.size());
    // Rounds up to whole datagrams: 37 bytes need 2, 32 bytes just 1.
    const auto count = static_cast<uint8_t>((bytes.size() + 31) / 32);
    const Bytes transfer{19, 0, 't', 0, 3, 2, 0, 0x10, 0, 0, 0, size, 0, 0, 0, count, 0, 32, 0};
    // The 't' request announces area, offset, size and datagram count, and must be accepted before
    // the first 'x' follows. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(Answer(arm, transfer)[4], 0);
    for (uint16_t k = 0; k < count; ++k) {
        Bytes datagram{0, static_cast<uint8_t>(k), 0};
        // The last datagram carries just what is left: of 37 bytes the first takes 32 and the
        // second 5.
        datagram.insert(datagram.end(), bytes.begin() + 32 * k,
                        bytes.begin() + std::min<std::size_t>(bytes.size(), 32 * (k + 1)));
        const Bytes answer = Answer(arm, Frame('x', 0, datagram));
        EXPECT_EQ(answer[4], 0);
        EXPECT_EQ(answer[5], k);
    }
}

// The arm validates a block from the transfer that carried its header and data.
TEST(SimArmTest, WrittenBlocksAreAcceptedFromTheirOwnTransferWithTheirCrc)
{
    const Bytes data{1, 2, 3, 4, 5};
    // Builds the 32-byte block header: status in byte 0, data length in byte 1, CRC of the data in
    // bytes 5 and 6, low byte first. A crcChange of 1 stores a CRC that cannot match.
    const auto header = [&](uint8_t status, int crcChange) {
        Bytes bytes(32, 0);
        bytes[0] = status;
        bytes[1] = 5;
        const auto crc = static_cast<uint16_t>(simarm::Crc16Aug(data) + crcChange);
        bytes[5] = static_cast<uint8_t>(crc);
        bytes[6] = static_cast<uint8_t>(crc >> 8);
        return bytes;
    };
    const auto withData = [&](Bytes bytes) {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return bytes;
    };
    // Status 1 asks for validation and turns into 2 once the arm accepts the block. In the third
    // case the data arrive under status 0 and the header alone follows in a transfer of its own,
    // so the status stays 1.
    struct {
        const char* name;
        std::vector<Bytes> transfers;
        uint8_t status;
    } cases[] = {
        {"header and data", {withData(header(1, 0))}, 2},
        {"a wrong CRC", {withData(header(1, 1))}, 1},
        {"the header marked after the data", {withData(header(0, 0)), header(1, 0)}, 1},
    };
    for (const auto& c : cases) {
        platform::FakeClock clock;
        simarm::cSimArm arm(simarm::DefaultSimArmConfig(), clock);
        for (const Bytes& transfer : c.transfers) WriteTransfer(arm, transfer);
        EXPECT_EQ(arm.ReadMemoryDirect(2, 0x1000, 1)[0], c.status) << c.name;
        // A datagram out of turn is refused.
        EXPECT_EQ(Answer(arm, Frame('x', 0, Bytes{0, 5, 0, 1}))[4], 4) << c.name;
    }
}

TEST(SimArmTest, FaultsApplyAfterTheirSkipForTheirCount)
{
    platform::FakeClock clock;
    simarm::cSimArm arm(simarm::DefaultSimArmConfig(), clock);
    // The last two numbers are the skip and the count: the first 's' passes, the next two get
    // return code 5, and the fourth passes again. The 'c' in between uses up neither.
    arm.AddFault({simarm::eSimFault::ReturnCode, 's', 5, 0, 1, 2});
    const Bytes status{4, 0, 's', 0};
    EXPECT_EQ(Answer(arm, status)[4], 0);
    EXPECT_EQ(Answer(arm, Bytes{4, 0, 'c', 0})[4], 0);  // other letters pass
    EXPECT_EQ(Answer(arm, status)[4], 5);
    EXPECT_EQ(Answer(arm, status)[4], 5);
    EXPECT_EQ(Answer(arm, status)[4], 0);
    EXPECT_EQ(arm.PendingFaults(), 0u);
    EXPECT_EQ(Answer(arm, Bytes{4, 0, 'q', 0}), (Bytes{5, 0, 'Q', 0, 2}));
}

// One send and one receive: it fits replies that arrive in one piece of at most 64 bytes.
std::string Exchange(platform::ITcpSocket& socket, const std::string& text)
{
    socket.Send(std::as_bytes(std::span(text.data(), text.size())));
    std::array<std::byte, 64> reply{};
    platform::SocketIo io = socket.Receive(reply);
    return std::string(reinterpret_cast<const char*>(reply.data()), io.bytes);
}

TEST(SimArmServerTest, BridgeNeedsItsLoginBeforePassingBytesThrough)
{
    platform::FakeClock clock;
    simarm::sSimArmConfig config = simarm::DefaultSimArmConfig();
    config.bridgeUser = "user";
    config.bridgePassword = "word";
    simarm::cSimArm arm(config, clock);
    simarm::cSimArmServer server(arm);
    ASSERT_TRUE(server.Start({{simarm::eSimRole::WifiBridge, 0}}));
    auto socket = platform::CreateTcpSocket();
    // The server was started with port 0, so the port it really listens on has to be asked for.
    auto address = platform::ResolveHost("127.0.0.1", server.Port(simarm::eSimRole::WifiBridge));
    ASSERT_EQ(socket->Create(address->family), 0u);
    ASSERT_EQ(socket->Connect(*address), 0u);
    // A reply that never comes then fails the test after two seconds instead of blocking it.
    socket->SetReceiveTimeout(2000);

    EXPECT_EQ(Exchange(*socket, "pass\r"), "KO\r\n");
    EXPECT_EQ(Exchange(*socket, "auth user wrong\r"), "KO\r\n");
    EXPECT_EQ(Exchange(*socket, "auth user word\r"), "OK\r\n");
    EXPECT_EQ(Exchange(*socket, "pass\r"), "OK\r\n");
    // The length is given because the frame contains a zero byte, at which a plain C string would
    // end.
    const std::string init("\x04\x00i\x01", 4);
    EXPECT_EQ(Exchange(*socket, init), std::string("\x05\x00I\x00\x00", 5));
    // The escape leaves pass-through; command mode needs the login again.
    socket->Send(std::as_bytes(std::span("~~~ds", 5)));
    EXPECT_EQ(Exchange(*socket, "input-size 40\r"), "KO\r\n");
    EXPECT_EQ(Exchange(*socket, "auth user word\r"), "OK\r\n");
    EXPECT_EQ(Exchange(*socket, "input-size 40\r"), "OK\r\n");
    EXPECT_EQ(server.BridgeInputSize(), 40);
    EXPECT_EQ(Exchange(*socket, "apply-cfg serial\r"), "OK\r\n");
    EXPECT_EQ(Exchange(*socket, "pass\r"), "OK\r\n");
    EXPECT_EQ(Exchange(*socket, init), std::string("\x05\x00I\x00\x00", 5));
    server.Stop();
}

}  // namespace

// The demo's arm streams valid positions only while every hinge of the generated
// specs stays inside its joint limits; the wider default motion leaves them.
TEST(SimArmMotionTest, MotionInsideJointLimitsKeepsEveryHingeInside)
{
    const kinematics::ArmGeometry geometry = sim::specs::SimulatedArmGeometry();
    // Counts the samples outside the limits, for each axis every 50 ms over one minute, which is
    // 1,200 samples an axis.
    const auto outside = [&](const simarm::cSimMotion& motion) {
        int count = 0;
        for (uint32_t time = 0; time < 60000; time += 50)
            for (std::size_t axis = 0; axis < geometry.axes.size(); ++axis) {
                const kinematics::AxisGeometry& limits = geometry.axes[axis];
                // Two zero limits mark an axis without limits, which can turn freely.
                if (limits.lowerLimit == 0 && limits.upperLimit == 0) continue;
                // The motion gives radians, the limits are in degrees.
                const double degrees = motion.Angle(axis, time) * 180.0 / 3.14159265358979323846;
                if (degrees < limits.lowerLimit || degrees > limits.upperLimit) ++count;
            }
        return count;
    };
    EXPECT_EQ(outside(simarm::cSimMotion(true)), 0);
    // Also shows that the count can find a violation; otherwise the zero above would prove little.
    EXPECT_GT(outside(simarm::cSimMotion(false)), 0);
}
