/*
 * Carries the live parameter record toward the host's in one glide at a time: retarget starts from
 * where the live record stands, advance moves the plain fields linearly and outputGain
 * geometrically, and the final step copies the target whole.
 */
#include "engine/glide/ParamGlide.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vl
{

namespace
{
// Bit patterns, so that -0 for 0 or a NaN counts as a change and the live record ends exactly
// on what the host wrote.
bool sameBits (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}
} // namespace

void ParamGlide::prepare (float sampleRate) noexcept
{
    // 0.02 s at 48 kHz is 960 samples; the floor of 1 keeps the progress division in advance
    // defined.
    length = std::max (1, (int32_t) std::lround (glideSeconds * sampleRate));
    samplesLeft = 0;
}

void ParamGlide::snapTo (const EngineParams& newTarget) noexcept
{
    live = start = target = newTarget;
    live.dirty = start.dirty = target.dirty = false;
    samplesLeft = 0;
}

bool ParamGlide::differsFrom (const EngineParams& other) const noexcept
{
    if (! sameBits (other.outputGain, target.outputGain) || ! sameBits (other.sampleRate, target.sampleRate))
        return true;
    for (const auto field : plainFields)
        if (! sameBits (other.*field, target.*field))
            return true;
    return false;
}

void ParamGlide::retarget (const EngineParams& newTarget) noexcept
{
    start = live;
    target = newTarget;
    target.dirty = false;
    // The rate jumps at once; advance never interpolates it.
    live.sampleRate = target.sampleRate;
    samplesLeft = length;
}

void ParamGlide::advance (int numSamples) noexcept
{
    if (samplesLeft <= 0)
        return;

    samplesLeft -= std::min (numSamples, samplesLeft);
    if (samplesLeft == 0)
    {
        live = target;
        return;
    }

    const float done = 1.0f - (float) samplesLeft / (float) length;
    for (const auto field : plainFields)
        live.*field = start.*field + (target.*field - start.*field) * done;

    // Both ends are positive: the output level never reaches silence.
    const bool bothAudible = start.outputGain > 0.0f && target.outputGain > 0.0f;
    // From 1 to 0.25, halfway gives 0.5, the geometric midpoint; a zero end uses the straight line
    // instead, since the ratio would be undefined.
    live.outputGain = bothAudible ? start.outputGain * std::pow (target.outputGain / start.outputGain, done)
                                  : start.outputGain + (target.outputGain - start.outputGain) * done;
}

} // namespace vl
