#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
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

// True when every one of the `count` samples is zero.
inline bool allZero (const float* samples, std::size_t count) noexcept
{
    return std::all_of (samples, samples + count, [] (float v) { return v == 0.0f; });
}

// Sets a filter state that silence has left at a speck far below hearing to zero. Without input
// such states would sink into subnormals, and with flush-to-zero a one-pole's step rounds to zero
// a little above the smallest normal number and it stalls there, never reaching silence.
inline void settle (float& state) noexcept
{
    constexpr float floor = 1.0e-18f;
    if (std::abs (state) < floor)
        state = 0.0f;
}

} // namespace vl::dsp
