#include "Render.h"

#include <cstdlib>
#include <new>

// Counts the allocations the soak run asks about; otherwise the ordinary heap. Every plain and
// nothrow form is replaced, so that whatever one form allocates the matching delete frees (a
// sanitizer's own nothrow new freed by this delete is a mismatch).
void* operator new (std::size_t size)
{
    if (vr::countingAllocations)
        ++vr::allocationsSeen;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept
{
    if (p != nullptr && vr::countingAllocations)
        ++vr::allocationsSeen;
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept { operator delete (p); }

void* operator new[] (std::size_t size) { return operator new (size); }
void operator delete[] (void* p) noexcept { operator delete (p); }
void operator delete[] (void* p, std::size_t) noexcept { operator delete (p); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return operator new (size);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* p, const std::nothrow_t&) noexcept { operator delete (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { operator delete (p); }

int main (int argc, char* argv[])
{
    return vr::runRenderer (std::vector<std::string> (argv + 1, argv + argc));
}
