// The server program against a hostile member of the `kelt` group, who may write
// to the runtime folder and connect to the server's window: a link planted over
// an object file of the stopped server, a flood of connections to its window.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/format.h"
#include "platform/win32_error.h"
#include "platform/windows/windows.h"
#include "tests/platform/peer_process.h"
#include "tests/service/program_process.h"
#include "tests/service/server_process_fixture.h"
#include "tools/console_client.h"

namespace {

using namespace servertest;
using testing::HasSubstr;

class ServerHostilePeersTest : public ServerProcessTest {
protected:
    // The server allowed `descriptors` descriptors, soft and hard.
    std::unique_ptr<testsupport::ProgramProcess> StartWithDescriptors(
        int descriptors, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all{"limit", std::to_string(descriptors), m_program.string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return std::make_unique<testsupport::ProgramProcess>(KELT_WINDOW_PEER, all, m_folder.Path());
    }
};

// The server makes its stop event from the file "KeltServiceStopEvent.event"; a
// link planted there while no server ran (after a reboot) is removed, never
// followed, and logged, and the server starts with its stop event.
TEST_F(ServerHostilePeersTest, ALinkPlantedOverAnObjectFileIsRemovedAndItsTargetUntouched)
{
    const fs::path objects = platform::RuntimeDir() / "obj" / "global";
    fs::create_directories(objects);
    const fs::path target = m_folder.Path() / "precious";
    std::ofstream(target) << "precious contents";
    const fs::path planted = objects / "KeltServiceStopEvent.event";
    fs::create_symlink(target, planted);

    auto server = Start({"-debug"});
    // The stop event is made long before the server's window comes.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return !server->IsRunning() || platform::FindWindow("KELT_SERVICEMESSAGEWINDOW") != 0; },
        kStartMs));
    ASSERT_TRUE(server->IsRunning()) << Log();
    EXPECT_EQ(testsupport::ReadWholeFile(target), "precious contents");
    EXPECT_EQ(fs::symlink_status(planted).type(), fs::file_type::regular);
    EXPECT_EQ(RunCommand({"-stop"}), 0);
    ASSERT_EQ(server->WaitForExit(kStopMs), 0);
    EXPECT_EQ(testsupport::ReadWholeFile(target), "precious contents");
    EXPECT_THAT(Log(), HasSubstr("Symbolic link '" + planted.string() +
                                 "' removed from the place of a named object's file\r\n"));
}

// A process of a member that opens again every connection the server closes,
// more than the server has room for, does not keep another client from
// registering.
TEST_F(ServerHostilePeersTest, AClientReopeningConnectionsDoesNotKeepAnotherFromRegistering)
{
    auto server = StartWithDescriptors(1024, {"-debug"});  // room for 512 connections
    cConsoleClient client({[](std::span<const uint8_t>) {}, [](platform::HWND) {}});
    ASSERT_TRUE(client.Create());
    const platform::HWND window = client.FindServer(kStartMs);
    ASSERT_NE(window, 0u) << server->Stderr();

    testsupport::PeerProcess hostile({"reopen", platform::Format("%08x", window), "700"});
    ASSERT_EQ(hostile.ReadLine(), "holding 700");
    ASSERT_EQ(hostile.ReadLine(), "reopening") << "the server closes what is over the share";
    for (int round = 0; round < 5; ++round) {
        int64_t answer = 0;
        ASSERT_TRUE(client.Register(nullptr, 0, &answer)) << round << ": " << platform::GetLastError();
        EXPECT_EQ(answer, 1) << round;
        ASSERT_TRUE(client.Unregister(&answer)) << round << ": " << platform::GetLastError();
    }
}

}  // namespace
