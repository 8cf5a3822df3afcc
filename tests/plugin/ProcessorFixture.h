#pragma once

#include "PluginProcessor.h"
#include "state/SavedState.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

// A processor prepared as a host would, with helpers to feed it blocks of MIDI.
struct MidiEvent
{
    int position;
    juce::uint8 b0, b1, b2;
};

inline juce::MidiBuffer makeMidi (std::initializer_list<MidiEvent> events)
{
    juce::MidiBuffer midi;
    for (const auto& e : events)
    {
        const juce::uint8 bytes[] = { e.b0, e.b1, e.b2 };
        midi.addEvent (bytes, 3, e.position);
    }
    return midi;
}

// A block in the saved-state layout around any text, with any length field.
inline juce::MemoryBlock stateBlockAround (const std::string& text, std::optional<juce::int32> lengthField = {})
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt ((int) vl::stateMagic);
    out.writeInt (lengthField.value_or ((juce::int32) text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return block;
}

// Every change and gesture the host hears of, by parameter index.
struct HostListener : juce::AudioProcessorListener
{
    std::map<int, float> lastValue;
    int gesturesBegun = 0, gesturesEnded = 0;
    int parameterInfoChanges = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { lastValue[index] = value; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        parameterInfoChanges += details.parameterInfoChanged;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gesturesBegun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gesturesEnded; }
};

// A host's transport, set by the test between blocks.
struct HostPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;

    juce::Optional<PositionInfo> getPosition() const override { return position; }

    void set (bool playing, double bpm, double ppq)
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        position = info;
    }
};

class ProcessorTest : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    std::unique_ptr<VorlProcessor> processor;

    void SetUp() override { freshProcessor(); }

    // A new processor, prepared: nothing left over from earlier blocks.
    void freshProcessor()
    {
        processor = std::make_unique<VorlProcessor>();
        processor->prepareToPlay (sampleRate, blockSize);
    }

    vl::VorlEngine& engine() const { return processor->engine; }

    // Runs one block and returns it; the MIDI buffer is consumed.
    juce::AudioBuffer<float> run (std::initializer_list<MidiEvent> events, int numSamples = blockSize, int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, numSamples);
        buffer.clear();
        auto midi = makeMidi (events);
        processor->processBlock (buffer, midi);
        EXPECT_TRUE (midi.isEmpty());
        return buffer;
    }

    float plain (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    // All plain values in parameter order.
    std::vector<float> allValues() const
    {
        std::vector<float> values;
        for (const auto& spec : vl::parameterSpecs)
            values.push_back (plain (spec.id));
        return values;
    }

    void setParameter (const char* id, float plainValue)
    {
        auto* p = processor->parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    // Every parameter to a random position, repeatably for a seed.
    void randomiseParameters (unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        for (auto* p : processor->getParameters())
            p->setValueNotifyingHost (unit (rng));
    }

    int activeVoices() const
    {
        int n = 0;
        for (const auto& v : engine().voices)
            n += v.active;
        return n;
    }

    const vl::Voice* voiceFor (int key) const
    {
        for (const auto& v : engine().voices)
            if (v.active && v.note == key)
                return &v;
        return nullptr;
    }
};
