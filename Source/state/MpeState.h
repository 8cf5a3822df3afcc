#pragma once

#include "engine/expression/MpeZones.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vl
{

// MPE in a saved state: attributes on the root, written only while it is on, so a state at its
// defaults saves exactly as it did before MPE existed: "mpeLower" and "mpeUpper" (the zones'
// member channels, each left out at 0) and "mpeBendRange" (left out at 48 semitones).
void writeMpe (const MpeZones& zones, juce::ValueTree& state);

// Takes the attributes out of a restored state: the zones they give, or MPE off when there are
// none or any is not a plain number in range (a state that says nothing usable restores a new
// instance's setting).
MpeZones readMpe (juce::ValueTree& state);

// The zones as one int for an atomic, and back.
int packMpe (const MpeZones& zones) noexcept;
MpeZones unpackMpe (int packed) noexcept;

} // namespace vl
