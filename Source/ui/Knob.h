#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace vlui
{

// One parameter's control: a rotary slider with its value box, and a caption above it.
// The attachment is declared last so it lets go of slider and parameter first.
struct Knob
{
    juce::Slider slider;
    juce::Label label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

// A titled panel of knobs; the editor owns the knobs, a section only points at them.
struct Section
{
    juce::String title;
    std::vector<Knob*> knobs;
    juce::Rectangle<int> area;
};

} // namespace vlui
