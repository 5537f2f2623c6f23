#pragma once
// Manual- and auto-reset events, and waits on one or several of them.
// Guarantees: Set() "happens before" the return of a wait that it satisfied. A
// wait-any returns the lowest index among the events that are signalled when it
// wakes (array order). An auto-reset event is reset by the wait that returns it,
// so exactly one waiter is released per Set().
// Any number of threads may wait on one event, and one thread on any number of
// events: a blocked wait is listed on each event it waits for exactly while it
// blocks, so a Set never touches a wait that has returned.
// Waits with a time-out take a Clock (platform/clock.h), so tests can drive them
// with a fake clock; without one they use the system clock.
// An event may have feeds (EventFeed): descriptors that a thread blocked on it in
// a real-time wait polls as well; when one is readable, the feed runs on that
// thread and may Set the event, and the wait then returns as usual.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace platform {

class Clock;

namespace detail {
struct EventWaiter;
}  // namespace detail

// A descriptor that a thread blocked on an event polls as well (Event::AddFeed).
// Both calls run on the waiting thread, with no lock of the event held.
class EventFeed {
public:
    virtual ~EventFeed() = default;
    // Before the thread blocks: the descriptor to poll, or -1 when it is not to
    // poll it now.
    virtual int BeginPoll() = 0;
    // After the wait, for each descriptor BeginPoll gave, whatever ended the wait:
    // `readable` when the descriptor was found ready.
    virtual void EndPoll(bool readable) = 0;
};

inline constexpr uint32_t kInfinite = 0xFFFFFFFF;
// Result of a wait: the index of the signalled event, or one of these.
inline constexpr uint32_t kWaitTimeout = 258;  // WAIT_TIMEOUT
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFF;

enum class ResetMode { Manual, Auto };

class Event {
public:
    explicit Event(ResetMode mode, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when signalled; does not consume an auto-reset signal.
    bool IsSet() const;
    // 0 when the event was signalled, kWaitTimeout after `timeoutMs`.
    uint32_t Wait(uint32_t timeoutMs = kInfinite);
    uint32_t Wait(uint32_t timeoutMs, Clock& clock);
    // The number of waits blocked on this event right now (diagnostics and tests).
    std::size_t WaiterCount() const;

    // Adds a feed (see above); returns its id for RemoveFeed.
    uint64_t AddFeed(std::shared_ptr<EventFeed> feed);
    // Removes a feed; a wait that polls it already still ends it with EndPoll.
    void RemoveFeed(uint64_t id);

private:
    struct Feed {
        uint64_t id = 0;
        std::shared_ptr<EventFeed> feed;
    };

    friend class WaitSet;
    friend struct FeedPoll;
    friend uint32_t TryAcquireAny(std::span<Event* const> events);
    void AddWaiter(detail::EventWaiter* waiter);
    void RemoveWaiter(detail::EventWaiter* waiter);

    const ResetMode m_mode;
    mutable std::mutex m_mutex;  // guards changes of m_set, and m_waiters
    // Written under m_mutex; IsSet reads it without the lock, so a thread that
    // looks for a signal in a loop does not contend with the Set it waits for.
    std::atomic<bool> m_set;
    std::vector<detail::EventWaiter*> m_waiters;  // the waits blocked on this event
    std::vector<Feed> m_feeds;
};

// Waits until one of `events` is signalled; returns its index (lowest index first),
// kWaitTimeout after `timeoutMs`, kWaitFailed for an empty list with kInfinite.
uint32_t WaitAny(std::span<Event* const> events, uint32_t timeoutMs = kInfinite);
uint32_t WaitAny(std::span<Event* const> events, uint32_t timeoutMs, Clock& clock);

// Checks the events once without blocking: the lowest signalled index (consuming
// an auto-reset signal), or kWaitTimeout.
uint32_t TryAcquireAny(std::span<Event* const> events);

// The real-time wait behind the system clock; the second one's time-out is kept to
// the microsecond but where it polls a feed's descriptor (then rounded up to a
// millisecond).
uint32_t BlockingWaitAny(std::span<Event* const> events, uint32_t timeoutMs);
uint32_t BlockingWaitAny(std::span<Event* const> events, std::chrono::microseconds timeout);

// Waits in real time, at most `timeoutMs`, until one of `events` is signalled or
// `fd` is ready for reading (or has an error or hang-up): the lowest signalled
// index, events.size() when only the descriptor is ready, else kWaitTimeout
// (also when a signal cut the wait short). Not on a Clock: for short waits that
// the caller bounds itself and follows with a Clock wait.
uint32_t WaitAnyOrReadable(std::span<Event* const> events, int fd, uint32_t timeoutMs);

}  // namespace platform
