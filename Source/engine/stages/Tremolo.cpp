#include "engine/stages/Tremolo.h"

#include "engine/dsp/Dsp.h"
#include "engine/dsp/FastMath.h"

#include <cmath>

namespace vl
{

void Tremolo::process (float* left, float* right, int numSamples, const EngineParams& params) noexcept
{
    if (! isOn (params))
        return;

    const float depth = params.tremDepth;
    const float stereoOffset = dsp::pi * params.tremStereo;
    // n keeps the average gain over a cycle at exactly 1 for every depth.
    const float norm = 1.0f / (1.0f - 0.5f * depth);

    for (int j = 0; j < numSamples; ++j)
    {
        const float p = dsp::advancePhase (phase, increment);
        const float sineLeft = fast::sin (dsp::twoPi * p);
        const float sineRight = fast::sin (dsp::twoPi * p + stereoOffset);
        left[j] *= norm * (1.0f - depth * (0.5f + 0.5f * sineLeft));
        right[j] *= norm * (1.0f - depth * (0.5f + 0.5f * sineRight));
    }
}

void Tremolo::rest (int numSamples, const EngineParams& params) noexcept
{
    if (isOn (params))
        for (int j = 0; j < numSamples; ++j)
            dsp::advancePhase (phase, increment);
}

} // namespace vl
