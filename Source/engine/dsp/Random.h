#pragma once

#include <cstdint>

namespace vl
{

// 32-bit xorshift (13, 17, 5). Every voice, the tape stage and the reverb's early-reflection
// layout draw from one of these, so a render is repeatable after a prepare.
inline float drawUniform (uint32_t& state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float) (state >> 8) * (1.0f / 16777216.0f);
}

// Uniform noise in [-1, 1).
inline float drawNoise (uint32_t& state) noexcept
{
    return 2.0f * drawUniform (state) - 1.0f;
}

} // namespace vl
