#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vl
{
// A channel message of two or three bytes and the frame of its block it belongs to.
struct QueuedMidiEvent
{
    std::uint32_t frame = 0;
    std::uint8_t bytes[3] {};
    std::uint8_t size = 3;
};

// Hands MIDI from one real-time thread to another: a single producer pushes, a single consumer
// drains, neither waits, locks or allocates. When the consumer falls behind, new events are
// dropped rather than old ones overwritten, so a note-off is never seen without its note-on.
class MidiEventQueue
{
public:
    static constexpr std::size_t capacity = 1024; // a power of two

    // Producer side. Returns false (and drops the event) when the queue is full.
    bool push (const QueuedMidiEvent& event) noexcept
    {
        const auto write = writeIndex.load (std::memory_order_relaxed);
        if (write - readIndex.load (std::memory_order_acquire) >= capacity)
            return false;

        slots[write & mask] = event;
        writeIndex.store (write + 1, std::memory_order_release);
        return true;
    }

    // Consumer side: hands every queued event, oldest first, to `take`.
    template <typename Take>
    void drain (Take&& take) noexcept
    {
        auto read = readIndex.load (std::memory_order_relaxed);
        const auto write = writeIndex.load (std::memory_order_acquire);

        for (; read != write; ++read)
            take (slots[read & mask]);

        readIndex.store (read, std::memory_order_release);
    }

    // Consumer side: forgets what is queued, e.g. events that arrived while nothing played.
    void discard() noexcept
    {
        drain ([] (const QueuedMidiEvent&) {});
    }

private:
    static constexpr std::size_t mask = capacity - 1;
    static_assert ((capacity & mask) == 0, "capacity must be a power of two");

    std::array<QueuedMidiEvent, capacity> slots {};
    std::atomic<std::size_t> writeIndex { 0 };
    std::atomic<std::size_t> readIndex { 0 };
};
} // namespace vl
