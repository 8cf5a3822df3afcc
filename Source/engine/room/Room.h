#pragma once

#include "engine/glide/Ramp.h"
#include "engine/record/EngineParams.h"
#include "engine/room/SornEngine.h"

#include <array>

namespace vl
{

// The room stage: the FDN reverb, set from the record's three room controls and the room's
// fixed design values. With the reverb at exactly 0 the room is off and costs nothing; switched
// on again it starts empty, never ringing with what it held, and while the engine plays it lets
// the signal in over 20 ms, so its first echoes rise instead of starting with a click.
class Room
{
public:
    static bool isOn (const EngineParams& params) noexcept { return params.revMix > 0.0f; }

    void prepare (float sampleRate);

    // Writes the settings; a change to one that shapes the room asks for a rebuild.
    void refresh (const EngineParams& params) noexcept;

    // Reverberates the stretch in place (numSamples < 1: only a pending rebuild). Returns true
    // when the stretch was left as it was: the room was off, or at rest with a silent stretch.
    bool process (float* left, float* right, int numSamples, const EngineParams& params) noexcept;

    // The same while the mix moves from `from` to `to` across a stretch of at most
    // maxGlideSamples, the reverb's own settings being this refresh's.
    bool glide (float* left, float* right, int numSamples, const EngineParams& from, const EngineParams& to) noexcept;

    // Off, or nothing left ringing.
    bool isAtRest() const noexcept { return ! running || reverb.isAtRest(); }

    bool isFading() const noexcept { return running && ! intake.isIn(); }

    static constexpr int maxGlideSamples = 32;

    sn::SornEngine reverb;
    bool running = false; // on at the last stretch
    SwitchFade intake;    // how much of the signal goes into the room

private:
    void switchOn (bool fadeIn) noexcept;
    std::array<float, maxGlideSamples> dryLeft {}, dryRight {};
};

} // namespace vl
