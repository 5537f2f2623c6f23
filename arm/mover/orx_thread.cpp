/*
 * Runs one loop that waits on a stop and a wake-up event, with the wait's timeout serving as the
 * poll period. Each poll's outcome selects the next timeout, and a wake-up merely cuts the current
 * wait short. The motherboard is shared with other threads, so the loop touches it only under its
 * command lock.
 */
#include "arm/mover/orx_thread.h"

#include <array>
#include <mutex>

#include "arm/arm_result_codes.h"
#include "arm/motherboard/motherboard.h"
#include "foundation/error_raising.h"

namespace {

constexpr uint32_t kIdlePollMs = 1;
constexpr uint32_t kBusyPollMs = 3;
constexpr uint32_t kFailedPollMs = 10;
constexpr uint32_t kMaxConsecutiveFailures = 5;

}  // namespace

cOrxThread::cOrxThread(COrxMotherboard& motherboard, platform::Clock& clock)
    : cThread("OrxThread", clock), m_motherboard(motherboard)
{
}

cOrxThread::~cOrxThread()
{
    // Run reads the motherboard reference: the thread ends before this object goes.
    Stop(platform::kInfinite, true);
}

bool cOrxThread::OnInitialize()
{
    // A wake-up left over from before the start would otherwise cut the first wait short.
    m_wakeUp.Reset();
    return true;
}

bool cOrxThread::OnUninitialize()
{
    m_wakeUp.Reset();
    return true;
}

uint32_t cOrxThread::Run()
{
    constexpr const char* kMethod = "cOrxThread::Run";
    LogInfo("%s ...", kMethod);
    // Preset to failure: only the stop event sets 0, so a raise out of the loop leaves 1.
    uint32_t exitCode = 1;
    RunGuarded(cGuardSite(kMethod, __LINE__), exitCode, [&] {
        uint32_t pollMs = kIdlePollMs;
        uint32_t failures = 0;
        // The order matters: the wait's result is an index into this array, so 0 means stop and 1
        // means wake-up.
        std::array<platform::Event*, 2> events{&m_hStopEvent, &m_wakeUp};
        for (;;) {
            const uint32_t wait = m_clock.WaitAny(events, pollMs);
            if (wait == 0) {
                exitCode = 0;
                return;
            }
            if (wait != 1 && wait != platform::kWaitTimeout)
                RaiseError("MsgWaitForMultipleObjects -> %ld", wait);

            // The poll holds the command lock, so a request of the main thread waits for at
            // most this poll, and the last error read below is this GetEvents' own.
            std::lock_guard commandLock(m_motherboard.CommandLock());
            const uint32_t queuedBefore = m_motherboard.GetNumberOfQueuedEvents(false);
            if (m_motherboard.GetEvents()) {
                failures = 0;
                // Success alone does not tell whether anything arrived, so the counts are
                // compared: 4 queued before and 7 after give 3 ms, an unchanged 4 gives 1 ms.
                pollMs =
                    m_motherboard.GetNumberOfQueuedEvents(false) == queuedBefore ? kIdlePollMs : kBusyPollMs;
            } else if (const uint32_t code = m_motherboard.GetLastErrorCode();
                       code == armcode::kTooManyElements) {
                // A full buffer neither raises nor clears the failure count, so five failures, a
                // full buffer and one more failure still end the thread.
                pollMs = kFailedPollMs;
            } else if (++failures > kMaxConsecutiveFailures) {
                RaiseError("pMotherboard->GetEvents -> 0x%lX (%s) -> Exit thread", code,
                           ::GetErrorText(code));
            } else {
                LogError("%s(%d) - pMotherboard->GetEvents -> 0x%lX (%s)", kMethod, __LINE__, code,
                         ::GetErrorText(code));
                pollMs = kFailedPollMs;
            }
            // The event is of the manual kind and stays set until reset here; without this, each
            // later wait would return at once.
            m_wakeUp.Reset();
        }
    });
    LogDebug("%s end - dwRetcode=%lu", GetName(), exitCode);
    return exitCode;
}
