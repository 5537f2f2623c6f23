#include "tests/trackerlink/support/link_fixture.h"

#include <filesystem>
#include <iterator>
#include <thread>

#include <sys/socket.h>

#include "platform/event.h"
#include "platform/io/fd_watcher.h"
#include "platform/process/process_info.h"
#include "platform/win32_error.h"

namespace trackerlinktest {

// The result is set by the test, so the widget can also be made to fail; the call is counted
// either way.
ResultCode cRecordingWidget::Init(cMXAPI&)
{
    ++inits;
    return initResult;
}

ResultCode cRecordingWidget::Close()
{
    ++closes;
    return closeResult;
}

void cRecordingWidget::PostUpdate(eMXWidgetUpdate what)
{
    // An update beyond the array is ignored instead of being written past its end.
    if (what < m_counts.size()) ++m_counts[what];
}

void cRecordingShow::ShowRaised(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    m_shown.push_back(text);
}

void cRecordingShow::ShowUnknown()
{
    ShowRaised("(unknown exception)");
}

std::vector<std::string> cRecordingShow::Shown() const
{
    // The copy is made under the lock, so the caller can read it while other threads still add
    // texts.
    std::lock_guard lock(m_mutex);
    return m_shown;
}

// Wraps a real socket and reports to its owner, which must outlive it: even the destructor changes
// the owner's count of open sockets.
class cLoopbackOnly::cGuardedSocket : public platform::ITcpSocket {
public:
    explicit cGuardedSocket(cLoopbackOnly& owner) : m_owner(owner), m_socket(platform::CreateTcpSocket()) {}
    // Closing here keeps the open count right when the user of the socket never closed it.
    ~cGuardedSocket() override { Close(); }

    uint32_t Create(int family) override
    {
        const uint32_t error = m_socket->Create(family);
        // A socket is counted once, however often it is created, so that a single Close balances
        // it.
        if (error == 0 && !m_counted) {
            m_counted = true;
            ++m_owner.m_open;
        }
        return error;
    }
    bool IsValid() const override { return m_socket->IsValid(); }
    uint32_t ConnectWithin(const platform::SocketAddress& to, uint32_t ms) override
    {
        // A foreign address fails like a refused connection and never reaches the network.
        return Allowed(to) ? m_socket->ConnectWithin(to, ms) : platform::kWsaeConnRefused;
    }
    uint32_t Connect(const platform::SocketAddress& to) override
    {
        return Allowed(to) ? m_socket->Connect(to) : platform::kWsaeConnRefused;
    }
    uint32_t SetReceiveTimeout(uint32_t ms) override { return m_socket->SetReceiveTimeout(ms); }
    uint32_t SetSendTimeout(uint32_t ms) override { return m_socket->SetSendTimeout(ms); }
    uint32_t SetNoDelay(bool on) override { return m_socket->SetNoDelay(on); }
    platform::SocketIo Send(std::span<const std::byte> data) override { return m_socket->Send(data); }
    platform::SocketIo Receive(std::span<std::byte> into) override
    {
        ++m_owner.m_receives;
        {
            // The lock ends before the read below. A read can block, and ReadingThreads would then
            // have to wait for it.
            std::lock_guard lock(m_owner.m_mutex);
            m_owner.m_readers.insert(platform::CurrentThreadId());
        }
        return m_socket->Receive(into);
    }
    uint32_t Shutdown() override { return m_socket->Shutdown(); }
    bool SignalWhenReadable(platform::Event& event) override { return m_socket->SignalWhenReadable(event); }
    void Close() override
    {
        m_socket->Close();
        // A second Close, such as the one from the destructor, must not lower the count again.
        if (m_counted) {
            m_counted = false;
            --m_owner.m_open;
        }
    }

private:
    bool Allowed(const platform::SocketAddress& to)
    {
        const bool loopback = to.family == AF_INET && to.address[0] == 127 && to.address[1] == 0 &&
                              to.address[2] == 0 && to.address[3] == 1;
        if (!loopback) {
            std::lock_guard lock(m_owner.m_mutex);
            m_owner.m_refused.push_back(std::to_string(to.address[0]) + "." + std::to_string(to.address[1]) +
                                        "." + std::to_string(to.address[2]) + "." +
                                        std::to_string(to.address[3]));
        }
        return loopback;
    }

    cLoopbackOnly& m_owner;
    std::unique_ptr<platform::ITcpSocket> m_socket;
    bool m_counted = false;
};

platform::TcpSocketFactory cLoopbackOnly::Factory()
{
    // The factory and its sockets refer to this object, so it has to live longer than both.
    return [this] { return std::make_unique<cGuardedSocket>(*this); };
}

std::vector<std::string> cLoopbackOnly::RefusedAddresses() const
{
    std::lock_guard lock(m_mutex);
    return m_refused;
}

std::set<uint32_t> cLoopbackOnly::ReadingThreads() const
{
    std::lock_guard lock(m_mutex);
    return m_readers;
}

bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs)
{
    for (uint32_t waited = 0; waited < timeoutMs; ++waited) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last look after the final sleep. With a time-out of 0 this is the only check.
    return condition();
}

uint32_t cCountingClock::WaitAny(std::span<platform::Event* const> events, uint32_t timeoutMs)
{
    // The start is read before the waiter is announced. A test that sees the waiter and then moves
    // the clock by 2000 is thus sure to end a wait of 2000.
    const uint32_t start = TickCount();
    ++m_waiters;
    uint32_t index = platform::kWaitTimeout;
    for (;;) {
        // Events are waited for in slices of one real millisecond, while the time-out is measured
        // on this clock. If the clock stands still, only an event ends the wait.
        index = platform::WaitAny(events, 1);
        if (index != platform::kWaitTimeout) break;
        if (timeoutMs != platform::kInfinite && TickCount() - start >= timeoutMs) break;
    }
    --m_waiters;
    return index;
}

bool cCountingClock::WaitForReads(uint64_t count)
{
    // Reads made before this call do not count towards the goal.
    const uint64_t goal = Reads() + count;
    return WaitUntil([&] { return Reads() >= goal; });
}

bool cCountingClock::WaitForWaiter()
{
    return WaitUntil([&] { return m_waiters > 0; });
}

std::size_t OpenDescriptors()
{
    // A descriptor of a file names its path; sockets, pipes and events do not.
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        // A socket's link reads like socket:[123], which is no absolute path, so it counts. The
        // descriptor that lists the directory has a path and does not. One closed in the meantime
        // gives an error and is skipped.
        if (!error && !target.is_absolute()) ++count;
    }
    return count;
}

std::size_t ThreadCount()
{
    // Linux keeps one entry here for each thread of the process, the calling one included.
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

LiveLinkTest::LiveLinkTest()
{
    // The link's sockets tell the process's fd watcher when they are readable: its
    // thread and descriptor serve the whole process, so they run before a test
    // counts what the link leaves behind.
    platform::FdWatcher::Instance();
}

LiveLinkTest::~LiveLinkTest()
{
    // The link goes first, while the server and the sockets' owner still exist; after that the
    // list of refused addresses can no longer grow.
    link.reset();
    server.Stop();
    EXPECT_TRUE(sockets.RefusedAddresses().empty()) << "a test tried an address other than loopback";
}

void LiveLinkTest::StartServer(const simtracker::sSimTrackerConfig& config)
{
    tracker.SetConfig(config);
    ASSERT_TRUE(server.Start());
    settings.m_LaserTracker.sIPAddress = "127.0.0.1";
    // The port is known only once the server has started.
    settings.m_LaserTracker.wIPPort = server.Port();
}

void LiveLinkTest::InitUntilStep(int32_t step)
{
    // A link the test made before, perhaps of a derived class, is kept.
    if (!link) NewLink();
    ASSERT_EQ(link->Init(), 0u) << link->LastErrorText();
    ASSERT_TRUE(WaitForStep(step)) << link->GetStepText() << " / " << link->GetStatusText();
}

bool LiveLinkTest::WaitForStep(int32_t step, uint32_t timeoutMs)
{
    return WaitUntil([&] { return link->GetStep() == step; }, timeoutMs);
}

bool LiveLinkTest::WaitForCommands(int32_t id, std::size_t count)
{
    // More commands than asked for also satisfy the wait, counted since the record was last
    // cleared.
    return WaitUntil([&] { return CommandCount(id) >= count; });
}

std::size_t LiveLinkTest::CommandCount(int32_t id) const
{
    std::size_t count = 0;
    for (int32_t recorded : tracker.CommandIds()) count += recorded == id ? 1 : 0;
    return count;
}

}  // namespace trackerlinktest
