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

    bool isSynced (const EngineParams& params) const noexcept { return isSwitchOn (params.*sync); }
};

// How an effect LFO's phase moves. Free, it runs at the rate knob's Hz. Synced, the knob picks a
// note value and a cycle lasts that many beats of the song's tempo; while the song plays, the
// phase at each sample is the fraction of the current cycle the song's position has reached, so
// a render that starts mid-song, a loop and a tempo change all find the LFO where a render from
// the song's start would have it.
namespace lfoClock
{

// Cycles per sample of a synced LFO at `bpm`.
float syncedIncrement (const EngineParams& params, const LfoControls& lfo, double bpm) noexcept;

// The phase a synced LFO that moves on by `increment` before each sample holds before the sample
// at song position `ppq`.
float syncedPhase (const EngineParams& params, const LfoControls& lfo, double ppq, float increment) noexcept;

// Cycles per sample; free, the knob's Hz exactly as it always was.
inline float increment (const EngineParams& params, const LfoControls& lfo, double bpm) noexcept
{
    return lfo.isSynced (params) ? syncedIncrement (params, lfo, bpm) : params.*lfo.rate / params.sampleRate;
}

// The song's transport before a stretch: a synced LFO takes its tempo, and while it plays its
// position; a free one is left alone.
inline void followSong (const EngineParams& params, const LfoControls& lfo, const Transport& song, double bpm, float& phase,
                        float& increment) noexcept
{
    if (! lfo.isSynced (params))
        return;
    increment = syncedIncrement (params, lfo, bpm);
    if (song.playing)
        phase = syncedPhase (params, lfo, song.ppq, increment);
}

} // namespace lfoClock

} // namespace vl
