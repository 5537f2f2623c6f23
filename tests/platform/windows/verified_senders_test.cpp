// A sender window found to belong to its sending process is not asked again for
// every connection of that process, and the answer is not taken for a window or a
// process that replaced it.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/windows/verified_senders.h"
#include "platform/windows/window_connections.h"
#include "tests/platform/peer_process.h"
#include "tests/platform/remote_window_support.h"

namespace platform {
namespace {

using testsupport::HexText;
using testsupport::PeerProcess;

// One connection per message: the first message's sender is checked, the others
// are taken on the answer it gave.
TEST_F(RemoteWindowsTest, ASenderWindowIsCheckedOnceForManyConnections)
{
    ReceiverThread receiver;
    const uint64_t checksBefore = detail::SenderChecksMade();
    PeerProcess sender({"sendeach", HexText(receiver.Window()), "5", "each"});
    sender.ReadWindow();
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(sender.ReadLine(), "status 0 result " + std::to_string(peer::CopyDataAnswer(7, "each")));
    EXPECT_EQ(detail::SenderChecksMade() - checksBefore, 1u);
}

// The sending process destroyed its window and another process listens under its
// handle now: a message in that handle's name is a forgery, whatever the first
// check found.
TEST_F(RemoteWindowsTest, AHandleTakenOverByAnotherProcessIsCheckedAgain)
{
    ReceiverThread receiver;
    PeerProcess sender({"sendeach", HexText(receiver.Window()), "1", "mine"});
    const HWND given = sender.ReadWindow();
    ASSERT_EQ(sender.ReadLine(), "status 0 result " + std::to_string(peer::CopyDataAnswer(7, "mine")));
    // The other socket is made while the first still exists, so it is another inode
    // whatever the file system does with freed ones.
    PeerProcess taker({"listenat", HexText(given)});
    ASSERT_EQ(taker.ReadLine(), "bound");
    sender.WriteLine("go");
    ASSERT_EQ(sender.ReadLine(), "destroyed");
    taker.WriteLine("go");
    ASSERT_EQ(taker.ReadLine(), "listening");

    const uint64_t checksBefore = detail::SenderChecksMade();
    sender.WriteLine("again");
    EXPECT_EQ(sender.ReadLine(), "status " + std::to_string(kErrorAccessDenied) + " result 0");
    EXPECT_EQ(detail::SenderChecksMade() - checksBefore, 1u);
    EXPECT_EQ(receiver.Text(), "mine");
}

// A child process that waits until it is killed, at the latest when the test ends.
class WaitingChild {
public:
    WaitingChild() : m_pid(fork())
    {
        if (m_pid == 0) {
            pause();
            std::_Exit(0);
        }
    }
    ~WaitingChild() { End(); }
    pid_t Pid() const { return m_pid; }
    void End()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid;
};

// An answer lasts as long as the process it was found for (once that process has
// ended, its pid may belong to another) and the socket file it was found on.
TEST(VerifiedSenders, AnAnswerEndsWithItsProcessAndItsSocketFile)
{
    WaitingChild child;
    const pid_t pid = child.Pid();
    ASSERT_GT(pid, 0);
    const HWND sender = 0x0badf00d;
    const detail::sFileIdentity socket{1, 2, 3, 4};
    const int handle = detail::OpenProcessHandle(pid);
    ASSERT_GE(handle, 0);
    detail::RememberVerifiedSender(pid, sender, socket, handle);

    EXPECT_TRUE(detail::SenderVerified(pid, sender, socket));
    EXPECT_FALSE(detail::SenderVerified(pid, sender + 1, socket)) << "another window";
    EXPECT_FALSE(detail::SenderVerified(pid, sender, detail::sFileIdentity{1, 2, 3, 5}))
        << "another socket file";
    // The other socket file dropped the answer.
    EXPECT_FALSE(detail::SenderVerified(pid, sender, socket));

    detail::RememberVerifiedSender(pid, sender, socket, detail::OpenProcessHandle(pid));
    ASSERT_TRUE(detail::SenderVerified(pid, sender, socket));
    child.End();
    EXPECT_FALSE(detail::SenderVerified(pid, sender, socket));
}

std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Each answer holds a descriptor: the table keeps at most 64, and the handle of an
// answer it drops is closed with it.
TEST(VerifiedSenders, TheTableKeepsTheLatestAnswersAndClosesTheOthersHandles)
{
    WaitingChild child;
    const pid_t pid = child.Pid();
    ASSERT_GT(pid, 0);
    const detail::sFileIdentity socket{1, 2, 3, 4};
    const HWND first = 0x10000;
    const std::size_t before = OpenDescriptors();
    for (HWND sender = first; sender < first + 70; ++sender)
        detail::RememberVerifiedSender(pid, sender, socket, detail::OpenProcessHandle(pid));
    EXPECT_LE(OpenDescriptors() - before, 64u);
    for (HWND sender = first; sender < first + 6; ++sender)
        EXPECT_FALSE(detail::SenderVerified(pid, sender, socket)) << sender;
    for (HWND sender = first + 6; sender < first + 70; ++sender)
        EXPECT_TRUE(detail::SenderVerified(pid, sender, socket)) << sender;
}

}  // namespace
}  // namespace platform
