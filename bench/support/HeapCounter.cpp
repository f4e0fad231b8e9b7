#include "HeapCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <malloc.h>

// glibc's own entry points; the program's malloc and friends below take the
// place of the library's for every object of the process.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void Added(void* p)
{
    if (!p)
        return;
    std::size_t now = g_live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void Removed(void* p)
{
    if (p)
        g_live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* malloc(size_t n)
{
    void* p = __libc_malloc(n);
    Added(p);
    return p;
}

void* calloc(size_t n, size_t size)
{
    void* p = __libc_calloc(n, size);
    Added(p);
    return p;
}

void* realloc(void* old, size_t n)
{
    Removed(old);
    void* p = __libc_realloc(old, n);
    if (p)
        Added(p);
    else if (old && n)
        Added(old);  // the old block stays
    return p;
}

void free(void* p)
{
    Removed(p);
    __libc_free(p);
}

void* memalign(size_t alignment, size_t n)
{
    void* p = __libc_memalign(alignment, n);
    Added(p);
    return p;
}

void* aligned_alloc(size_t alignment, size_t n)
{
    return memalign(alignment, n);
}

int posix_memalign(void** out, size_t alignment, size_t n)
{
    void* p = memalign(alignment, n);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

}  // extern "C"

namespace heapcounter {

std::size_t Live() { return g_live.load(std::memory_order_relaxed); }

void ResetPeak() { g_peak.store(Live(), std::memory_order_relaxed); }

std::size_t Peak() { return g_peak.load(std::memory_order_relaxed); }

}  // namespace heapcounter
