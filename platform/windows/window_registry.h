#pragma once
// Internal to platform/ (the window-message layer): the per-thread message queues, the table
// of this process's windows and the handling of sent messages. Not for callers
// outside platform/.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/event.h"
#include "platform/windows/copy_data_room.h"
#include "platform/windows/window_types.h"

namespace platform::detail {

// An allocator whose resize leaves the new bytes as they are: copy data from
// another process is read into its room straight from the socket, so zeroing the
// room first would write every byte twice. Large room is kept for the next block of
// its size (copy_data_room.h).
template <class T>
struct UnsetRoomAllocator {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    using value_type = T;
    UnsetRoomAllocator() = default;
    template <class U>
    UnsetRoomAllocator(const UnsetRoomAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t count)
    {
        if (count > std::allocator_traits<std::allocator<T>>::max_size(std::allocator<T>{}))
            throw std::bad_alloc();
        return static_cast<T*>(TakeCopyDataRoom(count * sizeof(T)));
    }
    void deallocate(T* p, std::size_t count) noexcept { GiveBackCopyDataRoom(p, count * sizeof(T)); }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const UnsetRoomAllocator&, const UnsetRoomAllocator&) { return true; }
};

using CopyDataBytes = std::vector<std::byte, UnsetRoomAllocator<std::byte>>;

// A message sent to a window of another thread or process. `complete` is called
// exactly once, on the owner thread, with 0 and the result or with a Win32 error.
struct SentMessage {
    HWND hwnd = kNoWindow;
    UINT message = WM_NULL;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    HWND sender = kNoWindow;
    bool hasCopyData = false;
    uint32_t dwData = 0;
    CopyDataBytes copyData;
    // Copy data that the sender shares instead of `copyData`, when set.
    std::shared_ptr<const uint8_t[]> sharedData;
    uint32_t sharedSize = 0;
    std::function<void(uint32_t status, LRESULT result)> complete;
};

struct Timer {
    HWND hwnd = kNoWindow;
    uint64_t id = 0;
    uint32_t elapseMs = 0;
    uint32_t startTick = 0;  // the period runs from here
};

struct ThreadQueue {
    uint32_t threadId = 0;
    std::mutex mutex;  // guards everything below but `wake`
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<Timer> timers;
    bool quit = false;
    int quitCode = 0;
    bool alive = true;
    // Set whenever something is queued or a timer changes; waits check the queue
    // again after it, so a spurious wake costs one look.
    Event wake{ResetMode::Auto};

    void Wake() { wake.Set(); }
};

// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();
// The queue of a live thread of this process, or null.
std::shared_ptr<ThreadQueue> QueueOfThread(uint32_t threadId);

struct WindowRecord {
    HWND hwnd = kNoWindow;
    std::string title;
    WindowProc procedure;
    std::shared_ptr<ThreadQueue> owner;
    int listenFd = -1;
    uint64_t sequence = 0;  // creation order in the process
};

// This process's window of that handle, or null.
std::shared_ptr<WindowRecord> FindLocalWindow(HWND hwnd);
// The windows of this process whose owner is `queue` (all when null), by handle.
std::vector<std::shared_ptr<WindowRecord>> LocalWindows(const ThreadQueue* queue = nullptr);
// The window that the calling thread sends as: its oldest window, else the
// process's oldest window, else 0.
HWND SenderForCurrentThread();

void AddLocalWindow(std::shared_ptr<WindowRecord> window);
// Calls the window's procedure with GetMessageSender() giving `sender` meanwhile.
LRESULT CallProcedure(const WindowRecord& window, HWND sender, UINT message, WPARAM wParam, LPARAM lParam);
HWND CurrentSender();

// Handles every sent message waiting in the calling thread's queue.
void HandleSentMessages(ThreadQueue& queue);
// Queues a sent message for the owner of `window` and wakes it; fails the message
// with 1400 when the owner thread has ended.
void QueueSentMessage(const WindowRecord& window, std::shared_ptr<SentMessage> message);
// Queues a posted message; false when the owner thread has ended.
bool QueuePostedMessage(ThreadQueue& queue, const MSG& msg);

// Removes a window of this process from the table and its files; fails its waiting
// sent messages with 1400 and drops its posted messages and timers.
void RemoveWindow(const std::shared_ptr<WindowRecord>& window);

// Hands a line to the window log sink (SetWindowLogSink), when there is one.
void WindowLog(const std::string& line);

}  // namespace platform::detail
