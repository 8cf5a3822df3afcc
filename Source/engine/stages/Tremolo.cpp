/*
 * Modulates each channel's gain with a sine whose right channel is shifted by up to half a cycle.
 * controlsFor turns depth and stereo into per-sample constants. run applies them while advancing
 * the shared phase. process holds the controls fixed, glide ramps them across the stretch, and
 * rest only advances the phase.
 */
#include "engine/stages/Tremolo.h"

#include "engine/dsp/Dsp.h"
#include "engine/dsp/FastMath.h"
#include "engine/glide/Ramp.h"

#include <cmath>

namespace vl
{

namespace
{
struct TremoloControls
{
    float depth, stereoOffset, norm;
};

// Gain is 1 - d (0.5 + 0.5 sin), which averages to 1 - d / 2. With d = 1 the norm is 2, so the
// gain swings between 0 and 2. Stereo 1 shifts the right channel by pi, half a cycle.
TremoloControls controlsFor (float depth, float stereo) noexcept
{
    // n keeps the average gain over a cycle at exactly 1 for every depth.
    return { depth, dsp::pi * stereo, 1.0f / (1.0f - 0.5f * depth) };
}
} // namespace

template <typename ControlsAt>
void Tremolo::run (float* left, float* right, int numSamples, ControlsAt controlsAt) noexcept
{
    for (int j = 0; j < numSamples; ++j)
    {
        const TremoloControls c = controlsAt (j);
        const float p = dsp::advancePhase (phase, increment);
        const float sineLeft = fast::sin (dsp::twoPi * p);
        const float sineRight = fast::sin (dsp::twoPi * p + c.stereoOffset);
        left[j] *= c.norm * (1.0f - c.depth * (0.5f + 0.5f * sineLeft));
        right[j] *= c.norm * (1.0f - c.depth * (0.5f + 0.5f * sineRight));
    }
}

void Tremolo::process (float* left, float* right, int numSamples, const EngineParams& params) noexcept
{
    if (! isOn (params))
        return;

    const TremoloControls c = controlsFor (params.tremDepth, params.tremStereo);
    run (left, right, numSamples, [c] (int) { return c; });
}

void Tremolo::glide (float* left, float* right, int numSamples, const EngineParams& from, const EngineParams& to) noexcept
{
    // Unchanged controls take the steady path with `to`.
    if (from.tremDepth == to.tremDepth && from.tremStereo == to.tremStereo)
    {
        process (left, right, numSamples, to);
        return;
    }
    // If either end is on, the ramp runs, so the depth fades in or out rather than jumping.
    if (! (isOn (from) || isOn (to)))
        return;

    const auto depth = Ramp::across (from.tremDepth, to.tremDepth, numSamples);
    const auto stereo = Ramp::across (from.tremStereo, to.tremStereo, numSamples);
    run (left, right, numSamples, [&] (int j) { return controlsFor (depth.at (j), stereo.at (j)); });
}

void Tremolo::rest (int numSamples, const EngineParams& params) noexcept
{
    // Matches process, which leaves the phase still while the tremolo is off.
    if (isOn (params))
        for (int j = 0; j < numSamples; ++j)
            dsp::advancePhase (phase, increment);
}

} // namespace vl
