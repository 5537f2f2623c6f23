/*
 * Keeps timers in a map by owner and id; Poll first lists the due ones, then calls their handlers.
 */
#include "platform/desktop/ui_timers.h"

#include <vector>

#include "platform/clock.h"

namespace platform {

void cUiTimers::Set(const void* owner, uint64_t id, uint32_t periodMs, std::function<void()> handler)
{
    m_timers[{owner, id}] = sTimer{periodMs, m_clock.TickCount(), ++m_generation, std::move(handler)};
}

bool cUiTimers::Kill(const void* owner, uint64_t id)
{
    return m_timers.erase({owner, id}) != 0;
}

void cUiTimers::KillAll(const void* owner)
{
    std::erase_if(m_timers, [owner](const auto& timer) { return timer.first.first == owner; });
}

int cUiTimers::Poll()
{
    const uint32_t now = m_clock.TickCount();
    // Listed apart from the map, since a handler that kills timers could invalidate a running
    // iteration.
    std::vector<std::pair<std::pair<const void*, uint64_t>, uint64_t>> due;
    // Unsigned subtraction holds across the tick counter's wrap: lastTick 0xFFFFFFF0 and now 0x10
    // are 32 ticks apart.
    for (const auto& [key, timer] : m_timers)
        if (now - timer.lastTick >= timer.periodMs) due.push_back({key, timer.generation});
    int called = 0;
    for (const auto& [key, generation] : due) {
        // An earlier handler may have killed or replaced this timer.
        const auto found = m_timers.find(key);
        if (found == m_timers.end() || found->second.generation != generation) continue;
        found->second.lastTick = now;
        // A copy, because a handler that kills its own timer would otherwise destroy the function
        // being run.
        const std::function<void()> handler = found->second.handler;
        handler();
        ++called;
    }
    return called;
}

}  // namespace platform
