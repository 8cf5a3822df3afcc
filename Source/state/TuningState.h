#pragma once

#include "tuning/TuningFiles.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vl
{

// The tuning in a saved state: a TUNING element beside the parameters whose "scale" and "mapping"
// attributes hold the files' text, each left out when empty. No element at all for equal
// temperament, so a state at its defaults saves exactly as it did before tunings existed.
inline constexpr const char* tuningTag = "TUNING";

void writeTuning (const TuningFiles& files, juce::ValueTree& state);

// Takes the element out of a restored state: its texts, or equal temperament without one. Two
// elements are as unreadable as a broken one, and give equal temperament too.
TuningFiles readTuning (juce::ValueTree& state);

} // namespace vl
