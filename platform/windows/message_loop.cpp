// The message loop of a thread: sent messages first, then posted ones, WM_QUIT and
// due timers; and the waits that combine events with queue input.
#include <algorithm>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/win32_error.h"
#include "platform/windows/window_registry.h"
#include "platform/windows/windows.h"

namespace platform {
namespace {

using detail::ThreadQueue;
using detail::Timer;

// Windows never fires a timer more often than every 10 ms.
constexpr uint32_t kMinimumTimerMs = 10;

// Milliseconds until the queue's next timer is due (0 when one is due);
// kInfinite without timers. Called with the queue's lock held.
uint32_t UntilNextTimer(const ThreadQueue& queue, uint32_t now)
{
    uint32_t next = kInfinite;
    for (const Timer& timer : queue.timers) {
        const uint32_t elapsed = now - timer.startTick;
        next = std::min(next, elapsed >= timer.elapseMs ? 0 : timer.elapseMs - elapsed);
    }
    return next;
}

bool TakeMessage(ThreadQueue& queue, MSG& msg, bool remove)
{
    detail::HandleSentMessages(queue);
    std::lock_guard lock(queue.mutex);
    if (!queue.posted.empty()) {
        msg = queue.posted.front();
        if (remove) queue.posted.pop_front();
        return true;
    }
    if (queue.quit) {
        msg = MSG{kNoWindow, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, MessageClock().TickCount()};
        if (remove) queue.quit = false;
        return true;
    }
    const uint32_t now = MessageClock().TickCount();
    Timer* due = nullptr;
    for (Timer& timer : queue.timers) {
        const uint32_t elapsed = now - timer.startTick;
        // The longest overdue timer goes first.
        if (elapsed >= timer.elapseMs &&
            (!due || elapsed - timer.elapseMs > (now - due->startTick) - due->elapseMs))
            due = &timer;
    }
    if (due) {
        msg = MSG{due->hwnd, WM_TIMER, due->id, 0, now};
        if (remove) due->startTick = now;
        return true;
    }
    // Nothing is left: later input wakes the next wait, earlier input does not.
    if (queue.sent.empty()) queue.wake.Reset();
    return false;
}

}  // namespace

bool PeekMessage(MSG& msg, UINT removeFlags)
{
    return TakeMessage(*detail::CurrentQueue(), msg, (removeFlags & PM_REMOVE) != 0);
}

bool GetMessage(MSG& msg)
{
    const auto queue = detail::CurrentQueue();
    Clock& clock = MessageClock();
    for (;;) {
        if (TakeMessage(*queue, msg, true)) return msg.message != WM_QUIT;
        uint32_t wait;
        {
            std::lock_guard lock(queue->mutex);
            wait = UntilNextTimer(*queue, clock.TickCount());
        }
        Event* events[] = {&queue->wake};
        clock.WaitAny(events, wait);
    }
}

LRESULT DispatchMessage(const MSG& msg)
{
    if (msg.hwnd == kNoWindow) return 0;
    const auto window = detail::FindLocalWindow(msg.hwnd);
    return window ? detail::CallProcedure(*window, kNoWindow, msg.message, msg.wParam, msg.lParam) : 0;
}

uint32_t MsgWaitForMultipleObjects(std::span<Event* const> events, uint32_t timeoutMs)
{
    const auto queue = detail::CurrentQueue();
    Clock& clock = MessageClock();
    // The caller's events and the queue's: on the stack for the usual few.
    constexpr std::size_t kOnStack = 8;
    Event* onStack[kOnStack + 1];
    std::vector<Event*> onHeap;
    std::span<Event*> all(onStack, events.size() + 1);
    if (events.size() > kOnStack) {
        onHeap.resize(events.size() + 1);
        all = onHeap;
    }
    std::copy(events.begin(), events.end(), all.begin());
    all.back() = &queue->wake;
    const uint32_t input = kWaitInput(events.size());
    const uint32_t start = clock.TickCount();
    for (;;) {
        const uint32_t now = clock.TickCount();
        uint32_t timer;
        {
            std::lock_guard lock(queue->mutex);
            timer = UntilNextTimer(*queue, now);
        }
        uint32_t remaining = kInfinite;
        if (timeoutMs != kInfinite) remaining = now - start >= timeoutMs ? 0 : timeoutMs - (now - start);
        if (timer == 0) {
            // A due timer is input, unless an event is already set.
            const uint32_t set = TryAcquireAny(events);
            return set == kWaitTimeout ? input : set;
        }
        const uint32_t woken = clock.WaitAny(all, std::min(remaining, timer));
        if (woken != kWaitTimeout) return woken;
        if (remaining <= timer) return kWaitTimeout;
    }
}

bool SetTimer(HWND hwnd, uint64_t id, uint32_t elapseMs)
{
    const auto window = detail::FindLocalWindow(hwnd);
    if (!window) {
        SetLastError(kErrorInvalidWindowHandle);
        return false;
    }
    ThreadQueue& queue = *window->owner;
    {
        std::lock_guard lock(queue.mutex);
        const Timer timer{hwnd, id, std::max(elapseMs, kMinimumTimerMs), MessageClock().TickCount()};
        const auto existing = std::find_if(queue.timers.begin(), queue.timers.end(),
                                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
        if (existing != queue.timers.end())
            *existing = timer;
        else
            queue.timers.push_back(timer);
    }
    queue.Wake();
    return true;
}

bool KillTimer(HWND hwnd, uint64_t id)
{
    const auto window = detail::FindLocalWindow(hwnd);
    if (!window) {
        SetLastError(kErrorInvalidWindowHandle);
        return false;
    }
    ThreadQueue& queue = *window->owner;
    std::lock_guard lock(queue.mutex);
    if (std::erase_if(queue.timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }) == 0) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    return true;
}

}  // namespace platform
