#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

// glibc's own allocator, under the names it keeps for programs that replace malloc.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
}

namespace {
thread_local bool counting = false;
thread_local int64_t counted = 0;

void note()
{
    if (counting)
        counted += 1;
}
}  // namespace

AllocationCounter::AllocationCounter()
{
    counted = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = false;
}

int64_t AllocationCounter::count() const
{
    return counted;
}

// C libraries the meter calls (libopus, libpulse) allocate with malloc, not new: counted too.
extern "C" void* malloc(size_t size)
{
    note();
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    note();
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* p, size_t size)
{
    note();
    return __libc_realloc(p, size);
}

extern "C" void free(void* p)
{
    __libc_free(p);
}

void* operator new(size_t size)
{
    note();
    if (void* p = __libc_malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    __libc_free(p);
}

void operator delete(void* p, size_t) noexcept
{
    __libc_free(p);
}
