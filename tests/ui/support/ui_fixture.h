#pragma once
// A running user-interface thread (offscreen, on the fake clock) for the tests of
// windows, and a bounded wait for what it shows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/clock.h"
#include "platform/desktop/qt/ui_thread.h"

namespace uitest {

// The first visible top-level window of type T (user-interface thread).
template <class T>
T* Shown()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = dynamic_cast<T*>(window); found != nullptr && found->isVisible()) return found;
    return nullptr;
}

inline constexpr auto kUiWaitBound = std::chrono::seconds(30);  // generous: waits end on a state

// Waits until `done` holds, reading it on `ui`'s thread.
inline bool EventuallyOn(platform::cUiThread& ui, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + kUiWaitBound;
    while (std::chrono::steady_clock::now() < end) {
        bool holds = false;
        if (!ui.Send([&] { holds = done(); })) return false;
        if (holds) return true;
        std::this_thread::yield();
    }
    return false;
}

class UiFixture : public ::testing::Test {
protected:
    static constexpr auto kBound = kUiWaitBound;

    void SetUp() override { ASSERT_TRUE(ui.Start()); }

    // Runs `work` on the user-interface thread and waits for it.
    void OnUi(const std::function<void()>& work) { ASSERT_TRUE(ui.Send(work)); }

    // Waits until `done` holds, reading it on the user-interface thread.
    bool Eventually(const std::function<bool()>& done) { return EventuallyOn(ui, done); }

    platform::FakeClock clock;
    platform::cUiThread ui{clock};
};

}  // namespace uitest
