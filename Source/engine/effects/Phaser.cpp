// Phaser: four first-order all-passes per channel with feedback, swept exponentially from
// 250 Hz to 3 kHz by one sine; the right sweep runs 1.4 rad ahead to spread the notches.
#include "engine/Dsp.h"
#include "engine/VorlEngine.h"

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

void VorlEngine::phaserSample (float& left, float& right) noexcept
{
    const float fs = params.sampleRate;
    const float mix = params.phMix;
    const float feedback = feedbackScale * params.phFb;

    const float p = dsp::advancePhase (phaserPhase, phaserInc);
    const float sweepLeft = 0.5f + 0.5f * std::sin (dsp::twoPi * p);
    const float sweepRight = 0.5f + 0.5f * std::sin (dsp::twoPi * p + rightSweepOffset);

    const float wetLeft = allPassChain (phaserL, allPassCoef (sweepLeft, fs), left + feedback * phaserFbL);
    const float wetRight = allPassChain (phaserR, allPassCoef (sweepRight, fs), right + feedback * phaserFbR);
    phaserFbL = wetLeft;
    phaserFbR = wetRight;

    left = (left + mix * wetLeft) / (1.0f + mix);
    right = (right + mix * wetRight) / (1.0f + mix);
}

} // namespace vl
