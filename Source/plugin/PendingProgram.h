#pragma once

#include <atomic>

namespace vl
{

// Carries a program chosen by MIDI from the audio thread, which has already played it, to the
// message thread, which makes it the current program: one atomic, so neither side waits, locks
// or allocates. Programs chosen faster than the message thread looks count as the last one.
class PendingProgram
{
public:
    static constexpr int none = -1;

    // Audio thread. Everything written before this call is seen by the thread that takes it.
    void post (int program) noexcept { pending.store (program, std::memory_order_release); }

    // Message thread: the program posted since the last call, or none.
    int take() noexcept { return pending.exchange (none, std::memory_order_acq_rel); }

private:
    std::atomic<int> pending { none };
};

} // namespace vl
