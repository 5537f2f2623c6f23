#pragma once
// Waits for a state that another thread brings about, with a generous bound.

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// Polls `done` until it holds (true) or 20 s have passed (false).
inline bool WaitFor(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace testsupport
