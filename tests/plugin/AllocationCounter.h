#pragma once

// Counts heap allocations and frees made by the current thread while an instance is alive.
// Global operator new and delete are replaced for the whole test binary to make this possible.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    int allocations() const;
    int frees() const;

private:
    int allocationsAtStart;
    int freesAtStart;
};
