#pragma once

#include <array>
#include <atomic>

namespace vl
{

// Hands a value too large for one atomic from one writer thread to the audio thread: three
// copies, one the writer fills, one the reader holds and one between them that the two swap with
// a single atomic exchange. Neither side ever waits, locks or allocates; a reader that looks
// after several writes takes the newest.
template <typename T>
class LatestValue
{
public:
    // Writer: one thread at a time.
    void publish (const T& value) noexcept
    {
        slots[(size_t) back] = value;
        back = middle.exchange (back | freshBit, std::memory_order_acq_rel) & indexMask;
    }

    // Reader: the value published since the last call, or nullptr. It stays valid until the next.
    const T* take() noexcept
    {
        if ((middle.load (std::memory_order_acquire) & freshBit) == 0)
            return nullptr;
        front = middle.exchange (front, std::memory_order_acq_rel) & indexMask;
        return &slots[(size_t) front];
    }

private:
    static constexpr int indexMask = 3, freshBit = 4;
    std::array<T, 3> slots {};
    int back = 0, front = 1;
    std::atomic<int> middle { 2 };
};

} // namespace vl
