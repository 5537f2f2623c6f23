#include "foundation/thread.h"

#include <system_error>
#include <utility>

#include "foundation/log/log.h"
#include "foundation/result_codes.h"
#include "platform/process/process_info.h"
#include "platform/win32_error.h"

namespace {

constexpr uint32_t kPollMs = 250;
constexpr uint32_t kCallingThread = 0xFFFFFFFF;

}  // namespace

void SetThreadName(uint32_t threadId, const std::string& name)
{
    try {
        if (threadId == kCallingThread || threadId == platform::CurrentThreadId())
            platform::SetCurrentThreadName(name);
    } catch (...) {
        // Naming is a courtesy to debuggers; it never fails the caller.
    }
}

cThread::cThread(std::string name, platform::Clock& clock) : m_sName(std::move(name)), m_clock(clock)
{
    m_lLive.fetch_add(1);
}

cThread::~cThread()
{
    // A thread that has not yet reached Run sees the object going and skips Run.
    m_lLive.fetch_sub(1);
    Stop(platform::kInfinite, true);
    m_dwThreadID = 0;
}

bool cThread::OnInitialize()
{
    return true;
}

bool cThread::OnUninitialize()
{
    return true;
}

uint32_t cThread::Create(void* argument, uint32_t creationFlags, uint32_t /*stackSize*/)
{
    if (creationFlags != 0) return platform::kErrorNotSupported;
    if (m_hThread.joinable()) {
        // A previous thread that ended on its own is reaped; one that still runs
        // keeps its object.
        if (!m_ended.IsSet()) return platform::kErrorBusy;
        m_hThread.join();
    }
    m_hStopEvent.Reset();
    m_ended.Reset();
    m_bInitFailed = false;
    m_bRunning = false;
    m_bHasRun = false;
    m_dwExitCode = 0xFFFFFFFF;
    m_pArgument = argument;

    // The new thread publishes its id before anything else. Create does not wait
    // for it: a registration starts a thread and must not pay for its scheduling.
    m_dwThreadID = 0;
    try {
        m_hThread = std::thread([this] {
            m_dwThreadID = platform::CurrentThreadId();
            WorkerThread(this);
        });
    } catch (const std::system_error& e) {
        return platform::Win32ErrorFromErrno(e.code().value());
    }
    return 0;
}

void cThread::WorkerThread(cThread* self)
{
    int step = 40;
    try {
        self->WorkerBody(step);
    } catch (...) {
        LogError("%s('%s') - Unknown exception : Lig=%ld, Err=%ld", "cThread::WorkerThread", self->m_sName,
                 static_cast<long>(step), static_cast<long>(platform::GetLastError()));
    }
    self->m_bRunning = false;
    platform::Event* const endedSignal = self->m_pEndedSignal;
    // Last touch of the object: from here the owner may join and free it.
    self->m_ended.Set();
    if (endedSignal != nullptr) endedSignal->Set();
}

void cThread::WorkerBody(int& step)
{
    step = 40;
    SetThreadName(platform::CurrentThreadId(), m_sName);

    step = 50;
    if (!OnInitialize()) {
        // The event first, so a waiter that sees the flag also sees the event.
        m_hStopEvent.Set();
        m_bInitFailed = true;
        return;
    }
    if (m_lLive.load() <= 0) {
        m_hStopEvent.Set();
        return;
    }

    step = 57;
    m_bHasRun = true;
    m_bRunning = true;
    m_dwExitCode = Run();
    m_bRunning = false;

    step = 60;
    OnUninitialize();
}

uint32_t cThread::Stop(uint32_t timeoutMs, bool terminate)
{
    if (!m_hThread.joinable()) return 0;
    m_hStopEvent.Set();
    const uint32_t wait = timeoutMs == platform::kInfinite ? m_ended.Wait(platform::kInfinite)
                                                           : m_ended.Wait(timeoutMs, m_clock);
    if (wait == 0) {
        m_hThread.join();
        return 0;
    }
    LogError("%s - Thread '%s' doesn't respond (timeout=%lu)", "cThread::Stop", m_sName,
             static_cast<unsigned long>(timeoutMs));
    // Threads are never killed: the request is logged and the thread left to finish.
    if (terminate) LogError("%s - Destroying thread ...", "cThread::Stop");
    return ORX_ERROR_TIMEOUT;
}

bool cThread::WaitUntilRunning(uint32_t timeoutMs)
{
    uint32_t sleepsLeft = timeoutMs / kPollMs;
    for (;;) {
        if (m_bInitFailed) return false;
        if (m_bRunning || m_bHasRun) return true;
        m_clock.Sleep(kPollMs);
        if (timeoutMs != platform::kInfinite) {
            if (sleepsLeft == 0) return false;
            --sleepsLeft;
        }
    }
}
