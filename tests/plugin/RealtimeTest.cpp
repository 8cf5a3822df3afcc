#include "AllocationCounter.h"
#include "ProcessorFixture.h"

#include <cmath>

namespace
{

// A busy performance: chords, pedal, bend, the mod wheel, a controller being learned, retriggers,
// stealing, all-notes-off, program changes (some naming no program), an on-screen key, a SysEx
// message and an MPE controller's expression, spread over one block.
juce::MidiBuffer busyBlock (int numSamples, int round)
{
    juce::MidiBuffer midi;
    auto add = [&] (int pos, juce::uint8 b0, juce::uint8 b1, juce::uint8 b2) {
        const juce::uint8 bytes[] = { b0, b1, b2 };
        midi.addEvent (bytes, 3, pos % std::max (numSamples, 1));
    };

    add (0, 0xB0, 64, round % 2 ? 0 : 127);
    for (int i = 0; i < 20; ++i)
        add (i * 7, 0x90, (juce::uint8) (30 + (i * 5 + round) % 70), (juce::uint8) (40 + i * 4));
    for (int i = 0; i < 8; ++i)
        add (100 + i * 11, 0xE0, 0, (juce::uint8) (i * 16));
    for (int i = 0; i < 10; ++i)
        add (200 + i * 5, 0x80, (juce::uint8) (30 + (i * 5 + round) % 70), 0);
    add (300, 0xB0, round % 3 ? 123 : 120, 0);
    add (150, 0xB0, 1, (juce::uint8) (round * 20));
    add (160, 0xB0, (juce::uint8) (70 + round), 100);

    for (const auto& [position, program] : { std::pair { 80, (round * 5) % 26 }, std::pair { 250, round * 9 } })
    {
        const juce::uint8 programChange[] = { (juce::uint8) (0xC0 | round), (juce::uint8) program };
        midi.addEvent (programChange, 2, position % std::max (numSamples, 1));
    }

    // An MPE controller: the configuration message on channel 1 (fifteen members, or none), a
    // member's bend range, notes on members with their own bend, pressure and timbre, and keys
    // pressed after the stroke.
    for (const auto& [controller, value] : { std::pair { 101, 0 }, { 100, 6 }, { 6, round % 4 == 3 ? 0 : 15 } })
        add (10, 0xB0, (juce::uint8) controller, (juce::uint8) value);
    for (const auto& [controller, value] : { std::pair { 101, 0 }, { 100, 0 }, { 6, 24 + round }, { 38, 0 } })
        add (12, 0xB2, (juce::uint8) controller, (juce::uint8) value);
    for (int member = 1; member < 16; member += 3)
    {
        const auto channel = (juce::uint8) member;
        add (20 + member, (juce::uint8) (0xB0 | channel), 74, (juce::uint8) (member * 8));
        add (21 + member, (juce::uint8) (0x90 | channel), (juce::uint8) (48 + member), 90);
        add (60 + member, (juce::uint8) (0xE0 | channel), (juce::uint8) (round * 20), (juce::uint8) (member * 8));
        add (70 + member, (juce::uint8) (0xD0 | channel), (juce::uint8) (round * 25), 0);
        add (90 + member, (juce::uint8) (0xA0 | channel), (juce::uint8) (48 + member), (juce::uint8) (127 - round * 20));
        add (400 + member, (juce::uint8) (0x80 | channel), (juce::uint8) (48 + member), 0);
    }

    const juce::uint8 sysex[] = { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0x00, 0x11, 0x22, 0x33, 0xF7 };
    midi.addEvent (sysex, (int) sizeof (sysex), 50 % std::max (numSamples, 1));
    return midi;
}

TEST_F (ProcessorTest, ProcessBlockNeverTouchesTheHeap)
{
    struct Case
    {
        int channels, samples;
    };
    // Stereo and mono, from one sample up to the announced block size.
    const Case cases[] = { { 2, blockSize }, { 1, blockSize }, { 2, 1 }, { 1, 37 }, { 2, 0 }, { 1, 333 } };
    HostPlayHead host;
    processor->setPlayHead (&host);

    for (const auto& c : cases)
    {
        for (int round = 0; round < 6; ++round)
        {
            juce::AudioBuffer<float> buffer (c.channels, c.samples);
            auto midi = busyBlock (c.samples, round);
            processor->keyboardState.noteOn (1, 60 + round, 0.7f);
            processor->keyboardState.noteOff (1, 60 + round, 0.0f);
            // Every control moves, stages switch on and off, and a host program change lands:
            // the block glides, crossfades and clears delay lines.
            for (auto* parameter : processor->getParameters())
                parameter->setValueNotifyingHost (round % 3 == 0 ? 0.0f : std::fmod (0.37f * (float) (round + parameter->getParameterIndex()), 1.0f));
            if (round == 4)
                processor->setCurrentProgram (18);
            processor->controllers.startLearning (round);
            processor->publishControllerValues(); // the message thread's part, between blocks
            if (round % 3 == 1)
                processor->setMpe (round == 1 ? vl::MpeZones::standard() : vl::MpeZones { 3, 9, 12 });
            std::string problem;
            ASSERT_TRUE (processor->setTuning (round % 2 == 0 ? vl::TuningFiles { "19 equal steps\n 1\n 63.158\n", {} } : vl::TuningFiles {}, problem))
                << problem;
            host.set (round % 2 == 1, 60.0 + 25.0 * round, 3.7 * round); // playing and stopped, the synced LFOs following

            ScopedAllocationCounter counter;
            processor->processBlock (buffer, midi);
            ASSERT_EQ (counter.allocations(), 0) << c.channels << " channels, " << c.samples << " samples, round " << round;
            ASSERT_EQ (counter.frees(), 0) << c.channels << " channels, " << c.samples << " samples, round " << round;
        }
    }
}

TEST (AllocationCounter, SeesAnAllocationOnThisThread)
{
    ScopedAllocationCounter counter;
    int* volatile p = new int (3); // volatile: the pair may not be elided
    delete p;
    EXPECT_EQ (counter.allocations(), 1);
    EXPECT_EQ (counter.frees(), 1);
}

} // namespace
