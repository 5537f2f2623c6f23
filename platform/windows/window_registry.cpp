/*
 * Holds the tables that tie a process's threads to their message queues and its windows to their
 * owners, and carries sent messages from the sender to the window procedure. A thread's queue is
 * made on first use and ended by a thread-local holder when the thread ends. A sender puts a
 * message on the owner's queue and wakes it; the owner takes it off, calls the procedure and
 * reports through the message's `complete`. Separate mutexes guard the thread table, the window
 * table, each queue and the log sink, and procedures, completions and the sink are called with
 * none of them held.
 */
#include "platform/windows/window_registry.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "platform/clock.h"
#include "platform/io/fd_watcher.h"
#include "platform/process/process_info.h"
#include "platform/win32_error.h"
#include "platform/windows/window_sockets.h"
#include "platform/windows/windows.h"

namespace platform {
namespace detail {
namespace {

// The process's message queues and windows. Never destroyed: the fd watcher
// thread and ending threads may reach them while the process exits.
struct ProcessWindows {
    std::mutex threadsMutex;
    // Weak, so that an entry does not keep the queue of an ended thread alive; the thread's holder
    // and the records of its windows own it.
    std::unordered_map<uint32_t, std::weak_ptr<ThreadQueue>> threads;
    std::mutex windowsMutex;
    // Ordered by handle, which gives LocalWindows its order; age is told by WindowRecord::sequence
    // instead.
    std::map<HWND, std::shared_ptr<WindowRecord>> windows;
    // Counts the changes of `windows`, so a thread knows when its sender window may
    // have changed.
    std::atomic<uint64_t> windowsVersion{0};
    std::mutex logSinkMutex;
    std::function<void(const std::string&)> logSink;
};
ProcessWindows& Process()
{
    static auto* process = new ProcessWindows;
    return *process;
}

thread_local HWND t_sender = kNoWindow;

void EndQueue(const std::shared_ptr<ThreadQueue>& queue);

// Ends the thread's queue when the thread ends.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder()
    {
        if (queue) EndQueue(queue);
    }
};
thread_local QueueHolder t_queue;

// Leaves the thread table first, so that QueueOfThread stops finding the queue. Callers that
// already hold a pointer to it are turned away by `alive` once that is cleared under the queue's
// mutex.
void EndQueue(const std::shared_ptr<ThreadQueue>& queue)
{
    {
        std::lock_guard lock(Process().threadsMutex);
        Process().threads.erase(queue->threadId);
    }
    // LocalWindows returns a copy, so RemoveWindow can lock the table and erase from it during the
    // loop. It also locks the queue's mutex, which therefore must not be held here.
    for (const auto& window : LocalWindows(queue.get())) RemoveWindow(window);
    std::deque<std::shared_ptr<SentMessage>> orphans;
    {
        std::lock_guard lock(queue->mutex);
        queue->alive = false;
        // Taken out under the lock that clears `alive`: a message is either in this batch or
        // refused by QueueSentMessage, so none is left without an answer.
        orphans.swap(queue->sent);
        queue->posted.clear();
        queue->timers.clear();
    }
    for (const auto& message : orphans) message->complete(kErrorInvalidWindowHandle, 0);
}

// Completes a sent message with 995 when its procedure raised, so the sender is
// not left waiting for its time-out.
struct CompletionGuard {
    SentMessage& message;
    bool done = false;
    ~CompletionGuard()
    {
        if (!done) message.complete(kErrorOperationAborted, 0);
    }
};

}  // namespace

std::shared_ptr<ThreadQueue> CurrentQueue()
{
    if (!t_queue.queue) {
        auto queue = std::make_shared<ThreadQueue>();
        queue->threadId = CurrentThreadId();
        {
            std::lock_guard lock(Process().threadsMutex);
            Process().threads[queue->threadId] = queue;
        }
        t_queue.queue = std::move(queue);
    }
    return t_queue.queue;
}

std::shared_ptr<ThreadQueue> QueueOfThread(uint32_t threadId)
{
    std::lock_guard lock(Process().threadsMutex);
    const auto found = Process().threads.find(threadId);
    // A weak entry whose queue is already gone also gives null here.
    return found == Process().threads.end() ? nullptr : found->second.lock();
}

std::shared_ptr<WindowRecord> FindLocalWindow(HWND hwnd)
{
    std::lock_guard lock(Process().windowsMutex);
    const auto found = Process().windows.find(hwnd);
    return found == Process().windows.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<WindowRecord>> LocalWindows(const ThreadQueue* queue)
{
    std::vector<std::shared_ptr<WindowRecord>> windows;
    std::lock_guard lock(Process().windowsMutex);
    for (const auto& [hwnd, window] : Process().windows)
        if (!queue || window->owner.get() == queue) windows.push_back(window);
    return windows;
}

void AddLocalWindow(std::shared_ptr<WindowRecord> window)
{
    // Guarded by windowsMutex, hence raised only after the lock is taken; numbers start at 1 and a
    // lower one means an older window.
    static uint64_t sequence = 0;
    std::lock_guard lock(Process().windowsMutex);
    window->sequence = ++sequence;
    Process().windows[window->hwnd] = std::move(window);
    ++Process().windowsVersion;
}

HWND SenderForCurrentThread()
{
    // The answer of the last call, while no window came or went since (a thread's
    // queue, once made, stays the same).
    thread_local const ThreadQueue* t_lastQueue = nullptr;
    thread_local uint64_t t_lastVersion = 0;
    thread_local HWND t_lastSender = kNoWindow;
    // Read directly rather than through CurrentQueue, so that asking for a sender does not make a
    // queue for a thread that has none.
    const ThreadQueue* queue = t_queue.queue.get();
    if (queue != nullptr && queue == t_lastQueue && Process().windowsVersion == t_lastVersion)
        return t_lastSender;
    const WindowRecord* mine = nullptr;
    const WindowRecord* any = nullptr;
    std::lock_guard lock(Process().windowsMutex);
    // With windows of sequence 1 (another thread's), 3 and 5 (this thread's), `any` ends at 1 and
    // `mine` at 3, so 3 is the sender; a thread that owns no window would send as 1.
    for (const auto& [hwnd, window] : Process().windows) {
        if (!any || window->sequence < any->sequence) any = window.get();
        if (window->owner.get() == queue && (!mine || window->sequence < mine->sequence)) mine = window.get();
    }
    t_lastQueue = queue;
    // Read while windowsMutex is still held: the version changes only under that lock, so it
    // belongs to the table just scanned.
    t_lastVersion = Process().windowsVersion;
    t_lastSender = mine ? mine->hwnd : any ? any->hwnd : kNoWindow;
    return t_lastSender;
}

void HandleSentMessages(ThreadQueue& queue)
{
    // Takes one message per turn and frees the lock before the procedure runs, so messages can be
    // queued meanwhile; those are handled too before the loop returns.
    for (;;) {
        std::shared_ptr<SentMessage> message;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.sent.empty()) return;
            message = std::move(queue.sent.front());
            queue.sent.pop_front();
        }
        const std::shared_ptr<WindowRecord> window = FindLocalWindow(message->hwnd);
        // The window may have been removed after the sender looked it up, or its handle may now
        // belong to another thread's window.
        if (!window || window->owner.get() != &queue) {
            message->complete(kErrorInvalidWindowHandle, 0);
            continue;
        }
        // Lives on this stack frame, and its bytes belong to `message`: a procedure that needs the
        // data after it returns must copy it.
        CopyDataStruct copyData;
        LPARAM lParam = message->lParam;
        if (message->hasCopyData) {
            copyData.dwData = message->dwData;
            if (message->sharedData) {
                copyData.cbData = message->sharedSize;
                copyData.lpData = message->sharedData.get();
            } else {
                copyData.cbData = static_cast<uint32_t>(message->copyData.size());
                copyData.lpData = message->copyData.empty() ? nullptr : message->copyData.data();
            }
            lParam = reinterpret_cast<LPARAM>(&copyData);
        }
        CompletionGuard guard{*message};
        const LRESULT result =
            CallProcedure(*window, message->sender, message->message, message->wParam, lParam);
        // Set before the call, so that a `complete` that throws is not called a second time by the
        // guard.
        guard.done = true;
        message->complete(0, result);
    }
}

LRESULT CallProcedure(const WindowRecord& window, HWND sender, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Calls nest: if a procedure running for sender A leads to another call for sender B,
    // GetMessageSender gives B inside and A again afterwards, even when the inner procedure
    // throws.
    const HWND outer = t_sender;
    t_sender = sender;
    struct Restore {
        HWND value;
        ~Restore() { t_sender = value; }
    } restore{outer};
    const WindowProc procedure = window.procedure;  // the window may be destroyed inside
    return procedure ? procedure(window.hwnd, message, wParam, lParam) : 0;
}

HWND CurrentSender()
{
    return t_sender;
}

void QueueSentMessage(const WindowRecord& window, std::shared_ptr<SentMessage> message)
{
    ThreadQueue& queue = *window.owner;
    {
        std::lock_guard lock(queue.mutex);
        if (queue.alive) {
            queue.sent.push_back(std::move(message));
            message = nullptr;
        }
    }
    // A message still held here was refused because the queue had ended. Completion and wake-up
    // both come after the lock is released, so neither runs with the queue's mutex held.
    if (message)
        message->complete(kErrorInvalidWindowHandle, 0);
    else
        queue.Wake();
}

bool QueuePostedMessage(ThreadQueue& queue, const MSG& msg)
{
    {
        std::lock_guard lock(queue.mutex);
        if (!queue.alive) return false;
        queue.posted.push_back(msg);
    }
    queue.Wake();
    return true;
}

// The table entry goes first, so new lookups fail before the queue is purged. A sender still
// holding the record can queue a message after the purge; HandleSentMessages then finds no window
// and completes it with the same error.
void RemoveWindow(const std::shared_ptr<WindowRecord>& window)
{
    {
        std::lock_guard lock(Process().windowsMutex);
        Process().windows.erase(window->hwnd);
        ++Process().windowsVersion;
    }
    CloseWindowSocket(window->hwnd, window->listenFd);
    std::vector<std::shared_ptr<SentMessage>> orphans;
    {
        ThreadQueue& queue = *window->owner;
        std::lock_guard lock(queue.mutex);
        const HWND hwnd = window->hwnd;
        std::erase_if(queue.posted, [hwnd](const MSG& msg) { return msg.hwnd == hwnd; });
        std::erase_if(queue.timers, [hwnd](const Timer& timer) { return timer.hwnd == hwnd; });
        for (auto it = queue.sent.begin(); it != queue.sent.end();) {
            if ((*it)->hwnd == hwnd) {
                orphans.push_back(std::move(*it));
                it = queue.sent.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& message : orphans) message->complete(kErrorInvalidWindowHandle, 0);
}

void WindowLog(const std::string& line)
{
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard lock(Process().logSinkMutex);
        // Copied so that it runs without the lock: a sink may itself call SetWindowLogSink, and a
        // slow one does not hold up other threads at the mutex.
        sink = Process().logSink;
    }
    if (sink) sink(line);
}

}  // namespace detail

namespace {
std::atomic<Clock*> g_messageClock{nullptr};
}

void SetWindowLogSink(std::function<void(const std::string& line)> sink)
{
    std::lock_guard lock(detail::Process().logSinkMutex);
    detail::Process().logSink = std::move(sink);
}

void SetMessageClock(Clock& clock)
{
    // Stored before the wait below, so that a callback starting after it reads the new clock. Only
    // the pointer is kept: the caller's clock must outlive its use here.
    g_messageClock = &clock;
    // The watcher's callbacks (connection sweeps, frame reads) read the clock: one
    // running now may still hold the clock replaced, which its owner may free next.
    FdWatcher::Instance().AwaitRunningCallback();
}

Clock& MessageClock()
{
    // Loaded once, so that the null test and the dereference see the same pointer while another
    // thread sets the clock.
    Clock* clock = g_messageClock.load();
    return clock ? *clock : SystemClock();
}

HWND GetMessageSender()
{
    return detail::CurrentSender();
}

}  // namespace platform
