#include "engine/stages/Phaser.h"

#include "engine/dsp/Dsp.h"
#include "engine/dsp/FastMath.h"

#include <cmath>

namespace vl
{

namespace
{
constexpr float rightSweepOffset = 1.4f;
constexpr float feedbackScale = 0.7f;
constexpr float log2Of12 = 3.5849625f;

// Bilinear-transform all-pass coefficient that puts -90 degrees at `hz`: (t - 1) / (t + 1) with
// t = tan(pi hz / fs), worked out as (sin - cos) / (sin + cos) of that angle.
float allPassCoef (float sweep, float sampleRate) noexcept
{
    const float hz = 250.0f * fast::exp2 (sweep * log2Of12); // 250 x 12^sweep
    const float angle = dsp::pi * hz / sampleRate;
    const float s = fast::sin (angle), c = fast::cos (angle);
    return (s - c) / (s + c);
}

float allPassChain (std::array<float, 4>& states, float a, float u) noexcept
{
    for (auto& v : states)
    {
        const float y = a * u + v;
        v = u - a * y;
        u = y;
    }
    return u;
}
} // namespace

void Phaser::prepare() noexcept
{
    statesL = {};
    statesR = {};
    feedbackL = feedbackR = 0.0f;
    phase = 0.0f;
}

void Phaser::refresh (const EngineParams& params) noexcept
{
    increment = params.phRate / params.sampleRate;
}

void Phaser::process (float* left, float* right, int numSamples, const EngineParams& params) noexcept
{
    if (! isOn (params))
        return;

    const float fs = params.sampleRate;
    const float mix = params.phMix;
    const float feedback = feedbackScale * params.phFb;

    for (int j = 0; j < numSamples; ++j)
    {
        const float p = dsp::advancePhase (phase, increment);
        const float sweepLeft = 0.5f + 0.5f * fast::sin (dsp::twoPi * p);
        const float sweepRight = 0.5f + 0.5f * fast::sin (dsp::twoPi * p + rightSweepOffset);

        const float wetLeft = allPassChain (statesL, allPassCoef (sweepLeft, fs), left[j] + feedback * feedbackL);
        const float wetRight = allPassChain (statesR, allPassCoef (sweepRight, fs), right[j] + feedback * feedbackR);
        feedbackL = wetLeft;
        feedbackR = wetRight;

        left[j] = (left[j] + mix * wetLeft) / (1.0f + mix);
        right[j] = (right[j] + mix * wetRight) / (1.0f + mix);
    }
}

bool Phaser::isAtRest (const EngineParams& params) const noexcept
{
    return ! isOn (params)
           || (dsp::allZero (statesL.data(), statesL.size()) && dsp::allZero (statesR.data(), statesR.size())
               && feedbackL == 0.0f && feedbackR == 0.0f);
}

void Phaser::rest (int numSamples, const EngineParams& params) noexcept
{
    if (isOn (params))
        for (int j = 0; j < numSamples; ++j)
            dsp::advancePhase (phase, increment);
}

} // namespace vl
