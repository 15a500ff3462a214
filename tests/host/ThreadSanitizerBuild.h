#pragma once

// QUELL_THREAD_SANITIZER is 1 in a build instrumented by the thread sanitizer, where the
// stress tests take fewer steps: every step there is many times slower.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUELL_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QUELL_THREAD_SANITIZER 1
#endif
