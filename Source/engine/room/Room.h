#pragma once

#include "engine/record/EngineParams.h"
#include "engine/room/SornEngine.h"

namespace vl
{

// The room stage: the FDN reverb, set from the record's three room controls and the room's
// fixed design values.
class Room
{
public:
    void prepare (float sampleRate) { reverb.prepare (sampleRate); }

    // Writes the settings; a change to one that shapes the room asks for a rebuild.
    void refresh (const EngineParams& params) noexcept;

    // Reverberates the stretch in place (numSamples < 1: only a pending rebuild). Returns true
    // when the room was at rest and the stretch silent: it is then left as it was.
    bool process (float* left, float* right, int numSamples) noexcept { return reverb.process (left, right, numSamples); }

    bool isAtRest() const noexcept { return reverb.isAtRest(); }

    sn::SornEngine reverb;
};

} // namespace vl
