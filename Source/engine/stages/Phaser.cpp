/*
 * Runs four first-order all-passes in series on each channel, with the cascade's last output fed
 * back into its input on the next sample, and blends that wet signal with the dry. process and
 * glide decide whether the stage runs, switchOn clears the state on an off-to-on change, and run
 * does the work with the mix given per sample. The all-pass states, the feedback values and the
 * sweep phase live in the members and carry from one stretch to the next. rest moves only the
 * phase, so the sweep stays where process would have left it.
 */
#include "engine/stages/Phaser.h"

#include "engine/dsp/Dsp.h"
#include "engine/dsp/FastMath.h"
#include "engine/dsp/StereoLanes.h"
#include "engine/glide/Ramp.h"

#include <cmath>

namespace vl
{

namespace
{
using vl::lanes::pair;

constexpr float rightSweepOffset = 1.4f;
constexpr float feedbackScale = 0.7f;
// log2 of 12, so exp2 (sweep × log2Of12) is 12^sweep: sweep 0 gives 250 Hz and sweep 1 gives 3000
// Hz.
constexpr float log2Of12 = 3.5849625f;

// Bilinear-transform all-pass coefficients that put -90 degrees at each channel's sweep:
// (t - 1) / (t + 1) with t = tan(pi hz / fs) and hz = 250 x 12^sweep, worked out as
// (sin - cos) / (sin + cos) of that angle. Left and right side by side.
simd::Float4 allPassCoefs (simd::Float4 sweep, simd::Float4 sampleRate) noexcept
{
    const simd::Float4 hz = simd::mul (simd::set1 (250.0f), fast::exp2 (simd::mul (sweep, simd::set1 (log2Of12))));
    const simd::Float4 angle = simd::div (simd::mul (simd::set1 (dsp::pi), hz), sampleRate);
    const simd::Float4 s = fast::sin (angle), c = fast::cos (angle);
    // Dividing top and bottom by cos gives (t - 1) / (t + 1) without computing tan. At hz = fs / 4
    // the angle is pi / 4, s equals c, and the coefficient is 0.
    return simd::div (simd::sub (s, c), simd::add (s, c));
}
} // namespace

void Phaser::prepare() noexcept
{
    statesL = {};
    statesR = {};
    feedbackL = feedbackR = 0.0f;
    phase = 0.0f;
}

void Phaser::switchOn() noexcept
{
    // Only an off-to-on change clears the state; while running stays true, the all-passes carry on
    // across stretches.
    if (! running)
    {
        statesL = {};
        statesR = {};
        feedbackL = feedbackR = 0.0f;
    }
    running = true;
}

void Phaser::process (float* left, float* right, int numSamples, const EngineParams& params) noexcept
{
    // Dropping running while off makes the next switch-on start from silence.
    running = running && isOn (params);
    if (! isOn (params))
        return;

    switchOn();
    const float mix = params.phMix;
    run (left, right, numSamples, params, [mix] (int) { return mix; });
}

void Phaser::glide (float* left, float* right, int numSamples, const EngineParams& from, const EngineParams& to) noexcept
{
    // With an equal mix, the steady path with `to` does the same work more cheaply.
    if (from.phMix == to.phMix)
    {
        process (left, right, numSamples, to);
        return;
    }
    // On at either end counts, so a switch-off still runs while its mix ramps down to `to`.
    running = running && (isOn (from) || isOn (to));
    if (! (isOn (from) || isOn (to)))
        return;

    switchOn();
    const auto mix = Ramp::across (from.phMix, to.phMix, numSamples);
    // `to` supplies the feedback and the sample rate; only the mix is ramped.
    run (left, right, numSamples, to, [mix] (int j) { return mix.at (j); });
}

// Both channels side by side, left in lane 0 and right in lane 1, their states in registers.
template <typename MixAt>
void Phaser::run (float* left, float* right, int numSamples, const EngineParams& params, MixAt mixAt) noexcept
{
    const simd::Float4 fs = simd::set1 (params.sampleRate);
    const simd::Float4 feedback = simd::set1 (feedbackScale * params.phFb);
    const simd::Float4 half = simd::set1 (0.5f);
    simd::Float4 states[4];
    for (size_t k = 0; k < 4; ++k)
        states[k] = pair (statesL[k], statesR[k]);
    simd::Float4 wet = pair (feedbackL, feedbackR);

    for (int j = 0; j < numSamples; ++j)
    {
        const float p = dsp::advancePhase (phase, increment);
        const simd::Float4 angle = pair (dsp::twoPi * p, dsp::twoPi * p + rightSweepOffset);
        // 0.5 + 0.5 sin keeps the sweep in [0, 1], so each channel's -90 degree point moves
        // between 250 Hz and 3 kHz.
        const simd::Float4 coef = allPassCoefs (simd::add (half, simd::mul (half, fast::sin (angle))), fs);

        const simd::Float4 x = pair (left[j], right[j]);
        // The feedback is the previous sample's wet output.
        simd::Float4 u = simd::add (x, simd::mul (feedback, wet));
        for (auto& v : states)
        {
            // Transposed form y = a u + v, v' = u - a y, which gives H = (a + z^-1) / (1 + a
            // z^-1), a first-order all-pass.
            const simd::Float4 y = simd::add (simd::mul (coef, u), v);
            v = simd::sub (u, simd::mul (coef, y));
            u = y;
        }
        wet = u;

        const float m = mixAt (j);
        // out = (x + m · wet) / (1 + m): m = 0 passes the dry signal, and m = 1 averages dry and
        // wet.
        const simd::Float4 mix = simd::set1 (m), wetNorm = simd::set1 (1.0f + m);
        const simd::Float4 out = simd::div (simd::add (x, simd::mul (mix, wet)), wetNorm);
        left[j] = vl::lanes::left (out);
        right[j] = vl::lanes::right (out);
    }

    for (size_t k = 0; k < 4; ++k)
    {
        statesL[k] = vl::lanes::left (states[k]);
        statesR[k] = vl::lanes::right (states[k]);
    }
    feedbackL = vl::lanes::left (wet);
    feedbackR = vl::lanes::right (wet);
}

bool Phaser::isAtRest (const EngineParams& params) const noexcept
{
    // Off counts as at rest even when state remains, because process then passes the signal
    // untouched.
    return ! isOn (params)
           || (dsp::allZero (statesL.data(), statesL.size()) && dsp::allZero (statesR.data(), statesR.size())
               && feedbackL == 0.0f && feedbackR == 0.0f);
}

void Phaser::rest (int numSamples, const EngineParams& params) noexcept
{
    running = running && isOn (params);
    if (isOn (params))
        for (int j = 0; j < numSamples; ++j)
            dsp::advancePhase (phase, increment);
}

} // namespace vl
