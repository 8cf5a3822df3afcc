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
constexpr float log2Of12 = 3.5849625f;

// Bilinear-transform all-pass coefficients that put -90 degrees at each channel's sweep:
// (t - 1) / (t + 1) with t = tan(pi hz / fs) and hz = 250 x 12^sweep, worked out as
// (sin - cos) / (sin + cos) of that angle. Left and right side by side.
__m128 allPassCoefs (__m128 sweep, __m128 sampleRate) noexcept
{
    const __m128 hz = _mm_mul_ps (_mm_set1_ps (250.0f), fast::exp2 (_mm_mul_ps (sweep, _mm_set1_ps (log2Of12))));
    const __m128 angle = _mm_div_ps (_mm_mul_ps (_mm_set1_ps (dsp::pi), hz), sampleRate);
    const __m128 s = fast::sin (angle), c = fast::cos (angle);
    return _mm_div_ps (_mm_sub_ps (s, c), _mm_add_ps (s, c));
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

void Phaser::switchOn() noexcept
{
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
    running = running && isOn (params);
    if (! isOn (params))
        return;

    switchOn();
    const float mix = params.phMix;
    run (left, right, numSamples, params, [mix] (int) { return mix; });
}

void Phaser::glide (float* left, float* right, int numSamples, const EngineParams& from, const EngineParams& to) noexcept
{
    if (from.phMix == to.phMix)
    {
        process (left, right, numSamples, to);
        return;
    }
    running = running && (isOn (from) || isOn (to));
    if (! (isOn (from) || isOn (to)))
        return;

    switchOn();
    const auto mix = Ramp::across (from.phMix, to.phMix, numSamples);
    run (left, right, numSamples, to, [mix] (int j) { return mix.at (j); });
}

// Both channels side by side, left in lane 0 and right in lane 1, their states in registers.
template <typename MixAt>
void Phaser::run (float* left, float* right, int numSamples, const EngineParams& params, MixAt mixAt) noexcept
{
    const __m128 fs = _mm_set1_ps (params.sampleRate);
    const __m128 feedback = _mm_set1_ps (feedbackScale * params.phFb);
    const __m128 half = _mm_set1_ps (0.5f);
    __m128 states[4];
    for (size_t k = 0; k < 4; ++k)
        states[k] = pair (statesL[k], statesR[k]);
    __m128 wet = pair (feedbackL, feedbackR);

    for (int j = 0; j < numSamples; ++j)
    {
        const float p = dsp::advancePhase (phase, increment);
        const __m128 angle = pair (dsp::twoPi * p, dsp::twoPi * p + rightSweepOffset);
        const __m128 coef = allPassCoefs (_mm_add_ps (half, _mm_mul_ps (half, fast::sin (angle))), fs);

        const __m128 x = pair (left[j], right[j]);
        __m128 u = _mm_add_ps (x, _mm_mul_ps (feedback, wet));
        for (auto& v : states)
        {
            const __m128 y = _mm_add_ps (_mm_mul_ps (coef, u), v);
            v = _mm_sub_ps (u, _mm_mul_ps (coef, y));
            u = y;
        }
        wet = u;

        const float m = mixAt (j);
        const __m128 mix = _mm_set1_ps (m), wetNorm = _mm_set1_ps (1.0f + m);
        const __m128 out = _mm_div_ps (_mm_add_ps (x, _mm_mul_ps (mix, wet)), wetNorm);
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
