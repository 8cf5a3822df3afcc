// The four lanes in NEON (AArch64). Include Float4.h, not this. Where NEON's own instruction
// would treat a corner differently from SSE2 (max of equal zeros), the SSE2 result is spelled out.
#pragma once

#include <arm_neon.h>

#include <cstdint>

namespace vl::simd
{
using Float4 = float32x4_t;
using Int4 = int32x4_t;
using Mask4 = uint32x4_t;

inline constexpr const char* formName = "NEON";

inline Float4 set1 (float x) noexcept { return vdupq_n_f32 (x); }
// Builds the lanes in argument order, with a in lane 0, through a small array and one load, since
// NEON has no four-value constructor.
inline Float4 setr (float a, float b, float c, float d) noexcept
{
    const float lanes[4] = { a, b, c, d };
    return vld1q_f32 (lanes);
}
// vdup fills both low lanes with left, vset_lane puts right in lane 1, and a zero pair fills the
// top half: (left, right, 0, 0), the same layout the SSE2 unpack gives.
inline Float4 pair (float left, float right) noexcept { return vcombine_f32 (vset_lane_f32 (right, vdup_n_f32 (left), 1), vdup_n_f32 (0.0f)); }
inline Float4 zero() noexcept { return vdupq_n_f32 (0.0f); }
inline Float4 load (const float* p) noexcept { return vld1q_f32 (p); }
// vld1q_f32 asks only for float alignment, so the aligned and unaligned loads, and the two stores
// below, are the same call.
inline Float4 loadUnaligned (const float* p) noexcept { return vld1q_f32 (p); }
inline void store (float* p, Float4 v) noexcept { vst1q_f32 (p, v); }
inline void storeUnaligned (float* p, Float4 v) noexcept { vst1q_f32 (p, v); }
inline float lane0 (Float4 v) noexcept { return vgetq_lane_f32 (v, 0); }
inline float lane1 (Float4 v) noexcept { return vgetq_lane_f32 (v, 1); }

inline Float4 add (Float4 a, Float4 b) noexcept { return vaddq_f32 (a, b); }
inline Float4 sub (Float4 a, Float4 b) noexcept { return vsubq_f32 (a, b); }
inline Float4 mul (Float4 a, Float4 b) noexcept { return vmulq_f32 (a, b); }
inline Float4 div (Float4 a, Float4 b) noexcept { return vdivq_f32 (a, b); }
inline Float4 sqrt (Float4 a) noexcept { return vsqrtq_f32 (a); }
// Uses a compare and a bit-select instead of NEON's own max. For max (-0, +0) this returns b,
// which is +0, and for max (+0, -0) it returns -0. A NaN in either lane also yields b, as SSE2's
// maxps does.
inline Float4 max (Float4 a, Float4 b) noexcept { return vbslq_f32 (vcgtq_f32 (a, b), a, b); } // a > b ? a : b
inline Float4 abs (Float4 a) noexcept { return vabsq_f32 (a); }
inline Float4 bitOr (Float4 a, Float4 b) noexcept
{
    return vreinterpretq_f32_u32 (vorrq_u32 (vreinterpretq_u32_f32 (a), vreinterpretq_u32_f32 (b)));
}
inline Float4 bitXor (Float4 a, Float4 b) noexcept
{
    return vreinterpretq_f32_u32 (veorq_u32 (vreinterpretq_u32_f32 (a), vreinterpretq_u32_f32 (b)));
}

// vtrn1q and vtrn2q of a vector with itself copy each even or odd lane into its neighbour: (v0,
// v0, v2, v2) and (v1, v1, v3, v3).
inline Float4 duplicateEven (Float4 v) noexcept { return vtrn1q_f32 (v, v); }
inline Float4 duplicateOdd (Float4 v) noexcept { return vtrn2q_f32 (v, v); }
inline Float4 duplicateLow (Float4 v) noexcept { return vcombine_f32 (vget_low_f32 (v), vget_low_f32 (v)); }
inline Float4 duplicateHigh (Float4 v) noexcept { return vcombine_f32 (vget_high_f32 (v), vget_high_f32 (v)); }
inline Float4 interleaveLow (Float4 a, Float4 b) noexcept { return vzip1q_f32 (a, b); }
inline Float4 interleaveHigh (Float4 a, Float4 b) noexcept { return vzip2q_f32 (a, b); }
// vtrnq swaps across each pair of rows, giving (r0[0], r1[0], r0[2], r1[2]) and (r0[1], r1[1],
// r0[3], r1[3]). The halves are then recombined, so rows[0] becomes (r0[0], r1[0], r2[0], r3[0])
// and so on down.
inline void transpose (Float4 (&rows)[4]) noexcept
{
    const float32x4x2_t upper = vtrnq_f32 (rows[0], rows[1]), lower = vtrnq_f32 (rows[2], rows[3]);
    rows[0] = vcombine_f32 (vget_low_f32 (upper.val[0]), vget_low_f32 (lower.val[0]));
    rows[1] = vcombine_f32 (vget_low_f32 (upper.val[1]), vget_low_f32 (lower.val[1]));
    rows[2] = vcombine_f32 (vget_high_f32 (upper.val[0]), vget_high_f32 (lower.val[0]));
    rows[3] = vcombine_f32 (vget_high_f32 (upper.val[1]), vget_high_f32 (lower.val[1]));
}

inline Mask4 greater (Float4 a, Float4 b) noexcept { return vcgtq_f32 (a, b); }
inline Mask4 less (Float4 a, Float4 b) noexcept { return vcltq_f32 (a, b); }
// Masks are a separate unsigned type here. The int lanes are reinterpreted, not converted, so a
// stored -1 becomes all ones.
inline Mask4 loadMask (const int32_t* p) noexcept { return vreinterpretq_u32_s32 (vld1q_s32 (p)); }
inline Float4 keep (Float4 v, Mask4 m) noexcept { return vreinterpretq_f32_u32 (vandq_u32 (vreinterpretq_u32_f32 (v), m)); }
inline Float4 select (Mask4 m, Float4 ifTrue, Float4 ifFalse) noexcept { return vbslq_f32 (m, ifTrue, ifFalse); }
// vmaxvq across the lanes is nonzero when any lane is set, and vminvq only when every lane is.
// With all-ones-or-zero masks this gives the same answers as SSE2's movemask tests.
inline bool any (Mask4 m) noexcept { return vmaxvq_u32 (m) != 0; }
inline bool all (Mask4 m) noexcept { return vminvq_u32 (m) != 0; }

inline Int4 set1Int (int32_t x) noexcept { return vdupq_n_s32 (x); }
inline Int4 roundToInt (Float4 v) noexcept { return vcvtnq_s32_f32 (v); }
// vcvtq_s32_f32 truncates toward zero, so -2.7 gives -2.
inline Int4 truncateToInt (Float4 v) noexcept { return vcvtq_s32_f32 (v); }
inline Float4 toFloat (Int4 v) noexcept { return vcvtq_f32_s32 (v); }
inline Int4 addInt (Int4 a, Int4 b) noexcept { return vaddq_s32 (a, b); }
inline Int4 andInt (Int4 a, Int4 b) noexcept { return vandq_s32 (a, b); }
// bits is a template argument because vshlq_n_s32 takes its shift count as a compile-time
// immediate.
template <int bits>
inline Int4 shiftLeft (Int4 v) noexcept { return vshlq_n_s32 (v, bits); }
// The integer compare yields the unsigned mask type, so its result feeds select, keep, any and all
// like the float compares.
inline Mask4 equal (Int4 a, Int4 b) noexcept { return vceqq_s32 (a, b); }
inline Float4 asFloat (Int4 v) noexcept { return vreinterpretq_f32_s32 (v); }
inline Int4 asInt (Float4 v) noexcept { return vreinterpretq_s32_f32 (v); }
inline void storeInt (int32_t* p, Int4 v) noexcept { vst1q_s32 (p, v); }

// This is the single-lane form of the same rounding, used by fast::exp2 and sinQuarters, so scalar
// and lane code pick the same whole number.
inline int32_t roundToInt (float x) noexcept { return vcvtns_s32_f32 (x); }
} // namespace vl::simd
