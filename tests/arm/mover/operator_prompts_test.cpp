/*
 * Checks that posted prompts run one after another on a thread other than the caller's, and that
 * an answer is handed out once through its ticket. Promises hold a prompt on screen, so the tests
 * can forget a queued or a shown prompt at a known moment.
 */
#include "arm/mover/probes/operator_prompts.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace {

TEST(OperatorPrompts, PromptsAreShownOneAtATimeInOrderOffTheCallersThread)
{
    cOperatorPrompts prompts;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<int> order;
    std::thread::id shownOn;
    const auto first = prompts.Post([&] {
        shownOn = std::this_thread::get_id();
        released.wait();
        order.push_back(1);
        return 6;
    });
    const auto second = prompts.Post([&] {
        order.push_back(2);
        return 7;
    });
    const auto third = prompts.Post([&] {
        order.push_back(3);
        return 1;
    });
    EXPECT_FALSE(prompts.TakeAnswer(first));  // still on screen
    prompts.Forget(second);                   // not shown yet: dropped
    // The first is on screen and the third still waits.
    EXPECT_EQ(prompts.Open(), 2u);
    release.set_value();
    ASSERT_TRUE(prompts.WaitUntilAnswered(std::chrono::seconds(10)));
    // The prompts write this list on the other thread, so it is read after the wait.
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    EXPECT_NE(shownOn, std::this_thread::get_id());
    EXPECT_EQ(prompts.TakeAnswer(first), 6);
    EXPECT_FALSE(prompts.TakeAnswer(first));  // taken once
    EXPECT_FALSE(prompts.TakeAnswer(second));
    EXPECT_EQ(prompts.TakeAnswer(third), 1);
    EXPECT_EQ(prompts.Open(), 0u);
}

TEST(OperatorPrompts, AnAnswerForgottenWhileOnScreenIsNotKept)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> shown;
    bool answered = false;
    {
        // The inner scope destroys the prompts before the promises and the flag that the posted
        // function refers to.
        cOperatorPrompts prompts;
        const auto ticket = prompts.Post([&] {
            shown.set_value();
            released.wait();
            answered = true;
            return 6;
        });
        // Without this wait the prompt might still be queued and would be dropped without running.
        shown.get_future().wait();
        prompts.Forget(ticket);
        release.set_value();
        ASSERT_TRUE(prompts.WaitUntilAnswered(std::chrono::seconds(10)));
        EXPECT_FALSE(prompts.TakeAnswer(ticket));
        EXPECT_TRUE(answered);
    }
}

}  // namespace
