#include "engine/stages/OutputStage.h"

#include "engine/dsp/simd/Float4.h"
#include "engine/glide/Ramp.h"

#include <cmath>

namespace vl
{

namespace
{
constexpr float knee = 0.9f;

// True when all four of the gained samples lie inside the knee, where the clipper leaves them.
inline bool insideKnee (simd::Float4 v) noexcept
{
    return simd::all (simd::less (simd::abs (v), simd::set1 (knee)));
}

void processChannel (float* samples, int numSamples, float gain) noexcept
{
    const simd::Float4 g = simd::set1 (gain);
    int j = 0;
    for (; j + 4 <= numSamples; j += 4)
    {
        const simd::Float4 v = simd::mul (simd::loadUnaligned (samples + j), g);
        if (insideKnee (v))
            simd::storeUnaligned (samples + j, v);
        else
            for (int k = j; k < j + 4; ++k)
                samples[k] = OutputStage::softClip (samples[k] * gain);
    }
    for (; j < numSamples; ++j)
        samples[j] = OutputStage::softClip (samples[j] * gain);
}
} // namespace

float OutputStage::softClip (float v) noexcept
{
    const float magnitude = std::abs (v);
    if (magnitude < knee)
        return v;

    const float clipped = knee + 0.1f * std::tanh ((magnitude - knee) / 0.1f);
    return v < 0.0f ? -clipped : clipped;
}

// Four samples at a time; only a group that reaches the knee goes through the curve.
void OutputStage::process (float* left, float* right, int numSamples, float gain) noexcept
{
    processChannel (left, numSamples, gain);
    processChannel (right, numSamples, gain);
}

void OutputStage::glide (float* left, float* right, int numSamples, float fromGain, float toGain) noexcept
{
    if (fromGain == toGain)
    {
        process (left, right, numSamples, toGain);
        return;
    }
    const auto gain = Ramp::across (fromGain, toGain, numSamples);
    for (int j = 0; j < numSamples; ++j)
    {
        left[j] = softClip (left[j] * gain.at (j));
        right[j] = softClip (right[j] * gain.at (j));
    }
}

} // namespace vl
