#pragma once
// What the link's tests share: a widget that records what it is told, a socket
// factory that lets connections reach loopback only and records which threads
// read, a bounded wait for what other threads do, and a fixture with a link
// pointed at a simulated tracker server on loopback, on a fake clock.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "foundation/settings/kelt_settings.h"
#include "platform/clock.h"
#include "platform/io/tcp_socket.h"
#include "sim/tracker/sim_tracker.h"
#include "sim/tracker/sim_tracker_server.h"
#include "trackerlink/mx_api.h"

namespace trackerlinktest {

class cRecordingWidget : public IMXWidget {
public:
    ResultCode Init(cMXAPI&) override;
    ResultCode Close() override;
    void PostUpdate(eMXWidgetUpdate what) override;

    uint32_t Count(eMXWidgetUpdate what) const { return m_counts[what]; }
    std::atomic<ResultCode> initResult{0};
    std::atomic<ResultCode> closeResult{0};
    std::atomic<int> inits{0};
    std::atomic<int> closes{0};

private:
    std::array<std::atomic<uint32_t>, 7> m_counts{};
};

// Records what the link would show the operator.
class cRecordingShow : public IGuardShow {
public:
    void ShowRaised(const std::string& text) override;
    void ShowUnknown() override;
    std::vector<std::string> Shown() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_shown;
};

// Connections to loopback only: any other address is refused (10061) without a
// packet leaving, and recorded. Records the threads that receive.
class cLoopbackOnly {
public:
    platform::TcpSocketFactory Factory();
    std::vector<std::string> RefusedAddresses() const;
    std::set<uint32_t> ReadingThreads() const;
    int SocketsOpen() const { return m_open; }
    // How many receives the sockets made.
    uint64_t Receives() const { return m_receives; }

private:
    class cGuardedSocket;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_refused;
    std::set<uint32_t> m_readers;
    std::atomic<int> m_open{0};
    std::atomic<uint64_t> m_receives{0};
};

// A fake clock that counts how often it is read, so a test knows when another
// thread has entered a timed wait. A wait on it lasts until one of its events is
// set or the test moves the clock past its end (it reads the clock every
// millisecond of real time meanwhile), as the link's thread waits on a real clock.
class cCountingClock : public platform::FakeClock {
public:
    uint32_t TickCount() override
    {
        ++m_reads;
        return FakeClock::TickCount();
    }
    uint32_t WaitAny(std::span<platform::Event* const> events, uint32_t timeoutMs) override;
    uint64_t Reads() const { return m_reads; }
    // Waits (real time) until the clock was read `count` more times.
    bool WaitForReads(uint64_t count);
    // Waits (real time) until a thread is inside a timed wait on this clock, its
    // start read: moving the clock from then on shortens that wait.
    bool WaitForWaiter();

private:
    std::atomic<uint64_t> m_reads{0};
    std::atomic<int> m_waiters{0};
};

// Polls `condition` every millisecond for at most `timeoutMs` of real time.
bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs = 5000);

// The descriptors of this process that are no files (sockets, pipes, events,
// watchers): a log line written meanwhile opens its file for a moment.
std::size_t OpenDescriptors();
// The threads of this process.
std::size_t ThreadCount();

// A link to a simulated tracker server on loopback, on a fake clock.
class LiveLinkTest : public ::testing::Test {
protected:
    LiveLinkTest();
    ~LiveLinkTest() override;

    // Starts the server with `config` and points the settings at it.
    void StartServer(const simtracker::sSimTrackerConfig& config = {});
    // A new link object (the old one is closed and destroyed first).
    template <class Link = cMXAPI>
    Link& NewLink()
    {
        link.reset();
        auto made = std::make_unique<Link>(sMXAPIOptions{.settings = settings,
                                                         .clock = clock,
                                                         .socketFactory = sockets.Factory(),
                                                         .pWidget = &widget,
                                                         .pErrorShow = &errorShow});
        Link& result = *made;
        link = std::move(made);
        return result;
    }
    // Init and wait for the link to reach `step`.
    void InitUntilStep(int32_t step);
    bool WaitForStep(int32_t step, uint32_t timeoutMs = 5000);
    // Waits until the server recorded `count` commands of `id`.
    bool WaitForCommands(int32_t id, std::size_t count = 1);
    std::size_t CommandCount(int32_t id) const;

    cCountingClock clock;
    CKeltSettings settings;
    simtracker::cSimTracker tracker;
    simtracker::cSimTrackerServer server{tracker};
    cRecordingWidget widget;
    cRecordingShow errorShow;
    cLoopbackOnly sockets;
    std::unique_ptr<cMXAPI> link;
};

}  // namespace trackerlinktest
