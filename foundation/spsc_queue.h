#pragma once
// cSpscQueue: an unbounded first-in first-out queue between one producing and one
// taking thread, without a lock. The producer writes the next place in the newest
// segment and then publishes the count of values pushed; the taker reads up to
// that count. Segments are linked before a value in them is published, and the
// taker frees each one it has read through.
//
// One thread at a time may push (the producer) and one at a time may use the
// taking side (Front, Pop, Size); a lock of the caller's may hand either role from
// thread to thread.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

template <class T, std::size_t kSegmentSize = 64>
class cSpscQueue {
public:
    cSpscQueue() : m_pHead(new sSegment), m_pTail(m_pHead) {}
    ~cSpscQueue()
    {
        while (m_pHead != nullptr) delete std::exchange(m_pHead, m_pHead->pNext.load());
    }
    cSpscQueue(const cSpscQueue&) = delete;
    cSpscQueue& operator=(const cSpscQueue&) = delete;

    // Producer: makes room for the next value. Only this may allocate (and throw):
    // after it, Push does neither.
    void MakeRoom()
    {
        if (m_TailIndex < kSegmentSize) return;
        sSegment* next = new sSegment;
        m_pTail->pNext.store(next, std::memory_order_release);
        m_pTail = next;
        m_TailIndex = 0;
    }

    // Producer: adds `value` at the end.
    void Push(T value)
    {
        MakeRoom();
        m_pTail->values[m_TailIndex++] = std::move(value);
        // Sequentially consistent: a taker that then says it waits (see cClient) and
        // the producer that then looks whether it waits do not miss each other.
        m_Pushed.store(m_Pushed.load(std::memory_order_relaxed) + 1, std::memory_order_seq_cst);
    }

    // Taking side: the number of values queued.
    std::size_t Size() const
    {
        return static_cast<std::size_t>(m_Pushed.load(std::memory_order_seq_cst) - m_Popped);
    }
    bool Empty() const { return Size() == 0; }

    // Taking side: the oldest value; the queue must not be empty.
    T& Front()
    {
        if (m_HeadIndex == kSegmentSize) {
            sSegment* next = m_pHead->pNext.load(std::memory_order_acquire);
            delete std::exchange(m_pHead, next);
            m_HeadIndex = 0;
        }
        return m_pHead->values[m_HeadIndex];
    }
    // Taking side: removes the oldest value; the queue must not be empty.
    void Pop()
    {
        Front() = T();
        ++m_HeadIndex;
        ++m_Popped;
    }

private:
    struct sSegment {
        std::array<T, kSegmentSize> values{};
        std::atomic<sSegment*> pNext{nullptr};
    };

    // The taking side's.
    sSegment* m_pHead;
    std::size_t m_HeadIndex = 0;
    uint64_t m_Popped = 0;
    // The producer's, on lines of their own.
    alignas(64) sSegment* m_pTail;
    std::size_t m_TailIndex = 0;
    alignas(64) std::atomic<uint64_t> m_Pushed{0};
};
