/*
 * Runs the FDN reverb as the room stage. refresh copies the record's room controls and fixed
 * design values into the reverb. process reverberates in place, and glide does the same while the
 * mix moves. running links the calls: it drops whenever the mix is 0, and the next call that finds
 * the room on again empties any sound left in the reverb and resets the intake.
 */
#include "engine/room/Room.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vl
{

void Room::prepare (float sampleRate)
{
    reverb.prepare (sampleRate);
    running = false;
    intake.prepare (0.02f, sampleRate);
    intake.snap (true);
}

void Room::refresh (const EngineParams& params) noexcept
{
    struct Setting
    {
        float& field;
        float value;
    };

    // Only these fields are compared. Width and mix, set below, change without a rebuild.
    const Setting roomSettings[] = {
        { reverb.size, params.revSize },   { reverb.decay, params.revDecay }, { reverb.predelayMs, 18.0f },
        { reverb.diffusion, 0.75f },       { reverb.earlyLevel, 0.25f },      { reverb.hfRatio, 0.4f },
        { reverb.lfRatio, 1.0f },          { reverb.lowCutHz, 150.0f },       { reverb.highCutHz, 9000.0f },
        { reverb.modDepth, 0.35f },        { reverb.modRate, 0.5f },
    };

    // Bit patterns, not values: any change at all, even -0 for 0, rebuilds the room.
    for (const auto& s : roomSettings)
    {
        if (std::memcmp (&s.field, &s.value, sizeof (float)) != 0)
            reverb.needsRebuild = true;
        s.field = s.value;
    }

    reverb.width = 1.1f;
    reverb.mix = params.revMix;
}

void Room::switchOn (bool fadeIn) noexcept
{
    if (! running)
    {
        // A reverb still holding sound from before the room went off would ring out again, so it
        // is emptied first.
        if (! reverb.isAtRest())
            reverb.clear();
        intake.snap (! fadeIn);
    }
    running = true;
}

bool Room::process (float* left, float* right, int numSamples, const EngineParams& params) noexcept
{
    running = running && isOn (params);
    if (! isOn (params))
        return false;

    switchOn (false);
    return reverb.process (left, right, numSamples);
}

// The reverb runs fully wet on what the intake lets in; the mix with the straight signal, equal
// power like the reverb's own, follows the glide at every sample.
bool Room::glide (float* left, float* right, int numSamples, const EngineParams& from, const EngineParams& to) noexcept
{
    // With the mix steady and the intake fully in, or the room off, the plain path serves. An
    // intake still moving takes this path even at a steady mix.
    if (from.revMix == to.revMix && (intake.isIn() || ! running))
        return process (left, right, numSamples, to);

    running = running && (isOn (from) || isOn (to));
    if (! (isOn (from) || isOn (to)))
        return false;

    switchOn (true);
    // Samples past maxGlideSamples are left untouched, since the dry copies hold only that many.
    const int n = std::min (numSamples, maxGlideSamples);
    std::copy (left, left + n, dryLeft.begin());
    std::copy (right, right + n, dryRight.begin());
    for (int j = 0; j < n; ++j)
    {
        const float share = intake.next (true);
        left[j] *= share;
        right[j] *= share;
    }

    // Fully wet for this run, so the blend below is the only dry path. The mix is restored for
    // later process calls.
    reverb.mix = 1.0f;
    reverb.process (left, right, n);
    reverb.mix = to.revMix;

    const auto mix = Ramp::across (from.revMix, to.revMix, n);
    for (int j = 0; j < n; ++j)
    {
        // Equal power: at m = 0.25, wet = 0.5 and dry ≈ 0.866, so wet² + dry² = 1.
        const float m = std::clamp (mix.at (j), 0.0f, 1.0f);
        const float wet = std::sqrt (m), dry = std::sqrt (1.0f - m);
        left[j] = wet * left[j] + dry * dryLeft[(size_t) j];
        right[j] = wet * right[j] + dry * dryRight[(size_t) j];
    }
    return false;
}

} // namespace vl
