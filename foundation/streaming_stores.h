#pragma once
// Stores that go around the caches, for a large buffer written once here and read
// by another thread (a client's sender): no line of it is read in before it is
// overwritten, and the writer's cache keeps its own working set. Where the
// processor has no such stores they are plain copies.
//
// `dst` is 16-byte aligned. Call StreamFence once the buffer is written, before
// it is handed on: it orders these stores before every later one.

#include <atomic>
#include <cstddef>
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

inline void StreamFence()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
    std::atomic_thread_fence(std::memory_order_release);
}
