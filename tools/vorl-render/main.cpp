#include "Render.h"

#include <cstdlib>
#include <new>

// Counts the allocations the soak run asks about; otherwise the ordinary heap.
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

int main (int argc, char* argv[])
{
    return vr::runRenderer (std::vector<std::string> (argv + 1, argv + argc));
}
