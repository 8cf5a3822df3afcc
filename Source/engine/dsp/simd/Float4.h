// Four float lanes, spelled for the processor the engine is built for: SSE2 on x86-64, NEON on
// 64-bit ARM, plain floats anywhere else (or everywhere, with VORL_SCALAR_LANES). Every form
// offers the same operations with the same results: each lane rounds as a scalar float does,
// masks are all ones or all zeros, and the conversions round or truncate as SSE2's do. So the
// voices, stages and room are written once, and compute the same bits on every processor.
//
// Float4: set1, setr, pair (l, r, 0, 0), zero, load, loadUnaligned, store, storeUnaligned, lane0, lane1;
//         add, sub, mul, div, sqrt, max, abs; bitOr, bitXor; duplicateEven, duplicateOdd,
//         duplicateLow, duplicateHigh, interleaveLow, interleaveHigh, transpose
// Mask4:  greater, less, equal (of Int4), loadMask, keep, select, any, all
// Int4:   set1Int, roundToInt, truncateToInt, toFloat, addInt, andInt, shiftLeft, asFloat, asInt,
//         storeInt
// scalar: roundToInt (to nearest, ties to even)
#pragma once

#if defined(VORL_SCALAR_LANES)
 #include "engine/dsp/simd/Float4Scalar.h"
#elif defined(__SSE2__)
 #include "engine/dsp/simd/Float4Sse2.h"
#elif defined(__ARM_NEON)
 #include "engine/dsp/simd/Float4Neon.h"
#else
 #include "engine/dsp/simd/Float4Scalar.h"
#endif

namespace vl::simd
{
// True when every lane is +0 or -0.
inline bool allZero (Float4 v) noexcept { return all (equal (andInt (asInt (v), set1Int (0x7fffffff)), set1Int (0))); }
} // namespace vl::simd
