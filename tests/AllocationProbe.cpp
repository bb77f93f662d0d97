/*
 * Replaces the C allocation functions with versions that count a call and pass it on to glibc. The
 * count and the switch belong to the thread, not to the probe object: the constructor clears and
 * starts them, the destructor stops them. A second probe on the same thread would therefore
 * restart the first one's count, so use one at a time.
 */
#include "AllocationProbe.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CANTABEL_ALLOCATION_PROBE 0
#else
#define CANTABEL_ALLOCATION_PROBE 1
#endif

#if CANTABEL_ALLOCATION_PROBE
// glibc's own entry points; the test program replaces the public names so
// that every allocation of the process passes through the counter.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
thread_local bool watching = false;
thread_local long counted = 0;

inline void note()
{
    if (watching)
        ++counted;
}
} // namespace

extern "C" void* malloc (size_t n)
{
    note();
    return __libc_malloc (n);
}

extern "C" void* calloc (size_t count, size_t n)
{
    note();
    return __libc_calloc (count, n);
}

extern "C" void* realloc (void* p, size_t n)
{
    // Counts once, whether the block grows in place or moves.
    note();
    return __libc_realloc (p, n);
}

extern "C" void free (void* p)
{
    // Freeing null releases nothing, so it does not count.
    if (p != nullptr)
        note();
    __libc_free (p);
}

extern "C" void* aligned_alloc (size_t alignment, size_t n)
{
    note();
    return __libc_memalign (alignment, n);
}

extern "C" int posix_memalign (void** out, size_t alignment, size_t n)
{
    note();
    void* p = __libc_memalign (alignment, n);
    // The error goes back as the return value, and *out is left alone.
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
#endif

namespace cantabel::test
{
#if CANTABEL_ALLOCATION_PROBE
AllocationProbe::AllocationProbe()
{
    // Cleared before watching starts, so an earlier probe's count does not carry over.
    counted = 0;
    watching = true;
}

AllocationProbe::~AllocationProbe()
{
    watching = false;
}

long AllocationProbe::count() const
{
    return counted;
}

bool AllocationProbe::available()
{
    return true;
}
#else
AllocationProbe::AllocationProbe() = default;
AllocationProbe::~AllocationProbe() = default;
long AllocationProbe::count() const
{
    return 0;
}
bool AllocationProbe::available()
{
    return false;
}
#endif
} // namespace cantabel::test
