#pragma once

#include <emmintrin.h>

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
    const auto whole = _mm_cvtss_si32 (_mm_set_ss (x));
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
inline __m128 exp2 (__m128 x) noexcept
{
    const __m128i whole = _mm_cvtps_epi32 (x);
    const __m128 f = _mm_mul_ps (_mm_sub_ps (x, _mm_cvtepi32_ps (whole)), _mm_set1_ps (0.69314718f));
    const auto step = [f] (__m128 acc, float c) { return _mm_add_ps (_mm_mul_ps (acc, f), _mm_set1_ps (c)); };
    __m128 p = _mm_set1_ps (1.9841270e-4f);
    p = step (p, 1.3888889e-3f);
    p = step (p, 8.3333333e-3f);
    p = step (p, 4.1666667e-2f);
    p = step (p, 1.6666667e-1f);
    p = step (p, 0.5f);
    p = step (p, 1.0f);
    p = step (p, 1.0f);
    const __m128 scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (whole, _mm_set1_epi32 (127)), 23));
    return _mm_mul_ps (p, scale);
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
    const int q = _mm_cvtss_si32 (_mm_set_ss (x * twoOverPi));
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
inline __m128 sinSeries (__m128 y) noexcept
{
    const __m128 y2 = _mm_mul_ps (y, y);
    __m128 s = _mm_set1_ps (2.7557319e-6f);
    s = _mm_add_ps (_mm_mul_ps (s, y2), _mm_set1_ps (-1.9841270e-4f));
    s = _mm_add_ps (_mm_mul_ps (s, y2), _mm_set1_ps (8.3333333e-3f));
    s = _mm_add_ps (_mm_mul_ps (s, y2), _mm_set1_ps (-1.6666667e-1f));
    return _mm_add_ps (y, _mm_mul_ps (y, _mm_mul_ps (y2, s)));
}

inline __m128 cosSeries (__m128 y) noexcept
{
    const __m128 y2 = _mm_mul_ps (y, y);
    __m128 c = _mm_set1_ps (-2.7557319e-7f);
    c = _mm_add_ps (_mm_mul_ps (c, y2), _mm_set1_ps (2.4801587e-5f));
    c = _mm_add_ps (_mm_mul_ps (c, y2), _mm_set1_ps (-1.3888889e-3f));
    c = _mm_add_ps (_mm_mul_ps (c, y2), _mm_set1_ps (4.1666667e-2f));
    c = _mm_add_ps (_mm_mul_ps (c, y2), _mm_set1_ps (-0.5f));
    return _mm_add_ps (_mm_set1_ps (1.0f), _mm_mul_ps (y2, c));
}

inline __m128 sinQuarters (__m128 x, int quarters) noexcept
{
    const __m128i q = _mm_cvtps_epi32 (_mm_mul_ps (x, _mm_set1_ps (twoOverPi)));
    const __m128 qf = _mm_cvtepi32_ps (q);
    const __m128 y = _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (qf, _mm_set1_ps (halfPiHigh))), _mm_mul_ps (qf, _mm_set1_ps (halfPiLow)));
    const __m128i octant = _mm_add_epi32 (q, _mm_set1_epi32 (quarters));
    const __m128 useCos = _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_and_si128 (octant, _mm_set1_epi32 (1)), _mm_set1_epi32 (1)));
    const __m128 value = _mm_or_ps (_mm_and_ps (useCos, cosSeries (y)), _mm_andnot_ps (useCos, sinSeries (y)));
    const __m128 sign = _mm_castsi128_ps (_mm_slli_epi32 (_mm_and_si128 (octant, _mm_set1_epi32 (2)), 30));
    return _mm_xor_ps (value, sign);
}
} // namespace detail

inline __m128 sin (__m128 x) noexcept { return detail::sinQuarters (x, 0); }
inline __m128 cos (__m128 x) noexcept { return detail::sinQuarters (x, 1); }

} // namespace vl::fast
