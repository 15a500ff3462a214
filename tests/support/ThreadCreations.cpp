#include "ThreadCreations.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace
{
std::atomic<std::uint64_t> created { 0 };

using Create = int (*) (pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

Create NextCreate() noexcept
{
    // The next definition after ours: the C library's, or a sanitizer's, which hands on
    // to the C library's in turn.
    static const auto next = reinterpret_cast<Create> (dlsym (RTLD_NEXT, "pthread_create"));
    return next;
}
} // namespace

std::uint64_t ThreadCreations::Count() noexcept { return created.load(); }

extern "C" int pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*start) (void*),
                               void* argument)
{
    const auto next = NextCreate();
    if (next == nullptr)
        return EAGAIN;

    const int result = next (thread, attributes, start, argument);
    if (result == 0)
        created.fetch_add (1);
    return result;
}
