#pragma once
// cThread: the base class of every worker thread. A derived class supplies the
// thread body (Run) and may supply a start hook (OnInitialize) and an end hook
// (OnUninitialize); the base class owns the std::thread, the stop event and the
// life-cycle flags, names the thread, and stops it with a time-out.
//
// Calling order: construct, Create, optionally WaitUntilRunning, later Stop,
// destroy. Create, Stop and the destructor are called from the owner's thread;
// Run and the hooks run on the new thread. Run must return once m_hStopEvent is
// set, and puts that event first in each of its waits.
//
// There is no forced termination: a thread that does not stop in time is logged
// and left to finish, and the object is never freed while its thread runs (the
// destructor waits without limit). A derived class whose Run uses members of the
// derived class calls Stop(platform::kInfinite, true) in its own destructor, so
// that those members outlive the thread.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/event.h"

// Names the thread `threadId` for debuggers and tools. Only the calling thread can
// be named: pass its own id or 0xFFFFFFFF; any other id is ignored. Never fails.
void SetThreadName(uint32_t threadId, const std::string& name);

class cThread {
public:
    // `clock` paces WaitUntilRunning and times Stop.
    explicit cThread(std::string name, platform::Clock& clock = platform::SystemClock());
    virtual ~cThread();
    cThread(const cThread&) = delete;
    cThread& operator=(const cThread&) = delete;

    // Runs on the new thread before Run; false ends the thread without running Run.
    virtual bool OnInitialize();
    // The thread body; its result is the thread's exit code.
    virtual uint32_t Run() = 0;
    // Runs on the thread after Run returned; its result is not used.
    virtual bool OnUninitialize();

    // Resets the stop event, keeps `argument` in m_pArgument and starts the thread.
    // Returns 0, or a Win32 error: the thread cannot be created, creation flags are
    // given (suspended start does not exist here), or the previous thread still
    // runs. The stack size is a hint the standard thread does not take.
    uint32_t Create(void* argument = nullptr, uint32_t creationFlags = 0, uint32_t stackSize = 0);

    // Signals the stop event and waits up to `timeoutMs` (platform::kInfinite: no
    // limit) for the thread to end. Returns 0 when there is no thread or it ended;
    // ORX_ERROR_TIMEOUT when it still runs after the time-out, which is logged (and,
    // with `terminate`, so is the request to destroy it); the thread is then left
    // running and Stop may be called again.
    uint32_t Stop(uint32_t timeoutMs, bool terminate);

    // Polls every 250 ms until Run has started (true) or OnInitialize failed
    // (false); gives up (false) after timeoutMs / 250 + 1 sleeps. A thread whose Run
    // already returned counts as having run.
    bool WaitUntilRunning(uint32_t timeoutMs);

    // True when there is no thread or it has ended, so that Stop returns at once.
    // Never waits.
    bool HasEnded() const { return !m_hThread.joinable() || m_ended.IsSet(); }
    // `ended` (or nothing, when null) is set once the thread has ended, after its
    // last touch of this object, so that an owner can free the object on that event
    // instead of polling HasEnded. The event must outlive the thread. Set before
    // Create.
    void SetEndedSignal(platform::Event* ended) { m_pEndedSignal = ended; }

    const std::string& GetName() const { return m_sName; }
    uint32_t GetExitCode() const { return m_dwExitCode; }
    bool IsInitFailed() const { return m_bInitFailed; }

protected:
    std::string m_sName;
    std::thread m_hThread;
    platform::Event m_hStopEvent{platform::ResetMode::Manual};
    std::atomic<uint32_t> m_dwThreadID{0};
    void* m_pArgument = nullptr;
    std::atomic<int32_t> m_lLive{0};
    std::atomic<bool> m_bRunning{false};
    std::atomic<uint32_t> m_dwExitCode{0xFFFFFFFF};
    std::atomic<bool> m_bInitFailed{false};
    platform::Clock& m_clock;

private:
    static void WorkerThread(cThread* self);
    void WorkerBody(int& step);

    // Set once Run has started (and stays set after it returns), so a waiter never
    // misses a thread that ran and ended between two polls.
    std::atomic<bool> m_bHasRun{false};
    // Set as the last thing the worker does with this object.
    platform::Event m_ended{platform::ResetMode::Manual};
    platform::Event* m_pEndedSignal = nullptr;
};
