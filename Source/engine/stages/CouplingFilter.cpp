#include "engine/stages/CouplingFilter.h"

#include "engine/dsp/Dsp.h"

#include <cmath>

namespace vl
{

namespace
{
constexpr double cornerHz = 10.0;
constexpr double twoPiDouble = 6.283185307179586;

// One channel over the stretch; x1 and y1 stay in registers.
void filterChannel (float* samples, int numSamples, float pole, float& x1, float& y1) noexcept
{
    float previousIn = x1, previousOut = y1;
    for (int j = 0; j < numSamples; ++j)
    {
        const float x = samples[j];
        const float y = (x - previousIn) + pole * previousOut;
        previousIn = x;
        previousOut = y;
        samples[j] = y;
    }
    x1 = previousIn;
    y1 = previousOut;
}
} // namespace

void CouplingFilter::prepare (float sampleRate) noexcept
{
    pole = (float) std::exp (-twoPiDouble * cornerHz / (double) sampleRate);
    inLeft = outLeft = inRight = outRight = 0.0f;
}

void CouplingFilter::process (float* left, float* right, int numSamples) noexcept
{
    filterChannel (left, numSamples, pole, inLeft, outLeft);
    filterChannel (right, numSamples, pole, inRight, outRight);

    // With silence coming in, the output only decays by R a sample: let it reach zero.
    dsp::settle (outLeft);
    dsp::settle (outRight);
}

bool CouplingFilter::isAtRest() const noexcept
{
    return inLeft == 0.0f && outLeft == 0.0f && inRight == 0.0f && outRight == 0.0f;
}

} // namespace vl
