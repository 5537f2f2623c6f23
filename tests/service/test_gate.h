#pragma once
// A gate for tests of work that runs beside another thread: the first caller
// waits inside until the test lets it go.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testsupport {

// Holds the first caller until the test lets it go.
class cGate {
public:
    void Enter()
    {
        std::unique_lock lock(m_mutex);
        m_bEntered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_bReleased; });
    }
    bool WaitEntered()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_bEntered; });
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_bReleased = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bEntered = false;
    bool m_bReleased = false;
};

}  // namespace testsupport
