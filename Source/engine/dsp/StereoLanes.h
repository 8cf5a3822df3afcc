#pragma once

#include "engine/dsp/simd/Float4.h"

namespace vl::lanes
{
// Left in lane 0, right in lane 1: the two channels' scalar chains run side by side, each lane
// doing its channel's operations in their written order, so no result moves a bit.
inline simd::Float4 pair (float left, float right) noexcept { return simd::pair (left, right); }
inline float left (simd::Float4 v) noexcept { return simd::lane0 (v); }
inline float right (simd::Float4 v) noexcept { return simd::lane1 (v); }
} // namespace vl::lanes
