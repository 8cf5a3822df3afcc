#pragma once

#include "engine/glide/Ramp.h"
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
    void prepare (float sampleRate) noexcept;
    void refresh (const EngineParams& params) noexcept;

    // The whole stretch, both channels side by side; the drive runs while params.drive is on.
    void process (float* left, float* right, int numSamples, const EngineParams& params) noexcept;

    // The same while the drive moves from the last refresh's curve to this one's across the
    // stretch; switched on or off, the curve crosses with the straight trim over 20 ms.
    void glide (float* left, float* right, int numSamples, const EngineParams& to) noexcept;

    bool isFading() const noexcept { return curve.weight != (driving ? 1.0f : 0.0f); }

    // Every state is zero: silence in gives silence out.
    bool isAtRest() const noexcept;

    Biquad bassL, bassR, trebleL, trebleR;
    float warmthCoef = 1.0f, warmthL = 0.0f, warmthR = 0.0f;
    float driveGain = 1.0f, driveOffset = 0.0f, driveNorm = 1.0f, driveBias = 0.0f;
    bool driving = false;  // what the drive control asks for
    SwitchFade curve;      // the drive curve's share against the straight trim

    // The curve's settings before the last refresh: where a glide starts.
    struct DriveCurve
    {
        float gain = 1.0f, offset = 0.0f, norm = 1.0f, bias = 0.0f;
    } previousCurve;

private:
    void settle() noexcept;
    void filter (float* left, float* right, int numSamples, bool trimmed) noexcept;
};

} // namespace vl
