#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Small building blocks shared by the voices and the effect stages.
namespace vl::dsp
{

inline constexpr float pi = 3.14159265f;
inline constexpr float twoPi = 6.2831853f;

// Coefficient c of the one-pole low-pass y += c * (x - y) with its corner at `hz`.
inline float onePoleCoef (float hz, float sampleRate) noexcept
{
    return 1.0f - std::exp (-twoPi * hz / sampleRate);
}

// Advances an oscillator phase in cycles and keeps it in [0, 1).
inline float advancePhase (float& phase, float increment) noexcept
{
    float p = phase + increment;
    if (p >= 1.0f)
        p -= 1.0f;
    phase = p;
    return p;
}

// Reads a power-of-two delay line `delay` samples behind index `written` (the sample just
// written), interpolating linearly between its two neighbours.
inline float readDelay (const float* line, int32_t mask, int32_t written, float delay) noexcept
{
    const float q = (float) (written + mask + 1) - delay;
    const auto i = (int32_t) q;
    const float f = q - (float) i;
    const float a = line[i & mask];
    const float b = line[(i + 1) & mask];
    return a + (b - a) * f;
}

inline float readDelay (const std::vector<float>& line, int32_t mask, int32_t written, float delay) noexcept
{
    return readDelay (line.data(), mask, written, delay);
}

} // namespace vl::dsp
