// The simulated tracker server: its answers and their layouts, the state and the
// record the commands leave, its faults, and the loopback server around it.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/io/tcp_socket.h"
#include "sim/tracker/sim_tracker.h"
#include "sim/tracker/sim_tracker_server.h"

namespace simtracker {
namespace {

// Builds a command packet: type 0, the command id, then its parameters as 32-bit integers. Size
// and type take 8 bytes, so a command with two parameters is 20 bytes long.
Bytes Command(int32_t id, std::vector<int32_t> parameters = {})
{
    cPacketWriter writer(0);
    writer.I32(id);
    for (int32_t value : parameters) writer.I32(value);
    return writer.Finish();
}

int32_t I32(const Bytes& bytes, std::size_t offset)
{
    // Copies the bytes because the offset need not be aligned for an int32_t. The caller makes
    // sure that four bytes are there.
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

Bytes Joined(const sSimReply& reply)
{
    // Joins the chunks in sending order and ignores their delays, so split and whole replies can
    // be compared.
    Bytes all;
    for (const sSimChunk& chunk : reply.chunks) all.insert(all.end(), chunk.bytes.begin(), chunk.bytes.end());
    return all;
}

TEST(SimTrackerTest, AnswersHaveTheProtocolsLayouts)
{
    cSimTracker tracker;
    // One tracker answers the whole table. Each answer packet starts with its own size, type 0,
    // the command's id and a status of 0, 16 bytes in all, with any data after them; 42 and 105
    // answer with two packets.
    const struct {
        int32_t id;
        std::vector<int32_t> parameters;
        std::vector<uint32_t> sizes;  // of each answer packet
    } cases[] = {
        {1, {}, {56}},     {21, {}, {40}},        {41, {}, {20}},  {42, {}, {100, 100}},
        {48, {}, {52}},    {105, {}, {376, 376}}, {106, {}, {24}}, {119, {}, {72}},
        {121, {60}, {24}}, {122, {}, {24}},       {128, {}, {32}}, {5, {1, 1, 0, 0, 0}, {16}},
        {134, {}, {16}},   {99, {}, {16}},
    };
    for (const auto& c : cases) {
        const sSimReply reply = tracker.HandleCommand(Command(c.id, c.parameters));
        ASSERT_EQ(reply.chunks.size(), c.sizes.size()) << c.id;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            const Bytes& packet = reply.chunks[i].bytes;
            EXPECT_EQ(packet.size(), c.sizes[i]) << c.id;
            EXPECT_EQ(I32(packet, 0), static_cast<int32_t>(c.sizes[i])) << c.id;
            EXPECT_EQ(I32(packet, 4), 0) << c.id;
            EXPECT_EQ(I32(packet, 8), c.id) << c.id;
            EXPECT_EQ(I32(packet, 12), 0) << c.id;
        }
    }
    EXPECT_EQ(tracker.State().units, (std::array<int32_t, 5>{1, 1, 0, 0, 0}));
}

TEST(SimTrackerTest, CommandsAreRecordedAndSetTheState)
{
    sSimTrackerConfig cold;
    // Starts uninitialized, so the state 5 checked below can only come from command 7.
    cold.initializationState = 0;
    cSimTracker tracker(cold);
    tracker.HandleCommand(Command(24, {7}));
    tracker.HandleCommand(Command(120, {52, 1}));
    tracker.HandleCommand(Command(7));
    cPacketWriter environment(0);
    tracker.HandleCommand(environment.I32(20).F64(20.0).F64(1013.0).F64(70.0).Finish());
    const auto commands = tracker.Commands();
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[1].id, 120);
    EXPECT_EQ(commands[1].size, 20u);
    // Offsets into a recorded command count from behind its id: 0 is the parameter number 52, 4
    // its value. In the same way F64(8) is the second of the three environment values.
    EXPECT_EQ(commands[1].I32(4), 1);
    EXPECT_EQ(commands[3].F64(8), 1013.0);
    const sSimTrackerState state = tracker.State();
    EXPECT_EQ(state.measurementMode, 7);
    EXPECT_EQ(state.longParameters.at(52), 1);
    EXPECT_EQ(state.initializeCount, 1u);
    EXPECT_EQ(tracker.Config().initializationState, 5);
    ASSERT_TRUE(state.environmentSet.has_value());
    EXPECT_EQ((*state.environmentSet)[2], 70.0);
    // A long parameter that was set is reported back.
    EXPECT_EQ(I32(tracker.HandleCommand(Command(121, {52})).chunks[0].bytes, 20), 1);
}

TEST(SimTrackerTest, StartMeasurementSendsTheModesData)
{
    // Pairs each measurement mode with the packet type of the data that must follow the answer to
    // command 49. Each mode gets a new tracker, because starting leaves it measuring.
    const struct {
        int32_t mode;
        int32_t type;
    } cases[] = {{0, 2}, {1, 3}, {6, 4}, {7, 5}};
    for (const auto& c : cases) {
        cSimTracker tracker;
        tracker.HandleCommand(Command(24, {c.mode}));
        const sSimReply reply = tracker.HandleCommand(Command(49));
        ASSERT_EQ(reply.chunks.size(), 2u) << c.mode;
        EXPECT_EQ(I32(reply.chunks[0].bytes, 8), 49) << "the answer first";
        EXPECT_EQ(I32(reply.chunks[1].bytes, 4), c.type) << c.mode;
        EXPECT_TRUE(tracker.State().measuring);
    }
}

TEST(SimTrackerTest, FaultsSpoilTheirCommandsReplies)
{
    cSimTracker tracker;
    // The skip of 1 lets the first command through whole, as the yardstick for the second. Its 56
    // bytes in pieces of 5 make 11 full chunks and one of a single byte, and the delay applies
    // from the second chunk on.
    tracker.AddFault(
        {.kind = eSimTrackerFault::SplitWrites, .command = 1, .delayMs = 4, .pieceSize = 5, .skip = 1});
    const Bytes whole = Joined(tracker.HandleCommand(Command(1)));
    const sSimReply split = tracker.HandleCommand(Command(1));
    EXPECT_EQ(split.chunks.size(), 12u);
    EXPECT_EQ(split.chunks[0].delayMs, 0u);
    EXPECT_EQ(split.chunks[1].delayMs, 4u);
    EXPECT_EQ(Joined(split).size(), whole.size());
    EXPECT_EQ(tracker.HandleCommand(Command(1)).chunks.size(), 1u) << "the fault was used up";

    // Changes only the size written in the packet, not the bytes sent with it.
    tracker.AddFault({.kind = eSimTrackerFault::SizeField, .command = 41, .sizeField = 65536});
    EXPECT_EQ(I32(tracker.HandleCommand(Command(41)).chunks[0].bytes, 0), 65536);
    // Names no command, so it strikes the next one that comes. The answer to 48 has 52 bytes; 26
    // go out before the connection closes.
    tracker.AddFault({.kind = eSimTrackerFault::CloseMidPacket});
    const sSimReply closed = tracker.HandleCommand(Command(48));
    EXPECT_TRUE(closed.close);
    EXPECT_EQ(Joined(closed).size(), 26u);
    // The answer becomes a packet of type 1 with the given status in the place where the usual 0
    // stands.
    tracker.AddFault({.kind = eSimTrackerFault::ErrorPacket, .command = 48, .status = 9});
    const Bytes error = Joined(tracker.HandleCommand(Command(48)));
    EXPECT_EQ(I32(error, 4), 1);
    EXPECT_EQ(I32(error, 12), 9);
    tracker.AddFault({.kind = eSimTrackerFault::NoAnswer, .command = 48});
    EXPECT_TRUE(tracker.HandleCommand(Command(48)).chunks.empty());
    // Only the second packet of the list is checked for the delay; both still arrive.
    tracker.AddFault({.kind = eSimTrackerFault::SlowList, .command = 42, .delayMs = 7});
    const sSimReply slow = tracker.HandleCommand(Command(42));
    ASSERT_EQ(slow.chunks.size(), 2u);
    EXPECT_EQ(slow.chunks[1].delayMs, 7u);
}

TEST(SimTrackerServerTest, AnswersOnLoopback)
{
    cSimTracker tracker;
    cSimTrackerServer server(tracker);
    ASSERT_TRUE(server.Start());
    auto socket = platform::CreateTcpSocket();
    const auto address = platform::ResolveHost("127.0.0.1", server.Port());
    ASSERT_TRUE(address.has_value());
    ASSERT_EQ(socket->Create(address->family), 0u);
    // Set before the first read, so a silent server ends the loop below with an error instead of
    // hanging the test.
    ASSERT_EQ(socket->SetReceiveTimeout(2000), 0u);
    ASSERT_EQ(socket->Connect(*address), 0u);
    const Bytes command = Command(41);
    ASSERT_EQ(socket->Send(std::as_bytes(std::span(command))).bytes, command.size());
    std::array<std::byte, 20> answer{};
    std::size_t got = 0;
    // TCP may deliver the 20 bytes in pieces, so reading goes on behind what has arrived. Zero
    // bytes mean that the peer has closed, which would otherwise loop forever.
    while (got < answer.size()) {
        const platform::SocketIo io = socket->Receive(std::span(answer).subspan(got));
        ASSERT_EQ(io.error, 0u);
        ASSERT_GT(io.bytes, 0u);
        got += io.bytes;
    }
    int32_t reflector = 0;
    std::memcpy(&reflector, answer.data() + 16, 4);
    EXPECT_EQ(reflector, 3);
    // Returns how many connections the packet went to, here the one open socket.
    EXPECT_EQ(server.SendStatusChange(110), 1u);
    EXPECT_EQ(server.Connections(), 1u);
    server.DropConnections();
    socket->Close();
    server.Stop();
    // Only what the client sent is recorded; the status change the server sent by itself is not.
    EXPECT_EQ(tracker.CommandIds(), std::vector<int32_t>{41});
}

}  // namespace
}  // namespace simtracker
