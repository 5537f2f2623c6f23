/*
 * The constructor returns once the new thread has stored its window handle and thread id, so both
 * can be read without a lock. The destructor ends the message loop and joins.
 */
#pragma once
// A thread that owns one window and pumps its messages until told to quit.

#include <cstdint>
#include <string>
#include <thread>

#include "platform/event.h"
#include "platform/process/process_info.h"
#include "platform/windows/windows.h"

namespace testsupport {

class PumpThread {
public:
    explicit PumpThread(platform::WindowProc procedure, std::string title = "pump thread")
    {
        platform::Event ready(platform::ResetMode::Manual);
        // The procedure is copied, but title and ready belong to the constructor's call: the
        // thread must not use them after ready.Set().
        m_thread = std::thread([&, procedure] {
            m_hwnd = platform::CreateWindow(title, procedure);
            m_threadId = platform::CurrentThreadId();
            ready.Set();
            platform::MSG msg;
            while (platform::GetMessage(msg)) platform::DispatchMessage(msg);
            platform::DestroyWindow(m_hwnd);
        });
        ready.Wait();
    }
    ~PumpThread()
    {
        // Ends the GetMessage loop; without it join() would wait forever.
        platform::PostThreadMessage(m_threadId, platform::WM_QUIT, 0, 0);
        m_thread.join();
    }
    // The thread writes to members through this, so the object must stay where it was built.
    PumpThread(const PumpThread&) = delete;
    PumpThread& operator=(const PumpThread&) = delete;

    platform::HWND Window() const { return m_hwnd; }
    uint32_t ThreadId() const { return m_threadId; }

private:
    std::thread m_thread;
    platform::HWND m_hwnd = platform::kNoWindow;
    uint32_t m_threadId = 0;
};

}  // namespace testsupport
