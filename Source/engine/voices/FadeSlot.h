#pragma once

#include "engine/voices/Voice.h"

#include <cstdint>

namespace vl
{

// The sound a voice was making when a note-on took it over (the same key struck again, or a
// steal): a copy of the voice that plays on for a few milliseconds while its level falls in a
// straight line to zero, so a restart never cuts a sound off from one sample to the next.
struct FadeSlot
{
    Voice voice;
    int32_t fadeLeft = 0; // samples still to play; 0 when the slot is free

    bool busy() const noexcept { return fadeLeft > 0; }
};

} // namespace vl
