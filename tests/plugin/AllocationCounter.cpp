/*
 * Replaces the global operator new and delete so that the current thread's heap traffic can be
 * counted. Every new goes through allocate and every delete through release. These bump
 * thread-local totals only while at least one ScopedAllocationCounter is alive on that thread. A
 * counter snapshots the totals when it is built and reports the difference. The totals are never
 * reset, so nested counters each see only what happened since their own start.
 */
#include "AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
// A depth rather than a flag, so an inner counter ending does not stop an outer one from counting.
thread_local int countingDepth = 0;
thread_local int allocationCount = 0;
thread_local int freeCount = 0;

void* allocate (std::size_t size, std::size_t alignment = 0)
{
    if (countingDepth > 0)
        ++allocationCount;

    // Zero-byte requests become one byte, so malloc returns a real pointer instead of a possible
    // null that the throwing forms would turn into bad_alloc.
    if (size == 0)
        size = 1;

    void* p = nullptr;
    // malloc already aligns to max_align_t, so posix_memalign is needed only above that. Both
    // results go back through free.
    if (alignment > alignof (std::max_align_t))
    {
        if (posix_memalign (&p, alignment, size) != 0)
            p = nullptr;
    }
    else
    {
        p = std::malloc (size);
    }
    return p;
}

void release (void* p) noexcept
{
    // Deleting null is not counted as a free.
    if (p != nullptr && countingDepth > 0)
        ++freeCount;
    std::free (p);
}

// Serves the throwing forms of new; the nothrow forms call allocate directly and may return null.
void* allocateOrThrow (std::size_t size, std::size_t alignment = 0)
{
    if (void* p = allocate (size, alignment))
        return p;
    throw std::bad_alloc();
}
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter() : allocationsAtStart (allocationCount), freesAtStart (freeCount)
{
    ++countingDepth;
}

ScopedAllocationCounter::~ScopedAllocationCounter() { --countingDepth; }

int ScopedAllocationCounter::allocations() const { return allocationCount - allocationsAtStart; }
int ScopedAllocationCounter::frees() const { return freeCount - freesAtStart; }

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateOrThrow (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateOrThrow (size, (std::size_t) a); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
