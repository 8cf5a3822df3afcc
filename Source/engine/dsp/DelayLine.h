#pragma once

#include <cstdint>
#include <vector>

namespace vl::dsp
{

// Smallest power of two that holds `samples` (at least 1).
inline int32_t powerOfTwoAtLeast (int32_t samples) noexcept
{
    int32_t size = 1;
    while (size < samples)
        size <<= 1;
    return size;
}

// Resizes a delay line to the power of two that holds `seconds`, zeroed; returns its mask.
// Allocates: only while no audio runs.
inline int32_t sizeDelayLine (std::vector<float>& line, float seconds, float sampleRate)
{
    const auto size = powerOfTwoAtLeast ((int32_t) (seconds * sampleRate));
    line.assign ((size_t) size, 0.0f);
    return size - 1;
}

} // namespace vl::dsp
