#pragma once

#include "params/ParameterSpecs.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vl
{

// The automatable parameters, flat and in host order. A rate with a sync switch shows the note
// value it picks while the switch is on.
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// The text a parameter shows for a plain value.
juce::String formatValue (TextFormat format, float value);

// Reads typed or host text back as a plain value. Text in the parameter's own format reads back
// to the value it shows ("45%" is 0.45, "250 ms" is 0.25 s, "x1.00" is 1); a bare number is
// taken as a plain value; a switch also reads "On" and "Off". Anything that is not a number, NaN
// included, reads as 0.
float parseValue (TextFormat format, const juce::String& text);

} // namespace vl
