#pragma once

#if ! defined(__SSE2__)
 #error "The engine's voices and reverb use SSE2: build for x86-64."
#endif
#include <emmintrin.h>

namespace vl::lanes
{
// Left in lane 0, right in lane 1: the two channels' scalar chains run side by side, each lane
// doing its channel's operations in their written order, so no result moves a bit.
inline __m128 pair (float left, float right) noexcept
{
    return _mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right));
}

inline float left (__m128 v) noexcept { return _mm_cvtss_f32 (v); }
inline float right (__m128 v) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }
} // namespace vl::lanes
