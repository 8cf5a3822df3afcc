#include "engine/stages/OutputStage.h"

#include "engine/glide/Ramp.h"

#include <emmintrin.h>

#include <cmath>

namespace vl
{

namespace
{
constexpr float knee = 0.9f;

// True when all four of the gained samples lie inside the knee, where the clipper leaves them.
inline bool insideKnee (__m128 v) noexcept
{
    const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
    return _mm_movemask_ps (_mm_cmplt_ps (magnitude, _mm_set1_ps (knee))) == 0xF;
}

void processChannel (float* samples, int numSamples, float gain) noexcept
{
    const __m128 g = _mm_set1_ps (gain);
    int j = 0;
    for (; j + 4 <= numSamples; j += 4)
    {
        const __m128 v = _mm_mul_ps (_mm_loadu_ps (samples + j), g);
        if (insideKnee (v))
            _mm_storeu_ps (samples + j, v);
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
