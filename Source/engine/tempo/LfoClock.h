#pragma once

#include "engine/record/EngineParams.h"
#include "engine/tempo/Transport.h"

namespace vl
{

// An effect LFO's two controls: its rate knob and the switch that syncs it to the song.
struct LfoControls
{
    float EngineParams::*rate;
    float EngineParams::*sync;
    int rateParameter; // the rate's index in the parameter table, for its range and skew

    bool isSynced (const EngineParams& params) const noexcept { return params.*sync >= 0.5f; }
};

// How an effect LFO's phase moves. Free, it runs at the rate knob's Hz. Synced, the knob picks a
// note value and a cycle lasts that many beats of the song's tempo; while the song plays, the
// phase at each sample is the fraction of the current cycle the song's position has reached, so
// a render that starts mid-song, a loop and a tempo change all find the LFO where a render from
// the song's start would have it.
namespace lfoClock
{

// Cycles per sample.
float increment (const EngineParams& params, const LfoControls& lfo, double bpm) noexcept;

// While the song plays, a synced LFO that moves on by `increment` before each sample takes the
// phase that gives the stretch's first sample the song's position; otherwise `phase` runs on.
void followSong (const EngineParams& params, const LfoControls& lfo, const Transport& song, float increment,
                 float& phase) noexcept;

} // namespace lfoClock

} // namespace vl
