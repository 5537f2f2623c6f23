/*
 * Serves a job queue with one thread. Post appends a job and sets m_hJobs, Run wakes and empties
 * the queue, and WaitUntilIdle sleeps on m_idle until no job is queued or running. m_cs guards the
 * queue and both flags but is released while a job runs, so a slow job does not hold up Post.
 */
#include "references/holder/signal_worker.h"

#include "foundation/error_raising.h"
#include "foundation/log/log.h"

cReferenceSignalWorker::cReferenceSignalWorker(platform::Clock& clock)
    : cThread("cReferenceSignalWorker", clock)
{
}

cReferenceSignalWorker::~cReferenceSignalWorker()
{
    // Run uses this object's members: the thread ends before they go.
    Stop(platform::kInfinite, true);
}

bool cReferenceSignalWorker::Post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_cs);
        if (m_Jobs.size() >= kMaxQueuedJobs) {
            LogWarn("cReferenceSignalWorker - %zu signals waiting, one dropped", m_Jobs.size());
            return false;
        }
        m_Jobs.push_back(std::move(job));
        if (!m_bStarted) {
            m_bStarted = true;
            // Creating the thread under the lock keeps two first posts from both doing it. After a
            // failure the flag is reset, so the next Post tries again.
            if (const uint32_t error = Create(); error != 0) {
                LogError("cReferenceSignalWorker - Create -> %lu", error);
                m_bStarted = false;
                m_Jobs.clear();
                return false;
            }
        }
    }
    m_hJobs.Set();
    return true;
}

void cReferenceSignalWorker::WaitUntilIdle()
{
    std::unique_lock lock(m_cs);
    m_idle.wait(lock, [this] { return m_Jobs.empty() && !m_bBusy; });
}

uint32_t cReferenceSignalWorker::Run()
{
    platform::Event* events[] = {&m_hStopEvent, &m_hJobs};
    // Index 1 is m_hJobs; the stop event, index 0, ends the loop.
    while (platform::WaitAny(events) == 1) {
        // Several posts may merge into one wake-up of the auto-reset event, so each wake-up takes
        // jobs until none is left.
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(m_cs);
                if (m_Jobs.empty() || m_hStopEvent.IsSet()) {
                    m_bBusy = false;
                    break;
                }
                job = std::move(m_Jobs.front());
                m_Jobs.pop_front();
                // Set under the same lock that removes the job; otherwise WaitUntilIdle could find
                // the queue empty before the last job has run.
                m_bBusy = true;
            }
            int unused = 0;
            KELT_GUARDED("cReferenceSignalWorker::Run", unused, [&] { job(); });
            std::lock_guard lock(m_cs);
            m_bBusy = false;
            if (m_Jobs.empty()) m_idle.notify_all();
        }
    }
    std::lock_guard lock(m_cs);
    // Jobs left at a stop are dropped and waiters woken, since nothing would empty the queue for
    // them any more.
    m_Jobs.clear();
    m_bBusy = false;
    m_idle.notify_all();
    return 0;
}
