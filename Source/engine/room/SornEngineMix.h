// The per-sample output step both line loops share, inlined into each.
#pragma once

#include "engine/dsp/StereoLanes.h"
#include "engine/room/SornEngine.h"

namespace sn
{

inline __attribute__ ((always_inline)) void SornEngine::mixSample (const LineTaps& taps, float earlyL, float earlyR, WetPath& wet,
                                                                  float& left, float& right) noexcept
{
    // Left and right side by side; the lines add in line order.
    __m128 sum = _mm_setzero_ps();
    for (int h = 0; h < 2; ++h)
    {
        const __m128 first = _mm_unpacklo_ps (taps.left[h], taps.right[h]);  // lines 0, 1 of the half
        const __m128 second = _mm_unpackhi_ps (taps.left[h], taps.right[h]); // lines 2, 3
        sum = _mm_add_ps (sum, first);
        sum = _mm_add_ps (sum, _mm_movehl_ps (first, first));
        sum = _mm_add_ps (sum, second);
        sum = _mm_add_ps (sum, _mm_movehl_ps (second, second));
    }
    const __m128 early = vl::lanes::pair (earlyL, earlyR);
    const __m128 out = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (0.5f), sum), _mm_mul_ps (_mm_set1_ps (earlyOutGain), early));

    wet.lowCut = _mm_add_ps (wet.lowCut, _mm_mul_ps (_mm_set1_ps (lowCutCoef), _mm_sub_ps (out, wet.lowCut)));
    wet.highCut = _mm_add_ps (wet.highCut, _mm_mul_ps (_mm_set1_ps (highCutCoef), _mm_sub_ps (_mm_sub_ps (out, wet.lowCut), wet.highCut)));
    fdnWrite = (fdnWrite + 1) & fdnMask;

    const float highL = vl::lanes::left (wet.highCut), highR = vl::lanes::right (wet.highCut);
    const float mid = 0.5f * (highL + highR);
    const float side = 0.5f * (highL - highR) * width;
    left = wet.wetGain * (mid + side) + wet.dryGain * left;
    right = wet.wetGain * (mid - side) + wet.dryGain * right;
}

} // namespace sn
