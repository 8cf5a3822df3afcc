#pragma once

namespace vl
{

// The instrument's output coupling: a one-pole, one-zero high-pass with its corner at 10 Hz on
// each channel of the dry voice sum, y = (x - x1) + R y1. The pickup's curve and the biased drive
// rectify the signal; this keeps the offset they make out of the amp, the clipper and the meters.
class CouplingFilter
{
public:
    // Works out R for the rate and clears both channels' states.
    void prepare (float sampleRate) noexcept;

    // Filters both channels of the stretch in place; the states carry on to the next stretch.
    void process (float* left, float* right, int numSamples) noexcept;

    // True when every state is zero: silence in then gives silence out.
    bool isAtRest() const noexcept;

    float pole = 0.0f; // R
    float inLeft = 0.0f, outLeft = 0.0f;
    float inRight = 0.0f, outRight = 0.0f;
};

} // namespace vl
