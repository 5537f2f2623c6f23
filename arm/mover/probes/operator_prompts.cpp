/*
 * Runs operator prompts one after another on a worker thread that the first Post starts. Post
 * appends to the queue under m_mutex; Run takes the front entry, calls it unlocked and files the
 * result in m_answers, from which TakeAnswer removes it. m_showing is the ticket of the running
 * prompt and 0 when there is none, which is why tickets start at 1.
 */
#include "arm/mover/probes/operator_prompts.h"

#include <algorithm>

cOperatorPrompts::~cOperatorPrompts()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, so Run cannot miss it between testing its condition and going to
        // sleep.
        m_stop = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

cOperatorPrompts::Ticket cOperatorPrompts::Post(Prompt prompt)
{
    std::lock_guard lock(m_mutex);
    const Ticket ticket = ++m_lastTicket;
    m_queue.emplace_back(ticket, std::move(prompt));
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    m_wake.notify_all();
    return ticket;
}

std::optional<int> cOperatorPrompts::TakeAnswer(Ticket ticket)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_answers.find(ticket);
    if (found == m_answers.end()) return std::nullopt;
    const int answer = found->second;
    m_answers.erase(found);
    return answer;
}

void cOperatorPrompts::Forget(Ticket ticket)
{
    std::lock_guard lock(m_mutex);
    m_answers.erase(ticket);
    std::erase_if(m_queue, [ticket](const auto& entry) { return entry.first == ticket; });
    // Dropping the last queued prompt can be what WaitUntilAnswered is waiting for.
    m_answered.notify_all();
    if (m_showing == ticket) m_bShowingForgotten = true;
}

std::size_t cOperatorPrompts::Open()
{
    std::lock_guard lock(m_mutex);
    return m_queue.size() + (m_showing != 0 ? 1 : 0);
}

bool cOperatorPrompts::WaitUntilAnswered(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_answered.wait_for(lock, timeout, [this] { return m_queue.empty() && m_showing == 0; });
}

void cOperatorPrompts::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop) return;
        auto [ticket, prompt] = std::move(m_queue.front());
        m_queue.pop_front();
        m_showing = ticket;
        m_bShowingForgotten = false;
        // Unlocked while the operator decides, so the other methods do not wait for the box.
        // m_showing is set before, which keeps the prompt counted in Open.
        lock.unlock();
        const int answer = prompt();
        lock.lock();
        // A prompt forgotten while on screen keeps no answer.
        if (!m_bShowingForgotten) m_answers[ticket] = answer;
        m_showing = 0;
        m_answered.notify_all();
    }
}
