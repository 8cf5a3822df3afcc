// The per-sample output step both line loops share, inlined into each.
#pragma once

#include "engine/dsp/StereoLanes.h"
#include "engine/room/SornEngine.h"

namespace sn
{

// Adds the early reflections to half the summed line taps, sends that through the wet low and high
// cut, applies width, and mixes wet over dry in place. It also advances fdnWrite, once per sample.
inline __attribute__ ((always_inline)) void SornEngine::mixSample (const LineTaps& taps, float earlyL, float earlyR, WetPath& wet,
                                                                  float& left, float& right) noexcept
{
    // Left and right side by side; the lines add in line order.
    simd::Float4 sum = simd::zero();
    for (int h = 0; h < 2; ++h)
    {
        // Lanes 0 and 1 hold one line's left and right; duplicateHigh brings the next line's pair
        // down into lanes 0 and 1.
        const simd::Float4 first = simd::interleaveLow (taps.left[h], taps.right[h]);  // lines 0, 1 of the half
        const simd::Float4 second = simd::interleaveHigh (taps.left[h], taps.right[h]); // lines 2, 3
        sum = simd::add (sum, first);
        sum = simd::add (sum, simd::duplicateHigh (first));
        sum = simd::add (sum, second);
        sum = simd::add (sum, simd::duplicateHigh (second));
    }
    const simd::Float4 early = vl::lanes::pair (earlyL, earlyR);
    const simd::Float4 out = simd::add (simd::mul (simd::set1 (0.5f), sum), simd::mul (simd::set1 (earlyOutGain), early));

    wet.lowCut = simd::add (wet.lowCut, simd::mul (simd::set1 (lowCutCoef), simd::sub (out, wet.lowCut)));
    // The high cut smooths the signal left after taking away the low cut's smoothed part.
    wet.highCut = simd::add (wet.highCut, simd::mul (simd::set1 (highCutCoef), simd::sub (simd::sub (out, wet.lowCut), wet.highCut)));
    // Each caller writes this sample into every line before calling, so the read base of the next
    // sample sees the new position.
    fdnWrite = (fdnWrite + 1) & fdnMask;

    const float highL = vl::lanes::left (wet.highCut), highR = vl::lanes::right (wet.highCut);
    const float mid = 0.5f * (highL + highR);
    // With highL 1, highR 0 and width 0.5: mid 0.5, side 0.25, so 0.75 and 0.25 before the mix
    // gains.
    const float side = 0.5f * (highL - highR) * width;
    left = wet.wetGain * (mid + side) + wet.dryGain * left;
    right = wet.wetGain * (mid - side) + wet.dryGain * right;
}

} // namespace sn
