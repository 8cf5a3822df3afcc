#pragma once

#include "engine/tempo/Transport.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vl
{

// The song as the engine needs it from the host's play head for this block: tempo, position in
// quarter notes and whether it plays. No play head, or a host that does not say, gives a stopped
// transport with no tempo: the engine keeps the last tempo it heard and its LFOs run free.
Transport readHostTransport (juce::AudioPlayHead* playHead);

} // namespace vl
