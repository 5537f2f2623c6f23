#pragma once
// Message buffers below 64 KiB (positions, states, results) kept for reuse by
// size. The main loop makes a few such messages every cycle, and the clients'
// delivery threads let them go: from the allocator, each such pair would take the
// lock of the main loop's arena from two threads and, when they meet, put one of
// them to sleep in the kernel. Here a buffer let go waits on a free list of its
// size, under a lock that spins briefly, and the next message of that size takes it.
//
// Blocks are rounded up to kGranule bytes. At most kMaxIdleBytes wait on the lists;
// a block let go beyond that is freed. The shared pool lives as long as the process:
// a sender may let a buffer go at any time.

#include <array>
#include <cstddef>

#include "platform/adaptive_mutex.h"

namespace Halvik::KeltService::APIServer {

class cSmallBuffers {
public:
    static constexpr std::size_t kGranule = 64;
    // Blocks above this size come from the allocator and go back to it.
    static constexpr std::size_t kLargest = 64 * 1024;
    static constexpr std::size_t kMaxIdleBytes = 1u << 20;

    cSmallBuffers() = default;
    ~cSmallBuffers();
    cSmallBuffers(const cSmallBuffers&) = delete;
    cSmallBuffers& operator=(const cSmallBuffers&) = delete;

    // The process's pool.
    static cSmallBuffers& Shared();

    // A block of at least `bytes` bytes, aligned for any object.
    void* Allocate(std::size_t bytes);
    // Lets a block of Allocate(`bytes`) go.
    void Deallocate(void* block, std::size_t bytes);

    std::size_t IdleBytes() const;

private:
    struct sFree {
        sFree* pNext;
    };

    mutable platform::AdaptiveMutex m_csIdle;
    std::array<sFree*, kLargest / kGranule> m_Idle{};  // a free list for each rounded size
    std::size_t m_IdleBytes = 0;
};

// An allocator of the shared pool, for std::allocate_shared.
template <class T>
struct cSmallBufferAllocator {
    using value_type = T;

    cSmallBufferAllocator() = default;
    template <class U>
    cSmallBufferAllocator(const cSmallBufferAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t count)
    {
        return static_cast<T*>(cSmallBuffers::Shared().Allocate(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept
    {
        cSmallBuffers::Shared().Deallocate(block, count * sizeof(T));
    }
    template <class U>
    bool operator==(const cSmallBufferAllocator<U>&) const noexcept
    {
        return true;
    }
};

}  // namespace Halvik::KeltService::APIServer
