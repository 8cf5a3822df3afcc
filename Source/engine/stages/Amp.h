#pragma once

#include "engine/record/EngineParams.h"

namespace vl
{

// Second-order section, transposed direct form II, a0 = 1.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f;
    float a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;
};

// The amp: input trim, biased-tanh drive, bass and treble shelves and the warmth low-pass.
class Amp
{
public:
    // Clears the warmth states. The shelves' states are left alone on purpose: only
    // construction zeroes them.
    void prepare() noexcept;
    void refresh (const EngineParams& params) noexcept;

    // The whole stretch, both channels side by side; the drive runs while params.drive is on.
    void process (float* left, float* right, int numSamples, const EngineParams& params) noexcept;

    // Every state is zero: silence in gives silence out.
    bool isAtRest() const noexcept;

    Biquad bassL, bassR, trebleL, trebleR;
    float warmthCoef = 1.0f, warmthL = 0.0f, warmthR = 0.0f;
    float driveGain = 1.0f, driveOffset = 0.0f, driveNorm = 1.0f;

private:
    void settle() noexcept;
};

} // namespace vl
