/*
 * Checks the ring buffer that carries MIDI events: it gives them back oldest first even after its
 * indices wrap, refuses a push when full, and forgets its contents on discard. Events are made as
 * note-ons whose frame field numbers them, so the order of the drained frames shows the order of
 * hand-over.
 */
#include "midi/MidiEventQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// Status 0x90 is a note-on on MIDI channel 1, with velocity 100.
vl::QueuedMidiEvent noteOnAt (std::uint32_t frame, std::uint8_t key)
{
    vl::QueuedMidiEvent event;
    event.frame = frame;
    event.bytes[0] = 0x90;
    event.bytes[1] = key;
    event.bytes[2] = 100;
    return event;
}

// drain hands each queued event to the callback; only the frames are kept, so the result shows the
// order.
std::vector<std::uint32_t> drainedFrames (vl::MidiEventQueue& queue)
{
    std::vector<std::uint32_t> frames;
    queue.drain ([&] (const vl::QueuedMidiEvent& event) { frames.push_back (event.frame); });
    return frames;
}

TEST (MidiEventQueue, HandsEventsOverOldestFirstAcrossTheWrap)
{
    auto queue = std::make_unique<vl::MidiEventQueue>();
    std::uint32_t next = 0;

    // Several rounds of uneven sizes carry the indices round the ring more than once.
    for (const std::size_t round : { 700u, 900u, 1024u, 3u, 1000u })
    {
        std::vector<std::uint32_t> expected;
        for (std::size_t i = 0; i < round; ++i, ++next)
        {
            // next % 128 keeps the key within MIDI's 0–127; pushes are asserted because each round
            // must fit, and the 1024 round needs room for at least 1024 events.
            ASSERT_TRUE (queue->push (noteOnAt (next, (std::uint8_t) (next % 128))));
            expected.push_back (next);
        }
        EXPECT_EQ (drainedFrames (*queue), expected) << "round of " << round;
    }
}

TEST (MidiEventQueue, WhenFullDropsTheNewestSoNoNoteOffComesWithoutItsNoteOn)
{
    auto queue = std::make_unique<vl::MidiEventQueue>();
    for (std::uint32_t i = 0; i < vl::MidiEventQueue::capacity; ++i)
        ASSERT_TRUE (queue->push (noteOnAt (i, 60)));

    // Once full, the new event is refused and the older ones stay.
    EXPECT_FALSE (queue->push (noteOnAt (99999, 61)));

    const auto frames = drainedFrames (*queue);
    ASSERT_EQ (frames.size(), vl::MidiEventQueue::capacity);
    EXPECT_EQ (frames.front(), 0u);
    // The survivors are exactly frames 0 through capacity - 1, so nothing old was overwritten.
    EXPECT_EQ (frames.back(), vl::MidiEventQueue::capacity - 1);
    EXPECT_TRUE (queue->push (noteOnAt (7, 62))) << "room again once drained";
}

TEST (MidiEventQueue, DiscardForgetsWhatIsQueued)
{
    vl::MidiEventQueue queue;
    queue.push (noteOnAt (1, 60));
    queue.push (noteOnAt (2, 61));
    // discard must empty the queue without calling anything, and the queue must take new events
    // afterwards.
    queue.discard();
    EXPECT_TRUE (drainedFrames (queue).empty());

    queue.push (noteOnAt (3, 62));
    EXPECT_EQ (drainedFrames (queue), std::vector<std::uint32_t> { 3 });
}

} // namespace
