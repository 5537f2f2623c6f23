#pragma once
// Whether the test program runs under a sanitizer: GCC says so with its own
// macros, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define KELT_TEST_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define KELT_TEST_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELT_TEST_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define KELT_TEST_TSAN 1
#endif
#endif
