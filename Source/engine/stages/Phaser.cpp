#include "engine/stages/Phaser.h"

#include "engine/dsp/Dsp.h"

#include <cmath>

namespace vl
{

namespace
{
constexpr float rightSweepOffset = 1.4f;
constexpr float feedbackScale = 0.7f;

// Bilinear-transform all-pass coefficient that puts -90 degrees at `hz`.
float allPassCoef (float sweep, float sampleRate) noexcept
{
    const float hz = 250.0f * std::pow (12.0f, sweep);
    const float t = std::tan (dsp::pi * hz / sampleRate);
    return (t - 1.0f) / (t + 1.0f);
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
        const float sweepLeft = 0.5f + 0.5f * std::sin (dsp::twoPi * p);
        const float sweepRight = 0.5f + 0.5f * std::sin (dsp::twoPi * p + rightSweepOffset);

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
