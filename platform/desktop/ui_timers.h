#pragma once
// The timers of the user-interface thread (SetTimer's role for its windows), on
// an injectable clock, so tests move user-interface time without sleeping.
// A timer of an owner and an id calls its handler every `periodMs` of the clock;
// the period restarts when the handler is called, and a timer that fell behind
// fires once, not once per missed period. Setting an existing owner and id
// replaces it. Poll calls the handlers that are due; handlers may set and kill
// timers. Used on the user-interface thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace platform {

class Clock;

class cUiTimers {
public:
    explicit cUiTimers(Clock& clock) : m_clock(clock) {}

    void Set(const void* owner, uint64_t id, uint32_t periodMs, std::function<void()> handler);
    bool Kill(const void* owner, uint64_t id);
    void KillAll(const void* owner);
    bool Empty() const { return m_timers.empty(); }
    // Calls each due handler once; the number called.
    int Poll();

    Clock& TimerClock() { return m_clock; }

private:
    struct sTimer {
        uint32_t periodMs;
        uint32_t lastTick;
        uint64_t generation;  // tells a timer replaced during Poll from the one that was due
        std::function<void()> handler;
    };
    Clock& m_clock;
    std::map<std::pair<const void*, uint64_t>, sTimer> m_timers;
    uint64_t m_generation = 0;
};

}  // namespace platform
