// The lane type against plain float arithmetic: whichever form this build has (SSE2, NEON or
// scalar), every operation must give what a scalar float gives, lane by lane, to the bit, in the
// corners where instruction sets differ (ties in rounding, negative truncation, signed zeros).
#include "engine/dsp/simd/Float4.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
using namespace vl::simd;
using Lanes = std::array<float, 4>;

// Reads the four lanes back through memory, lane 0 first, so results can be compared as plain
// floats.
Lanes lanesOf (Float4 v)
{
    alignas (16) float out[4];
    store (out, v);
    return { out[0], out[1], out[2], out[3] };
}

Float4 from (const Lanes& l) { return setr (l[0], l[1], l[2], l[3]); }

// Copies the bit pattern with memcpy; comparing bits tells -0.0 from 0.0, which float == would
// treat as equal.
uint32_t bitsOf (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

void expectSameBits (const Lanes& got, const Lanes& want, const char* what)
{
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ (bitsOf (got[k]), bitsOf (want[k])) << what << ", lane " << k << ": " << got[k] << " instead of " << want[k];
}

// Lane 1 holds equal values and lane 2 holds -0.0 and 0.0, the cases where max and select must
// break ties like the scalar code: -0.0 > 0.0 is false, so the result is b's 0.0.
const Lanes a { 2.5f, -1.5f, -0.0f, 3.0e-3f };
const Lanes b { 0.5f, -1.5f, 0.0f, 7.0f };
} // namespace

TEST (Float4, ArithmeticMatchesScalarFloatsLaneByLane)
{
    std::printf ("lanes: %s\n", formName);
    struct Case
    {
        const char* name;
        Float4 (*lanes) (Float4, Float4);
        float (*scalar) (float, float);
    };
    const Case cases[] = {
        { "add", add, [] (float x, float y) { return x + y; } },
        { "sub", sub, [] (float x, float y) { return x - y; } },
        { "mul", mul, [] (float x, float y) { return x * y; } },
        { "div", [] (Float4 x, Float4 y) { return div (x, add (y, set1 (1.0f))); }, [] (float x, float y) { return x / (y + 1.0f); } },
        { "max", max, [] (float x, float y) { return x > y ? x : y; } },
        { "sqrt", [] (Float4 x, Float4) { return sqrt (abs (x)); }, [] (float x, float) { return std::sqrt (std::fabs (x)); } },
        { "bitXor", bitXor, [] (float x, float y) {
             const uint32_t bits = bitsOf (x) ^ bitsOf (y);
             float r;
             std::memcpy (&r, &bits, sizeof r);
             return r; } },
        { "select greater", [] (Float4 x, Float4 y) { return select (greater (x, y), x, y); },
          [] (float x, float y) { return x > y ? x : y; } },
    };
    for (const auto& c : cases)
    {
        const Lanes got = lanesOf (c.lanes (from (a), from (b)));
        expectSameBits (got, { c.scalar (a[0], b[0]), c.scalar (a[1], b[1]), c.scalar (a[2], b[2]), c.scalar (a[3], b[3]) }, c.name);
    }
}

TEST (Float4, ConversionsRoundTiesToEvenAndTruncateTowardZero)
{
    const Lanes values { 2.5f, -2.5f, 3.5f, -1.75f };
    alignas (16) int32_t rounded[4], truncated[4];
    // Ties round to even and truncation goes toward zero: 2.5 gives 2, -2.5 gives -2, 3.5 gives 4,
    // while -1.75 rounds to -2 but truncates to -1.
    storeInt (rounded, roundToInt (from (values)));
    storeInt (truncated, truncateToInt (from (values)));
    const int32_t wantRounded[4] = { 2, -2, 4, -2 }, wantTruncated[4] = { 2, -2, 3, -1 };
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (rounded[k], wantRounded[k]) << "lane " << k;
        EXPECT_EQ (truncated[k], wantTruncated[k]) << "lane " << k;
        // The scalar roundToInt overload must round the same way as the lane form.
        EXPECT_EQ (roundToInt (values[k]), wantRounded[k]) << "scalar " << values[k];
    }
    // Adding 1 to the rounded lanes {2, -2, 4, -2} and converting back must give {3, -1, 5, -1}
    // exactly.
    expectSameBits (lanesOf (toFloat (addInt (roundToInt (from (values)), set1Int (1)))), { 3.0f, -1.0f, 5.0f, -1.0f }, "toFloat");
    // 2^k built in the exponent field, as the fast exp2 does.
    expectSameBits (lanesOf (asFloat (shiftLeft<23> (addInt (set1Int (127), roundToInt (from ({ 0.0f, 1.0f, -3.0f, 10.0f })))))),
                    { 1.0f, 2.0f, 0.125f, 1024.0f }, "exponent");
}

TEST (Float4, ShufflesAndTransposeMoveWholeLanes)
{
    const Float4 v = setr (1.0f, 2.0f, 3.0f, 4.0f), w = setr (5.0f, 6.0f, 7.0f, 8.0f);
    expectSameBits (lanesOf (duplicateEven (v)), { 1, 1, 3, 3 }, "duplicateEven");
    expectSameBits (lanesOf (duplicateOdd (v)), { 2, 2, 4, 4 }, "duplicateOdd");
    expectSameBits (lanesOf (duplicateLow (v)), { 1, 2, 1, 2 }, "duplicateLow");
    expectSameBits (lanesOf (duplicateHigh (v)), { 3, 4, 3, 4 }, "duplicateHigh");
    expectSameBits (lanesOf (interleaveLow (v, w)), { 1, 5, 2, 6 }, "interleaveLow");
    expectSameBits (lanesOf (interleaveHigh (v, w)), { 3, 7, 4, 8 }, "interleaveHigh");
    // pair fills lanes 0 and 1 and zeroes the upper two, keeping the sign of -0.0.
    expectSameBits (lanesOf (pair (-0.0f, 9.0f)), { -0.0f, 9.0f, 0.0f, 0.0f }, "pair");
    EXPECT_EQ (bitsOf (lane1 (v)), bitsOf (2.0f));

    Float4 rows[4] = { v, w, setr (9, 10, 11, 12), setr (13, 14, 15, 16) };
    // transpose works in place: row k afterwards holds lane k of each original row.
    transpose (rows);
    expectSameBits (lanesOf (rows[0]), { 1, 5, 9, 13 }, "transposed row 0");
    expectSameBits (lanesOf (rows[1]), { 2, 6, 10, 14 }, "transposed row 1");
    expectSameBits (lanesOf (rows[2]), { 3, 7, 11, 15 }, "transposed row 2");
    expectSameBits (lanesOf (rows[3]), { 4, 8, 12, 16 }, "transposed row 3");
}

TEST (Float4, MasksAndZeroTests)
{
    const Float4 v = setr (1.0f, -2.0f, 0.5f, -0.25f);
    EXPECT_TRUE (any (greater (v, set1 (0.9f))));
    EXPECT_FALSE (any (greater (v, set1 (1.0f))));
    EXPECT_TRUE (all (less (abs (v), set1 (2.5f))));
    EXPECT_FALSE (all (less (abs (v), set1 (2.0f))));

    // A lane whose mask is -1 (all bits set) is kept by keep; a lane whose mask is 0 becomes 0.0.
    alignas (16) const int32_t firstTwo[4] = { -1, -1, 0, 0 };
    expectSameBits (lanesOf (keep (v, loadMask (firstTwo))), { 1.0f, -2.0f, 0.0f, 0.0f }, "keep");
    // OR-ing in the sign bit of -0.0 turns every +0.0 lane into -0.0.
    expectSameBits (lanesOf (bitOr (set1 (-0.0f), set1 (0.0f))), { -0.0f, -0.0f, -0.0f, -0.0f }, "bitOr");

    // allZero counts -0.0 as zero but not a subnormal, so it cannot be a plain bitwise test of the
    // whole register, nor a test that treats tiny values as zero.
    EXPECT_TRUE (allZero (setr (0.0f, -0.0f, 0.0f, -0.0f)));
    EXPECT_FALSE (allZero (setr (0.0f, 0.0f, 0.0f, 1.0e-40f))) << "a subnormal is not zero";
}
