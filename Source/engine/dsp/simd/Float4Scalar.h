// The four lanes as plain floats, for processors without a SIMD form here (and for testing that
// the SIMD forms compute what this one does). Include Float4.h, not this. Each operation is the
// scalar one applied lane by lane; masks are all ones or all zeros, as SSE2's and NEON's are.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vl::simd
{
// Each type is a plain array of four lanes, copied and returned by value with no alignment demand.
// Mask4 holds raw words, so each mask lane is 0xffffffff or 0.
struct Float4 { float lane[4]; };
struct Int4 { int32_t lane[4]; };
struct Mask4 { uint32_t lane[4]; };

inline constexpr const char* formName = "scalar";

namespace scalar_detail
{
// Fills the result by calling op with lane indices 0 to 3. Every lane is written, so the
// uninitialised r is never read. The operations below pass lambdas that capture their operands by
// reference.
template <typename Result, typename Op>
inline Result eachLane (Op op) noexcept
{
    Result r;
    for (int k = 0; k < 4; ++k)
        r.lane[k] = op (k);
    return r;
}

// Reinterprets the bits with memcpy rather than a pointer cast or a union, which keeps the copy
// defined in C++.
inline uint32_t bitsOf (float x) noexcept
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

inline float floatOf (uint32_t b) noexcept
{
    float x;
    std::memcpy (&x, &b, sizeof x);
    return x;
}

// Gives full-word masks, so keep's AND and the bitwise tests act as SSE2's compare results do.
inline uint32_t maskOf (bool condition) noexcept { return condition ? 0xffffffffu : 0u; }
} // namespace scalar_detail

using scalar_detail::eachLane;

inline Float4 set1 (float x) noexcept { return { { x, x, x, x } }; }
inline Float4 setr (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
inline Float4 pair (float left, float right) noexcept { return { { left, right, 0.0f, 0.0f } }; }
inline Float4 zero() noexcept { return { { 0.0f, 0.0f, 0.0f, 0.0f } }; }
inline Float4 load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
inline Float4 loadUnaligned (const float* p) noexcept { return load (p); }
// A sixteen-byte memcpy has no alignment demand, so store and storeUnaligned share it.
inline void store (float* p, Float4 v) noexcept { std::memcpy (p, v.lane, sizeof v.lane); }
inline void storeUnaligned (float* p, Float4 v) noexcept { store (p, v); }
inline float lane0 (Float4 v) noexcept { return v.lane[0]; }
inline float lane1 (Float4 v) noexcept { return v.lane[1]; }

inline Float4 add (Float4 a, Float4 b) noexcept { return eachLane<Float4> ([&] (int k) { return a.lane[k] + b.lane[k]; }); }
inline Float4 sub (Float4 a, Float4 b) noexcept { return eachLane<Float4> ([&] (int k) { return a.lane[k] - b.lane[k]; }); }
inline Float4 mul (Float4 a, Float4 b) noexcept { return eachLane<Float4> ([&] (int k) { return a.lane[k] * b.lane[k]; }); }
inline Float4 div (Float4 a, Float4 b) noexcept { return eachLane<Float4> ([&] (int k) { return a.lane[k] / b.lane[k]; }); }
inline Float4 sqrt (Float4 a) noexcept { return eachLane<Float4> ([&] (int k) { return std::sqrt (a.lane[k]); }); }
// Uses a > b ? a : b rather than std::max, which returns a on equal values. On equal values or a
// NaN this returns b, as SSE2's maxps does, so max (+0, -0) is -0 here as there.
inline Float4 max (Float4 a, Float4 b) noexcept
{
    return eachLane<Float4> ([&] (int k) { return a.lane[k] > b.lane[k] ? a.lane[k] : b.lane[k]; });
}
inline Float4 abs (Float4 a) noexcept { return eachLane<Float4> ([&] (int k) { return std::fabs (a.lane[k]); }); }

// Bitwise OR and XOR work on the raw words. fast::sinQuarters XORs a lane with a sign bit to
// negate it, so 0.5 XOR -0.0 gives -0.5.
inline Float4 bitOr (Float4 a, Float4 b) noexcept
{
    using namespace scalar_detail;
    return eachLane<Float4> ([&] (int k) { return floatOf (bitsOf (a.lane[k]) | bitsOf (b.lane[k])); });
}
inline Float4 bitXor (Float4 a, Float4 b) noexcept
{
    using namespace scalar_detail;
    return eachLane<Float4> ([&] (int k) { return floatOf (bitsOf (a.lane[k]) ^ bitsOf (b.lane[k])); });
}

inline Float4 duplicateEven (Float4 v) noexcept { return { { v.lane[0], v.lane[0], v.lane[2], v.lane[2] } }; }
inline Float4 duplicateOdd (Float4 v) noexcept { return { { v.lane[1], v.lane[1], v.lane[3], v.lane[3] } }; }
inline Float4 duplicateLow (Float4 v) noexcept { return { { v.lane[0], v.lane[1], v.lane[0], v.lane[1] } }; }
inline Float4 duplicateHigh (Float4 v) noexcept { return { { v.lane[2], v.lane[3], v.lane[2], v.lane[3] } }; }
inline Float4 interleaveLow (Float4 a, Float4 b) noexcept { return { { a.lane[0], b.lane[0], a.lane[1], b.lane[1] } }; }
inline Float4 interleaveHigh (Float4 a, Float4 b) noexcept { return { { a.lane[2], b.lane[2], a.lane[3], b.lane[3] } }; }
// The rows are copied first because each output row reads one column of all four inputs. Writing
// in place would overwrite lanes that the later rows still need to read.
inline void transpose (Float4 (&rows)[4]) noexcept
{
    const Float4 in[4] = { rows[0], rows[1], rows[2], rows[3] };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r].lane[c] = in[c].lane[r];
}

inline Mask4 greater (Float4 a, Float4 b) noexcept
{
    return eachLane<Mask4> ([&] (int k) { return scalar_detail::maskOf (a.lane[k] > b.lane[k]); });
}
inline Mask4 less (Float4 a, Float4 b) noexcept
{
    return eachLane<Mask4> ([&] (int k) { return scalar_detail::maskOf (a.lane[k] < b.lane[k]); });
}
inline Mask4 loadMask (const int32_t* p) noexcept { return eachLane<Mask4> ([&] (int k) { return (uint32_t) p[k]; }); }
// ANDs the value's bits with the mask. An all-ones lane keeps the value and a zero lane becomes
// +0.
inline Float4 keep (Float4 v, Mask4 m) noexcept
{
    using namespace scalar_detail;
    return eachLane<Float4> ([&] (int k) { return floatOf (bitsOf (v.lane[k]) & m.lane[k]); });
}
// Picks by m != 0 instead of blending bits. The compares here produce only all-ones or all-zero
// lanes, and for those this gives the same lane as SSE2's (m & a) | (~m & b).
inline Float4 select (Mask4 m, Float4 ifTrue, Float4 ifFalse) noexcept
{
    return eachLane<Float4> ([&] (int k) { return m.lane[k] != 0 ? ifTrue.lane[k] : ifFalse.lane[k]; });
}
// Takes the OR and the AND of the four words. For (ones, ones, ones, 0), all is false and any is
// true.
inline bool any (Mask4 m) noexcept { return (m.lane[0] | m.lane[1] | m.lane[2] | m.lane[3]) != 0; }
inline bool all (Mask4 m) noexcept { return (m.lane[0] & m.lane[1] & m.lane[2] & m.lane[3]) != 0; }

// Round to nearest with ties to even, as the processor's default rounding does.
inline int32_t roundToInt (float x) noexcept { return (int32_t) std::nearbyint (x); }

inline Int4 set1Int (int32_t x) noexcept { return { { x, x, x, x } }; }
// Calls the float overload above on each lane, which is why that overload is declared first. A
// lane holding 2.5 gives 2, and one holding -1.5 gives -2.
inline Int4 roundToInt (Float4 v) noexcept { return eachLane<Int4> ([&] (int k) { return roundToInt (v.lane[k]); }); }
// The cast truncates toward zero, as SSE2's cvttps does, so -2.7 gives -2.
inline Int4 truncateToInt (Float4 v) noexcept { return eachLane<Int4> ([&] (int k) { return (int32_t) v.lane[k]; }); }
inline Float4 toFloat (Int4 v) noexcept { return eachLane<Float4> ([&] (int k) { return (float) v.lane[k]; }); }
// Adds through uint32_t so that overflow wraps, as SSE2's integer add does, instead of being
// undefined. 2147483647 + 1 gives -2147483648.
inline Int4 addInt (Int4 a, Int4 b) noexcept
{
    return eachLane<Int4> ([&] (int k) { return (int32_t) ((uint32_t) a.lane[k] + (uint32_t) b.lane[k]); });
}
inline Int4 andInt (Int4 a, Int4 b) noexcept { return eachLane<Int4> ([&] (int k) { return a.lane[k] & b.lane[k]; }); }
// Shifts the unsigned word, so a lane with its sign bit set shifts as the hardware's lanes do.
// fast::exp2 shifts n + 127 left by 23 into the exponent field this way.
template <int bits>
inline Int4 shiftLeft (Int4 v) noexcept
{
    return eachLane<Int4> ([&] (int k) { return (int32_t) ((uint32_t) v.lane[k] << bits); });
}
inline Mask4 equal (Int4 a, Int4 b) noexcept
{
    return eachLane<Mask4> ([&] (int k) { return scalar_detail::maskOf (a.lane[k] == b.lane[k]); });
}
// Reinterprets the bits with no conversion, so asInt followed by asFloat returns the lane
// unchanged.
inline Float4 asFloat (Int4 v) noexcept
{
    return eachLane<Float4> ([&] (int k) { return scalar_detail::floatOf ((uint32_t) v.lane[k]); });
}
inline Int4 asInt (Float4 v) noexcept
{
    return eachLane<Int4> ([&] (int k) { return (int32_t) scalar_detail::bitsOf (v.lane[k]); });
}
// The memcpy store needs no alignment here, unlike SSE2's integer store.
inline void storeInt (int32_t* p, Int4 v) noexcept { std::memcpy (p, v.lane, sizeof v.lane); }
} // namespace vl::simd
