/*
 * Runs client and server sockets against each other on the loopback address and checks the bytes,
 * the events and the Windows error numbers they produce. A test usually starts a listener on a
 * port chosen by the system, connects a client to it and then accepts the server side. From there
 * one side acts, by sending, closing or aborting, and the other side is checked for what it sees.
 * A call reports 0 for success, and sends and receives return a byte count beside the error.
 */
#include "platform/io/tcp_socket.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/event.h"
#include "platform/win32_error.h"

namespace {

using platform::SocketIo;

// A view and not a copy, so the string has to outlive it. A temporary passed in lives until the
// end of the full call expression, which covers a Send.
std::span<const std::byte> Bytes(const std::string& text)
{
    return std::as_bytes(std::span(text.data(), text.size()));
}

// Can finish before the listener accepts, because the kernel completes connections for a listening
// socket and queues them. That lets the tests connect and accept on one thread.
std::unique_ptr<platform::ITcpSocket> Connected(uint16_t port)
{
    auto socket = platform::CreateTcpSocket();
    auto address = platform::ResolveHost("127.0.0.1", port);
    EXPECT_TRUE(address);
    EXPECT_EQ(socket->Create(address->family), 0u);
    EXPECT_EQ(socket->Connect(*address), 0u);
    return socket;
}

TEST(ResolveHostTest, ReadsDottedAddressesAndNamesAndRefusesGarbage)
{
    auto dotted = platform::ResolveHost("127.0.0.1", 23);
    ASSERT_TRUE(dotted);
    EXPECT_EQ(dotted->port, 23);
    // The address bytes are in network order, so 127 comes first and 1 is at index 3.
    EXPECT_EQ(dotted->address[0], 127);
    EXPECT_EQ(dotted->address[3], 1);

    EXPECT_TRUE(platform::ResolveHost("localhost", 23));
    EXPECT_FALSE(platform::ResolveHost("", 23));
    EXPECT_FALSE(platform::ResolveHost("no such host.invalid", 23));
}

TEST(TcpSocketTest, ExchangesBytesWithALoopbackListener)
{
    platform::TcpListener listener;
    // Port 0 asks the system for a free port, which Port then reports; a fixed number could be
    // taken already.
    ASSERT_EQ(listener.Listen(0), 0u);
    ASSERT_NE(listener.Port(), 0);
    auto client = Connected(listener.Port());
    // Waits up to 2000 milliseconds, with -1 for no wake descriptor.
    auto server = listener.Accept(2000, -1);
    ASSERT_TRUE(server);

    EXPECT_EQ(client->SetNoDelay(true), 0u);
    SocketIo sent = client->Send(Bytes("hello"));
    EXPECT_EQ(sent.error, 0u);
    EXPECT_EQ(sent.bytes, 5u);
    // Sent bytes need not have arrived when Send returns, so the test waits before it reads.
    ASSERT_TRUE(server->WaitReadable(2000, -1));
    std::array<std::byte, 16> buffer{};
    SocketIo got = server->Receive(buffer);
    EXPECT_EQ(got.error, 0u);
    ASSERT_EQ(got.bytes, 5u);
    EXPECT_EQ(std::memcmp(buffer.data(), "hello", 5), 0);
}

// The socket errors that the arm link acts on must come out as the Windows numbers.
TEST(TcpSocketTest, SignalsItsEventOnceSomethingCanBeRead)
{
    platform::TcpListener listener;
    ASSERT_EQ(listener.Listen(0), 0u);
    auto client = Connected(listener.Port());
    auto server = listener.Accept(2000, -1);
    ASSERT_TRUE(server);
    platform::Event readable(platform::ResetMode::Auto);
    ASSERT_TRUE(client->SignalWhenReadable(readable));
    // A wait of 0 only looks at the event. It must not be set merely because a watch was asked
    // for.
    EXPECT_EQ(readable.Wait(0), platform::kWaitTimeout) << "nothing came yet";
    EXPECT_EQ(server->Send(Bytes("x")).bytes, 1u);
    // The long limit only helps a slow machine; the wait ends as soon as the byte arrives.
    EXPECT_EQ(readable.Wait(10000), 0u);
    // Closed while watched: the watch ends with it.
    ASSERT_TRUE(client->SignalWhenReadable(readable));
    client->Close();
    EXPECT_FALSE(client->SignalWhenReadable(readable));
}

TEST(TcpSocketTest, ReportsTimeOutResetAndRefusalAsWindowsSocketErrors)
{
    platform::TcpListener listener;
    ASSERT_EQ(listener.Listen(0), 0u);
    auto client = Connected(listener.Port());
    auto server = listener.Accept(2000, -1);
    ASSERT_TRUE(server);

    std::array<std::byte, 4> buffer{};
    // Nothing has been sent, so the receive has to run out after 20 milliseconds.
    ASSERT_EQ(client->SetReceiveTimeout(20), 0u);
    EXPECT_EQ(client->Receive(buffer).error, platform::kWsaeTimedOut);

    // Aborting reaches the client as a reset, unlike Close, which reads as an orderly end of
    // stream. The longer timeout set next gives the reset time to arrive, as 20 milliseconds might
    // report a timeout instead.
    server->Abort();
    client->SetReceiveTimeout(2000);
    SocketIo afterReset = client->Receive(buffer);
    EXPECT_EQ(afterReset.error, platform::kWsaeConnReset);

    // Kept in scope through both attempts below, which rely on nobody listening on its port.
    platform::ReservedPort closed;
    ASSERT_NE(closed.Port(), 0);
    auto refused = platform::CreateTcpSocket();
    auto address = platform::ResolveHost("127.0.0.1", closed.Port());
    ASSERT_EQ(refused->Create(address->family), 0u);
    EXPECT_EQ(refused->Connect(*address), platform::kWsaeConnRefused);
    auto probe = platform::CreateTcpSocket();
    ASSERT_EQ(probe->Create(address->family), 0u);
    // A refusal is reported as such by the connect with a time limit too, and not as a timeout.
    EXPECT_EQ(probe->ConnectWithin(*address, 1000), platform::kWsaeConnRefused);
}

TEST(TcpSocketTest, PeerCloseReadsAsEndOfStreamAndSendAfterResetFails)
{
    platform::TcpListener listener;
    ASSERT_EQ(listener.Listen(0), 0u);
    auto client = Connected(listener.Port());
    auto server = listener.Accept(2000, -1);
    ASSERT_TRUE(server);
    server->Close();

    std::array<std::byte, 4> buffer{};
    client->SetReceiveTimeout(2000);
    // An orderly close is no error: 0 bytes with error 0 means the end, which sets it apart from a
    // timeout.
    SocketIo end = client->Receive(buffer);
    EXPECT_EQ(end.error, 0u);
    EXPECT_EQ(end.bytes, 0u);

    // The first send may still be accepted by the kernel; the peer answers it with a
    // reset, after which sends fail with a reset (never with a signal).
    uint32_t error = 0;
    // Stops at the first error, or after 50 sends with about 100 milliseconds of pauses in all.
    for (int i = 0; i < 50 && error == 0; ++i) {
        error = client->Send(Bytes("x")).error;
        if (error == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(error, platform::kWsaeConnReset);
}

TEST(TcpSocketTest, OperationsOnAClosedSocketReportNotASocket)
{
    // Only Create opens a socket, so this object is still without one and each call has to say so.
    auto socket = platform::CreateTcpSocket();
    std::array<std::byte, 4> buffer{};
    EXPECT_FALSE(socket->IsValid());
    EXPECT_EQ(socket->Receive(buffer).error, platform::kWsaeNotSock);
    EXPECT_EQ(socket->Send(buffer).error, platform::kWsaeNotSock);
    EXPECT_EQ(socket->SetReceiveTimeout(10), platform::kWsaeNotSock);
}

TEST(TcpListenerTest, AcceptReturnsNothingOnTimeOutOrWake)
{
    platform::TcpListener listener;
    ASSERT_EQ(listener.Listen(0), 0u);
    EXPECT_FALSE(listener.Accept(10, -1));
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // The byte is in the pipe before Accept starts, so the descriptor is readable at once and the
    // call returns without a connection long before its 5000 milliseconds are over.
    ASSERT_EQ(write(pipeFds[1], "w", 1), 1);
    EXPECT_FALSE(listener.Accept(5000, pipeFds[0]));
    close(pipeFds[0]);
    close(pipeFds[1]);
}

}  // namespace
