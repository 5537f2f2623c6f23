#pragma once
// The desktop's user-interface thread on Qt Widgets: one thread that owns the
// application object, runs its event loop and every window of the process, and
// drives the user-interface timers on the clock it was given. Other threads reach
// it through platform::IDesktop (platform/desktop/desktop.h).
// Start creates the thread and the application and waits until the loop runs;
// Quit asks the thread to end (open boxes are answered as RunModal says, then the
// end handlers run on the thread and the windows still open are destroyed, before
// the application goes); the destructor
// quits and joins. The platform plugin is Qt's choice (QT_QPA_PLATFORM: xcb on a
// desktop, offscreen in tests).
// When the display goes away under the thread (Qt then calls exit() on it), the
// thread ends as far as the rest of the process is concerned: it is parked for
// good (display_loss.h), open boxes are answered as on Quit, Post, Send and
// RunModal fail as after the end, and Join leaves it be.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/desktop/desktop.h"
#include "platform/desktop/ui_timers.h"

class QAbstractEventDispatcher;
class QApplication;
class QTimer;

namespace platform {

class Clock;

class cUiThread : public IDesktop {
public:
    explicit cUiThread(Clock& timerClock);
    ~cUiThread() override;
    cUiThread(const cUiThread&) = delete;
    cUiThread& operator=(const cUiThread&) = delete;

    // Starts the thread; false when the application could not be created.
    bool Start();
    // Asks the thread to end and returns at once.
    void Quit();
    // Waits until the thread has ended (Quit first).
    void Join();
    bool IsRunning() const;
    // Runs on the user-interface thread when its display went away, before the
    // thread is parked (set before Start; it must not wait for other threads).
    void SetDisplayLossHandler(Work handler) { m_onDisplayLost = std::move(handler); }
    bool LostDisplay() const;

    bool Post(Work work) override;
    bool Send(Work work) override;
    int RunModal(ModalOpener open, int answerOnQuit) override;
    bool IsUserInterfaceThread() const override;

    // User-interface thread only.
    cUiTimers& Timers() { return m_timers; }
    // Sets or kills a timer and keeps the loop polling while any exists.
    void SetTimer(const void* owner, uint64_t id, uint32_t periodMs, std::function<void()> handler);
    void KillTimer(const void* owner, uint64_t id);
    void KillTimers(const void* owner);
    // Work that must run on this thread when it ends (windows to destroy, state to
    // save); each owner removes its own when it ends first.
    void AddEndHandler(const void* owner, Work handler);
    void RemoveEndHandler(const void* owner);

private:
    struct sModal;
    void Run();
    void OnQuit();
    void KeepPolling();
    // Runs the work posted so far, in order (each time the loop wakes).
    void RunPosted();
    static void OnDisplayLost(void* self);

    Clock& m_clock;
    cUiTimers m_timers;
    std::thread m_thread;
    std::thread::id m_threadId;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    enum class eState { Stopped, Starting, Running, Ended } m_state = eState::Stopped;
    bool m_bQuitAsked = false;
    bool m_bDisplayLost = false;
    Work m_onDisplayLost;
    QApplication* m_pApp = nullptr;
    // Posted work waits here, under m_mutex, until the loop wakes and runs it: the
    // hand-over is ordered by that mutex alone, not by Qt's own queue.
    std::deque<Work> m_posted;
    QAbstractEventDispatcher* m_pDispatcher = nullptr;  // wakes the loop; under m_mutex
    QTimer* m_pPulse = nullptr;
    // User-interface thread only.
    std::vector<std::shared_ptr<sModal>> m_modals;
    std::map<const void*, Work> m_endHandlers;
    bool m_bQuitting = false;
};

}  // namespace platform
