#include "engine/stages/OutputStage.h"

#include <cmath>

namespace vl
{

float OutputStage::softClip (float v) noexcept
{
    const float magnitude = std::abs (v);
    if (magnitude < 0.9f)
        return v;

    const float clipped = 0.9f + 0.1f * std::tanh ((magnitude - 0.9f) / 0.1f);
    return v < 0.0f ? -clipped : clipped;
}

void OutputStage::process (float* left, float* right, int numSamples, float gain) noexcept
{
    for (int j = 0; j < numSamples; ++j)
    {
        left[j] = softClip (left[j] * gain);
        right[j] = softClip (right[j] * gain);
    }
}

} // namespace vl
