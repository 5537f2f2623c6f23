#pragma once
// Stores that go around the caches, for a large buffer written once here and read
// by another thread (a client's sender): no line of it is read in before it is
// overwritten, and the writer's cache keeps its own working set. Where the
// processor has no such stores they are plain copies.
//
// StreamBlock and StreamZeroBlock take a 16-byte aligned `dst`. Call StreamFence once the buffer is written,
// before it is handed on: it orders these stores before every later one.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline constexpr std::size_t kStreamBlockBytes = 16;

// Copies the 16 bytes at `src` (any alignment) to `dst`.
inline void StreamBlock(void* dst, const void* src)
{
#if defined(__SSE2__)
    _mm_stream_si128(static_cast<__m128i*>(dst), _mm_loadu_si128(static_cast<const __m128i*>(src)));
#else
    std::memcpy(dst, src, kStreamBlockBytes);
#endif
}

// Zeroes the 16 bytes at `dst`.
inline void StreamZeroBlock(void* dst)
{
#if defined(__SSE2__)
    _mm_stream_si128(static_cast<__m128i*>(dst), _mm_setzero_si128());
#else
    std::memset(dst, 0, kStreamBlockBytes);
#endif
}

// Copies `size` bytes from `src` to `dst` (any alignment of either): the whole
// blocks with streaming stores, the bytes before and after them plainly.
inline void StreamCopy(void* dst, const void* src, std::size_t size)
{
    auto* to = static_cast<unsigned char*>(dst);
    const auto* from = static_cast<const unsigned char*>(src);
    const std::size_t head =
        std::min(size, (kStreamBlockBytes - reinterpret_cast<std::uintptr_t>(to) % kStreamBlockBytes) %
                           kStreamBlockBytes);
    std::memcpy(to, from, head);
    std::size_t done = head;
    for (; done + kStreamBlockBytes <= size; done += kStreamBlockBytes) StreamBlock(to + done, from + done);
    std::memcpy(to + done, from + done, size - done);
}

inline void StreamFence()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
    std::atomic_thread_fence(std::memory_order_release);
}
