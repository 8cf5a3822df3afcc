#pragma once

#include "engine/dsp/simd/Float4.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Polynomial stand-ins for the C library's tanh, sin, cos and exp2 where the effect stages call
// them at every sample. Each is within a few units of float rounding of the exact value (see
// FastMathTest), odd functions stay exactly odd, and 0 maps to exactly 0, so silence stays
// silence and the stages can still come to rest.
namespace vl::fast
{

// 2^x for |x| < 126: the nearest whole number (ties to even) goes into the exponent, 2^f for |f| <= 0.5 is the Taylor
// series of e^(f ln 2) to degree 7. Largest relative error about 1.5e-7 (mostly rounding).
inline float exp2 (float x) noexcept
{
    const auto whole = simd::roundToInt (x);
    const float f = (x - (float) whole) * 0.69314718f;
    float p = 1.9841270e-4f;
    p = p * f + 1.3888889e-3f;
    p = p * f + 8.3333333e-3f;
    p = p * f + 4.1666667e-2f;
    p = p * f + 1.6666667e-1f;
    p = p * f + 0.5f;
    p = p * f + 1.0f;
    p = p * f + 1.0f;
    const auto bits = (uint32_t) (whole + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * scale;
}

// The same in four lanes, operation for operation.
inline simd::Float4 exp2 (simd::Float4 x) noexcept
{
    using namespace simd;
    const Int4 whole = roundToInt (x);
    const Float4 f = mul (sub (x, toFloat (whole)), set1 (0.69314718f));
    const auto step = [f] (Float4 acc, float c) { return add (mul (acc, f), set1 (c)); };
    Float4 p = set1 (1.9841270e-4f);
    p = step (p, 1.3888889e-3f);
    p = step (p, 8.3333333e-3f);
    p = step (p, 4.1666667e-2f);
    p = step (p, 1.6666667e-1f);
    p = step (p, 0.5f);
    p = step (p, 1.0f);
    p = step (p, 1.0f);
    const Float4 scale = asFloat (shiftLeft<23> (addInt (whole, set1Int (127))));
    return mul (p, scale);
}

namespace detail
{
constexpr float tanhSeriesLimit = 0.3f;
constexpr float tanhSaturated = 9.0f;    // tanh is 1 to float precision from here
constexpr float twoOverLn2 = 2.8853901f; // e^(2a) = 2^(2a / ln 2)

// The odd Taylor series of tanh to degree 13, for |a| below 0.3: error below 1e-10.
constexpr float tanhSeries[] = { -0.33333333f, 0.13333333f, -0.053968254f, 0.021869488f, -0.0088632355f, 0.0035921280f };
} // namespace detail

// tanh: for small magnitudes its Taylor series, above that 1 - 2 / (e^(2|x|) + 1); the sign put
// back after. Largest error about 1e-7, as the C library's tanhf; exactly odd, tanh(0) = 0.
inline float tanh (float x) noexcept
{
    using namespace detail;
    const float a = std::abs (x);
    float r;
    if (a < tanhSeriesLimit)
    {
        const float a2 = a * a;
        float p = tanhSeries[5];
        for (int k = 4; k >= 0; --k)
            p = p * a2 + tanhSeries[k];
        r = a + a * (a2 * p);
    }
    else
    {
        const float e = exp2 (std::min (a, tanhSaturated) * twoOverLn2);
        r = 1.0f - 2.0f / (e + 1.0f);
    }
    return std::copysign (r, x);
}

namespace detail
{
// A quarter turn split in two, the first part with few enough bits that q times it is exact: the
// reduction loses nothing to rounding (Cody and Waite).
constexpr float halfPiHigh = 1.5703125f, halfPiLow = 4.8382679489661923e-4f;
constexpr float twoOverPi = 0.63661977f;

// sin y and cos y for |y| <= pi / 4: Taylor series to degree 9 and 10, exact to 2e-10.
inline float sinSeries (float y) noexcept
{
    const float y2 = y * y;
    float s = 2.7557319e-6f;
    s = s * y2 + -1.9841270e-4f;
    s = s * y2 + 8.3333333e-3f;
    s = s * y2 + -1.6666667e-1f;
    return y + y * (y2 * s);
}

inline float cosSeries (float y) noexcept
{
    const float y2 = y * y;
    float c = -2.7557319e-7f;
    c = c * y2 + 2.4801587e-5f;
    c = c * y2 + -1.3888889e-3f;
    c = c * y2 + 4.1666667e-2f;
    c = c * y2 + -0.5f;
    return 1.0f + y2 * c;
}

// sin of x plus `quarters` quarter turns: x reduced to within an eighth of a turn of a whole
// number of quarters, then the sine or cosine of what is left, with its sign.
inline float sinQuarters (float x, int quarters) noexcept
{
    const int q = simd::roundToInt (x * twoOverPi);
    const float y = (x - (float) q * halfPiHigh) - (float) q * halfPiLow;
    const int octant = (q + quarters) & 3;
    const float value = (octant & 1) != 0 ? cosSeries (y) : sinSeries (y);
    return (octant & 2) != 0 ? -value : value;
}
} // namespace detail

// sin x for |x| < 2^14, within a unit or so of float rounding of the C library's sinf.
inline float sin (float x) noexcept { return detail::sinQuarters (x, 0); }

// cos x, likewise: the sine a quarter turn on.
inline float cos (float x) noexcept { return detail::sinQuarters (x, 1); }

namespace detail
{
// The same series in four lanes, operation for operation.
inline simd::Float4 sinSeries (simd::Float4 y) noexcept
{
    using namespace simd;
    const Float4 y2 = mul (y, y);
    Float4 s = set1 (2.7557319e-6f);
    s = add (mul (s, y2), set1 (-1.9841270e-4f));
    s = add (mul (s, y2), set1 (8.3333333e-3f));
    s = add (mul (s, y2), set1 (-1.6666667e-1f));
    return add (y, mul (y, mul (y2, s)));
}

inline simd::Float4 cosSeries (simd::Float4 y) noexcept
{
    using namespace simd;
    const Float4 y2 = mul (y, y);
    Float4 c = set1 (-2.7557319e-7f);
    c = add (mul (c, y2), set1 (2.4801587e-5f));
    c = add (mul (c, y2), set1 (-1.3888889e-3f));
    c = add (mul (c, y2), set1 (4.1666667e-2f));
    c = add (mul (c, y2), set1 (-0.5f));
    return add (set1 (1.0f), mul (y2, c));
}

inline simd::Float4 sinQuarters (simd::Float4 x, int quarters) noexcept
{
    using namespace simd;
    const Int4 q = roundToInt (mul (x, set1 (twoOverPi)));
    const Float4 qf = toFloat (q);
    const Float4 y = sub (sub (x, mul (qf, set1 (halfPiHigh))), mul (qf, set1 (halfPiLow)));
    const Int4 octant = addInt (q, set1Int (quarters));
    const Mask4 useCos = equal (andInt (octant, set1Int (1)), set1Int (1));
    const Float4 value = select (useCos, cosSeries (y), sinSeries (y));
    const Float4 sign = asFloat (shiftLeft<30> (andInt (octant, set1Int (2))));
    return bitXor (value, sign);
}
} // namespace detail

inline simd::Float4 sin (simd::Float4 x) noexcept { return detail::sinQuarters (x, 0); }
inline simd::Float4 cos (simd::Float4 x) noexcept { return detail::sinQuarters (x, 1); }

} // namespace vl::fast
