#pragma once

#include "params/ParameterSpecs.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vl
{

// The 32 automatable parameters, flat and in host order.
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// The text a parameter shows for a plain value.
juce::String formatValue (TextFormat format, float value);

} // namespace vl
