#pragma once
// Runs queued jobs one after the other on a thread of its own: the lock signals
// (sounds, head-light blinks, haptic pulses) and the error boxes of the reference
// check, so that the thread that solves positions never waits for them. The
// thread starts with the first job. Destroying the worker lets the running job
// finish and drops the jobs still queued.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "foundation/thread.h"

class cReferenceSignalWorker : public cThread {
public:
    // More queued jobs than this are dropped (a stuck arm must not grow the queue).
    static constexpr std::size_t kMaxQueuedJobs = 64;

    explicit cReferenceSignalWorker(platform::Clock& clock);
    ~cReferenceSignalWorker() override;

    // Queues `job` and returns at once; false when the queue is full.
    bool Post(std::function<void()> job);
    // Blocks until every job posted so far has run.
    void WaitUntilIdle();

    uint32_t Run() override;

private:
    std::mutex m_cs;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_Jobs;
    bool m_bBusy = false;
    bool m_bStarted = false;
    platform::Event m_hJobs{platform::ResetMode::Auto};
};
