/*
 * Checks the fast tanh, sin, cos and exp2 approximations, scalar and four-lane, against the C
 * library's double-precision results on a dense grid, and checks their symmetry and exact values
 * at a few points. Each approximation is one row in a table: its float function, a double
 * reference, a range, and an absolute or relative error bound. The grid test reports the worst
 * error as a fraction of what is allowed, and the point where it happened.
 */
#include "engine/dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{

// Each stand-in against the C library's double-precision function on a dense grid.
TEST (FastMath, EachApproximationStaysWithinItsErrorOfTheCLibrary)
{
    struct Case
    {
        const char* name;
        std::function<float (float)> fast;
        std::function<double (double)> exact;
        float from, to;
        double absolute, relative; // allowed errors: either may hold
    };
    const Case cases[] = {
        { "tanh", [] (float x) { return vl::fast::tanh (x); }, [] (double x) { return std::tanh (x); }, -30.0f, 30.0f, 1.5e-7, 0.0 },
        { "sin", [] (float x) { return vl::fast::sin (x); }, [] (double x) { return std::sin (x); }, -20.0f, 20.0f, 1.2e-7, 0.0 },
        { "cos", [] (float x) { return vl::fast::cos (x); }, [] (double x) { return std::cos (x); }, -20.0f, 20.0f, 1.2e-7, 0.0 },
        { "sin lanes", [] (float x) { return vl::simd::lane0 (vl::fast::sin (vl::simd::set1 (x))); }, [] (double x) { return std::sin (x); },
          -20.0f, 20.0f, 1.2e-7, 0.0 },
        { "cos lanes", [] (float x) { return vl::simd::lane0 (vl::fast::cos (vl::simd::set1 (x))); }, [] (double x) { return std::cos (x); },
          -20.0f, 20.0f, 1.2e-7, 0.0 },
        { "exp2", [] (float x) { return vl::fast::exp2 (x); }, [] (double x) { return std::exp2 (x); }, -20.0f, 20.0f, 0.0, 2.0e-7 },
    };

    for (const auto& c : cases)
    {
        double worst = 0.0;
        float at = 0.0f;
        // x is built by repeated float addition, so the grid drifts a little from exact multiples
        // of 1e-4; each x is still checked at exactly the value passed in.
        for (float x = c.from; x <= c.to; x += 1.0e-4f)
        {
            // The reference gets the same float x widened to double, so the error counts only the
            // approximation and not the rounding of the input.
            const double exact = c.exact ((double) x);
            const double error = std::abs ((double) c.fast (x) - exact);
            // The looser of the two bounds applies: for exp2 the absolute bound is 0, so at x = 10
            // (exact 1024) the allowed error is 2.0e-7 * 1024 ≈ 2.05e-4.
            const double allowed = std::max (c.absolute, c.relative * std::abs (exact));
            // Keeps the largest error-to-allowance ratio; a ratio above 1 anywhere in the range
            // fails the case.
            if (error / allowed > worst)
            {
                worst = error / allowed;
                at = x;
            }
        }
        EXPECT_LE (worst, 1.0) << c.name << " at " << at;
    }
}

TEST (FastMath, OddFunctionsAreExactlyOddAndZeroStaysZero)
{
    // These are exact equalities, so the approximations must give bit-identical magnitudes for x
    // and -x, from values near zero up to 40.
    for (float x : { 1.0e-30f, 1.0e-6f, 0.013f, 0.37f, 2.5f, 40.0f })
    {
        EXPECT_EQ (vl::fast::tanh (-x), -vl::fast::tanh (x)) << x;
        EXPECT_EQ (vl::fast::sin (-x), -vl::fast::sin (x)) << x;
        EXPECT_EQ (vl::fast::cos (-x), vl::fast::cos (x)) << x;
    }
    EXPECT_EQ (vl::fast::tanh (0.0f), 0.0f);
    EXPECT_EQ (vl::fast::sin (0.0f), 0.0f);
    // exp2 must be exact at integers, where the result is a power of two.
    EXPECT_EQ (vl::fast::exp2 (0.0f), 1.0f);
    EXPECT_EQ (vl::fast::exp2 (3.0f), 8.0f);
}

} // namespace
