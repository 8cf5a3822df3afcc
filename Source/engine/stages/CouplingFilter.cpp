#include "engine/stages/CouplingFilter.h"

#include "engine/dsp/Dsp.h"
#include "engine/dsp/StereoLanes.h"

#include <cmath>

namespace vl
{

namespace
{
constexpr double cornerHz = 10.0;
constexpr double twoPiDouble = 6.283185307179586;

} // namespace

void CouplingFilter::prepare (float sampleRate) noexcept
{
    pole = (float) std::exp (-twoPiDouble * cornerHz / (double) sampleRate);
    inLeft = outLeft = inRight = outRight = 0.0f;
}

// Both channels side by side, left in lane 0 and right in lane 1; the states stay in registers.
void CouplingFilter::process (float* left, float* right, int numSamples) noexcept
{
    using lanes::pair;
    const simd::Float4 r = simd::set1 (pole);
    simd::Float4 previousIn = pair (inLeft, inRight), previousOut = pair (outLeft, outRight);
    for (int j = 0; j < numSamples; ++j)
    {
        const simd::Float4 x = pair (left[j], right[j]);
        const simd::Float4 y = simd::add (simd::sub (x, previousIn), simd::mul (r, previousOut));
        previousIn = x;
        previousOut = y;
        left[j] = lanes::left (y);
        right[j] = lanes::right (y);
    }
    inLeft = lanes::left (previousIn), inRight = lanes::right (previousIn);
    outLeft = lanes::left (previousOut), outRight = lanes::right (previousOut);

    // With silence coming in, the output only decays by R a sample: let it reach zero.
    dsp::settle (outLeft);
    dsp::settle (outRight);
}

bool CouplingFilter::isAtRest() const noexcept
{
    return inLeft == 0.0f && outLeft == 0.0f && inRight == 0.0f && outRight == 0.0f;
}

} // namespace vl
