#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>

namespace vr
{

// A host's transport playing the song from its start (ppq 0 at sample 0) at one tempo, in 4/4,
// given to a processor for as long as it exists. The renderer moves it to each block's first
// sample before the block.
class SongPlayHead final : public juce::AudioPlayHead
{
public:
    SongPlayHead (juce::AudioProcessor& playing, double tempo, double rate)
        : processor (playing), bpm (tempo), sampleRate (rate)
    {
        processor.setPlayHead (this);
    }

    ~SongPlayHead() override { processor.setPlayHead (nullptr); }

    void moveTo (int64_t sample) { position = sample; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        const double seconds = (double) position / sampleRate;
        const double ppq = seconds * bpm / 60.0;
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (position);
        info.setTimeInSeconds (seconds);
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (4.0 * std::floor (ppq / 4.0));
        return info;
    }

private:
    juce::AudioProcessor& processor;
    double bpm, sampleRate;
    int64_t position = 0;

    JUCE_DECLARE_NON_COPYABLE (SongPlayHead)
};

} // namespace vr
