#pragma once

#include "midi/ControllerMap.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vl
{

// The controller mappings in a saved state: a CONTROLLERS element of their own beside the
// parameters, <CC number="1" id="tremDepth"/> for each, which readers that do not know it skip.
inline constexpr const char* controllersTag = "CONTROLLERS";

// Adds the element to a state about to be saved, unless the map is the default one: a state at
// its defaults saves exactly as it did before mappings existed.
void writeControllers (const ControllerMap& map, juce::ValueTree& state);

// Takes the element out of a restored state and applies it. Without one the map is the default;
// an element with anything wrong in it (an unknown parameter, a controller that cannot be
// learned, a controller or parameter named twice) is ignored as a whole, which also gives the
// default.
void readControllers (juce::ValueTree& state, ControllerMap& map);

} // namespace vl
