#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace vlui
{

// A section's tempo-sync switch: a small button in its title strip, lit in the section's accent
// while the section's rate follows the song. The rate knob then shows a note value instead of Hz,
// so its text is redrawn whenever the switch turns, be it from the editor, the host's automation
// or a restored song.
class SyncSwitch
{
public:
    SyncSwitch (juce::AudioProcessorValueTreeState& parameters, const char* switchId, juce::Slider& rate, juce::Colour accent);

    // Redraws the rate's text if the switch turned since the last call; for the editor's tick.
    void followSwitch();

    juce::TextButton button { "SYNC" };

private:
    std::atomic<float>& value;
    juce::Slider& rate;
    bool shownOn = false;
    juce::AudioProcessorValueTreeState::ButtonAttachment attachment; // last: it lets go of the button first
};

} // namespace vlui
