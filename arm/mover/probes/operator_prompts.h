#pragma once
// cOperatorPrompts: questions and notices for the operator that never hold up the
// mover. Post queues a prompt (a function that shows a message box or a dialog
// and returns the button that closed it); a thread of its own shows the prompts
// one at a time, in the order they were posted, while the mover goes on with its
// cycles. The mover takes an answer on a later cycle. Prompts never touch the
// mover: whatever an answer changes is applied by the mover in its cycle.
//
// Threads: Post, TakeAnswer and Forget are called by the owner's thread (any
// thread, one at a time). Destruction waits for the prompt on screen to be
// answered (a modal box cannot be taken back) and drops those not shown yet.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

class cOperatorPrompts {
public:
    using Prompt = std::function<int()>;
    using Ticket = uint64_t;

    cOperatorPrompts() = default;
    ~cOperatorPrompts();
    cOperatorPrompts(const cOperatorPrompts&) = delete;
    cOperatorPrompts& operator=(const cOperatorPrompts&) = delete;

    // Queues the prompt; its ticket (never 0).
    Ticket Post(Prompt prompt);
    // The answer once the operator gave it; the ticket is then done.
    std::optional<int> TakeAnswer(Ticket ticket);
    // Its answer is not wanted any more (a prompt not shown yet is dropped).
    void Forget(Ticket ticket);
    // Prompts queued or on screen.
    std::size_t Open();
    // Waits until every prompt posted so far was answered; false after `timeout`.
    bool WaitUntilAnswered(std::chrono::milliseconds timeout);

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_answered;
    std::deque<std::pair<Ticket, Prompt>> m_queue;
    std::map<Ticket, int> m_answers;
    Ticket m_showing = 0;
    bool m_bShowingForgotten = false;
    Ticket m_lastTicket = 0;
    bool m_stop = false;
    std::thread m_thread;
};
