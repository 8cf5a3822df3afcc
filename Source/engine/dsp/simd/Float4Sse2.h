// The four lanes in SSE2, the baseline of every x86-64 processor. Include Float4.h, not this.
#pragma once

#include <emmintrin.h>

#include <cstdint>

// Inlined as the intrinsics themselves are, so the code compiles as if they were written out.
#define VORL_LANE_INLINE inline __attribute__ ((always_inline))

namespace vl::simd
{
using Float4 = __m128;
using Int4 = __m128i;
using Mask4 = __m128;

inline constexpr const char* formName = "SSE2";

VORL_LANE_INLINE Float4 set1 (float x) noexcept { return _mm_set1_ps (x); }
VORL_LANE_INLINE Float4 setr (float a, float b, float c, float d) noexcept { return _mm_setr_ps (a, b, c, d); }
// _mm_set_ss puts each value in lane 0 with zeros above, and unpacklo interleaves the two low
// lanes, giving (left, right, 0, 0).
VORL_LANE_INLINE Float4 pair (float left, float right) noexcept { return _mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right)); }
VORL_LANE_INLINE Float4 zero() noexcept { return _mm_setzero_ps(); }
// _mm_load_ps and _mm_store_ps need 16-byte aligned addresses; the Unaligned forms do not.
VORL_LANE_INLINE Float4 load (const float* p) noexcept { return _mm_load_ps (p); }
VORL_LANE_INLINE Float4 loadUnaligned (const float* p) noexcept { return _mm_loadu_ps (p); }
VORL_LANE_INLINE void store (float* p, Float4 v) noexcept { _mm_store_ps (p, v); }
VORL_LANE_INLINE void storeUnaligned (float* p, Float4 v) noexcept { _mm_storeu_ps (p, v); }
VORL_LANE_INLINE float lane0 (Float4 v) noexcept { return _mm_cvtss_f32 (v); }
// Shuffles lane 1 into every position, then reads lane 0, since SSE2 cannot read another float
// lane directly.
VORL_LANE_INLINE float lane1 (Float4 v) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }

VORL_LANE_INLINE Float4 add (Float4 a, Float4 b) noexcept { return _mm_add_ps (a, b); }
VORL_LANE_INLINE Float4 sub (Float4 a, Float4 b) noexcept { return _mm_sub_ps (a, b); }
VORL_LANE_INLINE Float4 mul (Float4 a, Float4 b) noexcept { return _mm_mul_ps (a, b); }
VORL_LANE_INLINE Float4 div (Float4 a, Float4 b) noexcept { return _mm_div_ps (a, b); }
VORL_LANE_INLINE Float4 sqrt (Float4 a) noexcept { return _mm_sqrt_ps (a); }
// maxps returns its second operand when the lanes compare equal or either one is NaN, so it
// already matches the a > b ? a : b rule that the other forms spell out.
VORL_LANE_INLINE Float4 max (Float4 a, Float4 b) noexcept { return _mm_max_ps (a, b); } // a > b ? a : b
// Clears only the sign bit. -0.0 is that bit alone and andnot computes ~mask & a, so -3 becomes 3
// and -0 becomes +0.
VORL_LANE_INLINE Float4 abs (Float4 a) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), a); }
VORL_LANE_INLINE Float4 bitOr (Float4 a, Float4 b) noexcept { return _mm_or_ps (a, b); }
VORL_LANE_INLINE Float4 bitXor (Float4 a, Float4 b) noexcept { return _mm_xor_ps (a, b); }

// _MM_SHUFFLE lists source lanes from lane 3 down to lane 0. So (2, 2, 0, 0) yields (v0, v0, v2,
// v2), and (1, 0, 1, 0) on the next lines yields (v0, v1, v0, v1).
VORL_LANE_INLINE Float4 duplicateEven (Float4 v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 2, 0, 0)); }
VORL_LANE_INLINE Float4 duplicateOdd (Float4 v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 1, 1)); }
VORL_LANE_INLINE Float4 duplicateLow (Float4 v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 1, 0)); }
// movehl moves the second operand's upper pair into the low half and keeps the first operand's
// upper pair, giving (v2, v3, v2, v3).
VORL_LANE_INLINE Float4 duplicateHigh (Float4 v) noexcept { return _mm_movehl_ps (v, v); }
VORL_LANE_INLINE Float4 interleaveLow (Float4 a, Float4 b) noexcept { return _mm_unpacklo_ps (a, b); }
VORL_LANE_INLINE Float4 interleaveHigh (Float4 a, Float4 b) noexcept { return _mm_unpackhi_ps (a, b); }
VORL_LANE_INLINE void transpose (Float4 (&rows)[4]) noexcept { _MM_TRANSPOSE4_PS (rows[0], rows[1], rows[2], rows[3]); }

// Mask4 is the float register type here, so the compares feed keep, select and the bitwise
// operations with no cast.
VORL_LANE_INLINE Mask4 greater (Float4 a, Float4 b) noexcept { return _mm_cmpgt_ps (a, b); }
VORL_LANE_INLINE Mask4 less (Float4 a, Float4 b) noexcept { return _mm_cmplt_ps (a, b); }
VORL_LANE_INLINE Mask4 loadMask (const int32_t* p) noexcept { return _mm_load_ps (reinterpret_cast<const float*> (p)); }
VORL_LANE_INLINE Float4 keep (Float4 v, Mask4 m) noexcept { return _mm_and_ps (v, m); }
// A bitwise blend, (m & ifTrue) | (~m & ifFalse). It picks whole lanes only because the masks are
// all ones or all zeros.
VORL_LANE_INLINE Float4 select (Mask4 m, Float4 ifTrue, Float4 ifFalse) noexcept
{
    return _mm_or_ps (_mm_and_ps (m, ifTrue), _mm_andnot_ps (m, ifFalse));
}
// movemask gathers the four sign bits into bits 0 to 3. Any lane set gives nonzero, and all four
// set gives 0xF.
VORL_LANE_INLINE bool any (Mask4 m) noexcept { return _mm_movemask_ps (m) != 0; }
VORL_LANE_INLINE bool all (Mask4 m) noexcept { return _mm_movemask_ps (m) == 0xF; }

VORL_LANE_INLINE Int4 set1Int (int32_t x) noexcept { return _mm_set1_epi32 (x); }
// cvtps rounds in the MXCSR mode, which is to nearest with ties to even by default, so 2.5 gives
// 2; cvttps below always truncates.
VORL_LANE_INLINE Int4 roundToInt (Float4 v) noexcept { return _mm_cvtps_epi32 (v); }
VORL_LANE_INLINE Int4 truncateToInt (Float4 v) noexcept { return _mm_cvttps_epi32 (v); }
VORL_LANE_INLINE Float4 toFloat (Int4 v) noexcept { return _mm_cvtepi32_ps (v); }
VORL_LANE_INLINE Int4 addInt (Int4 a, Int4 b) noexcept { return _mm_add_epi32 (a, b); }
VORL_LANE_INLINE Int4 andInt (Int4 a, Int4 b) noexcept { return _mm_and_si128 (a, b); }
// The shift count is a template argument, so the immediate form of the shift always gets a
// constant.
template <int bits>
VORL_LANE_INLINE Int4 shiftLeft (Int4 v) noexcept { return _mm_slli_epi32 (v, bits); }
// Casts the integer compare result to the float register type, so integer equality yields the same
// Mask4 type as the float compares.
VORL_LANE_INLINE Mask4 equal (Int4 a, Int4 b) noexcept { return _mm_castsi128_ps (_mm_cmpeq_epi32 (a, b)); }
VORL_LANE_INLINE Float4 asFloat (Int4 v) noexcept { return _mm_castsi128_ps (v); }
VORL_LANE_INLINE Int4 asInt (Float4 v) noexcept { return _mm_castps_si128 (v); }
// _mm_store_si128 needs p to be 16-byte aligned.
VORL_LANE_INLINE void storeInt (int32_t* p, Int4 v) noexcept { _mm_store_si128 (reinterpret_cast<__m128i*> (p), v); }

// Uses the same conversion as the lane form, one lane wide, so scalar and lane code round to the
// same whole number, for example 1.5 to 2 and 0.5 to 0.
VORL_LANE_INLINE int32_t roundToInt (float x) noexcept { return _mm_cvtss_si32 (_mm_set_ss (x)); }
} // namespace vl::simd
