// The audio thread plays while another thread does all a host and an editor do at once:
// automation, program changes, state save and restore, meter reads, on-screen keyboard notes,
// MIDI queued from outside the callback as the standalone application's JACK port does, and
// MIDI learn: knobs learning and forgetting controllers that move them, their moves and the
// programs MIDI chose published.
// Built with ThreadSanitizer, this finds data races; built normally, it still checks the output.
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace
{

TEST (Concurrency, PlayingWhileTheHostAndEditorWork)
{
    VorlProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> done { false };
    std::atomic<bool> sane { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        std::mt19937 rng (1);
        for (int block = 0; block < 3000; ++block)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 30 + (int) (rng() % 70), (juce::uint8) (1 + rng() % 127)), (int) (rng() % 256));
            if (block % 5 == 0)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, block % 10 ? 0 : 127), 100);
            if (block % 7 == 0)
                midi.addEvent (juce::MidiMessage::pitchWheel (1, (int) (rng() % 16384)), 10);
            if (block % 3 == 0)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1 + (int) (rng() % 20), (int) (rng() % 128)), 50);
            if (block % 11 == 0)
                midi.addEvent (juce::MidiMessage::programChange (1, (int) (rng() % 32)), 150);
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (! (std::abs (buffer.getSample (c, i)) <= 1.0f))
                        sane = false;
        }
        done = true;
    });

    std::mt19937 rng (2);
    const auto& parameters = processor.getParameters();
    juce::MemoryBlock state;
    float meterSum = 0.0f;
    int rounds = 0;
    while (! done)
    {
        ++rounds;
        parameters[(int) (rng() % (unsigned) parameters.size())]->setValueNotifyingHost ((float) (rng() % 1000) / 999.0f);
        if (rounds % 50 == 0)
            processor.setCurrentProgram ((int) (rng() % 26));
        if (rounds % 80 == 0)
            processor.getStateInformation (state);
        if (rounds % 80 == 40 && state.getSize() > 0)
            processor.setStateInformation (state.getData(), (int) state.getSize());
        if (rounds % 10 == 0)
        {
            processor.keyboardState.noteOn (1, 40 + (int) (rng() % 40), 0.8f);
            processor.keyboardState.allNotesOff (1);
        }
        if (rounds % 3 == 0)
        {
            vl::QueuedMidiEvent event;
            event.frame = rng() % 256;
            event.bytes[0] = rounds % 6 == 0 ? 0x90 : 0x80;
            event.bytes[1] = (juce::uint8) (40 + rng() % 40);
            event.bytes[2] = 90;
            processor.externalMidi.push (event);
        }
        if (rounds % 4 == 0)
        {
            processor.controllers.startLearning ((int) (rng() % vl::numParameters));
            processor.controllers.forget ((int) (rng() % vl::numParameters));
            processor.publishControllerValues();
        }
        for (const auto& level : processor.keyLevels)
            meterSum += level.load();
        meterSum += processor.outputPeak.load() + processor.cpuLoad.load();
        std::this_thread::yield();
    }
    audio.join();

    EXPECT_TRUE (sane.load()) << "output left [-1, 1] or was not finite";
    EXPECT_TRUE (std::isfinite (meterSum));
    EXPECT_GT (rounds, 100) << "the host thread got to do its work";
}

} // namespace
