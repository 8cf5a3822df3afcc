/*
 * Checks the parameter table and the EngineParams record: skew exponents that put each control's
 * centre at half travel, lookup by id, the starting values, and conversion of the output control
 * from decibels to a linear gain.
 */
#include "engine/record/EngineParams.h"
#include "params/ParameterSpecs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

TEST (ParameterSpecs, SkewedControlsPutTheirCentreAtMidTravel)
{
    struct Case
    {
        const char* id;
        float expectedSkew;
    };
    // Exponents as single-precision values: ln 0.5 / ln((centre - min) / (max - min)).
    const Case cases[] = {
        { "release", 0.29309925f }, { "tremRate", 0.55329472f }, { "phRate", 0.31909573f },
        { "chRate", 0.43994358f },  { "revDecay", 0.41477716f }, { "bell", 1.0f },
    };

    for (const auto& c : cases)
    {
        // parameterIndex gives -1 for an unknown id; every id here is expected to exist.
        const auto& spec = vl::parameterSpecs[(size_t) vl::parameterIndex (c.id)];
        EXPECT_FLOAT_EQ (vl::skewOf (spec), c.expectedSkew) << c.id;

        // Mid-travel maps back to the centre: min + (max - min) * 0.5^(1/skew).
        if (spec.centre > 0.0f)
        {
            // With r = (centre - min) / (max - min) and skew = ln 0.5 / ln r, 0.5^(1/skew) =
            // exp(ln r) = r, so half travel lands on min + (max - min) * r, which is the centre.
            const float mid = spec.min + (spec.max - spec.min) * std::pow (0.5f, 1.0f / vl::skewOf (spec));
            // The tolerance scales with max, so controls with large ranges get a proportionally
            // wider margin.
            EXPECT_NEAR (mid, spec.centre, 1.0e-5f * spec.max) << c.id;
        }
    }
}

TEST (ParameterSpecs, IndexLooksUpByIdAndRejectsUnknownIds)
{
    // Lookup is by exact, case-sensitive id: "Bell" and the empty string both give -1.
    EXPECT_EQ (vl::parameterIndex ("bell"), 0);
    EXPECT_EQ (vl::parameterIndex ("output"), 31);
    EXPECT_EQ (vl::parameterIndex ("phSync"), 33);
    EXPECT_EQ (vl::parameterIndex ("Bell"), -1);
    EXPECT_EQ (vl::parameterIndex (""), -1);
}

TEST (EngineParams, StartsAtTheDefaultsWithUnityGainAndDirty)
{
    const vl::EngineParams params;
    EXPECT_EQ (params.sampleRate, 48000.0f);
    EXPECT_EQ (params.bell, 0.45f);
    EXPECT_EQ (params.treble, -1.0f);
    EXPECT_EQ (params.tremRate, 4.5f);
    EXPECT_EQ (params.revDecay, 2.4f);
    EXPECT_EQ (params.outputGain, 1.0f) << "0 dB must be exactly unity";
    EXPECT_EQ (params.tremSync, 0.0f);
    EXPECT_EQ (params.phSync, 0.0f);
    EXPECT_TRUE (params.dirty);
}

TEST (EngineParams, OutputDecibelsBecomeALinearGain)
{
    vl::EngineParams params;
    // The gain is 10^(dB/20), so -6 dB gives about 0.501 and +12 dB about 3.98, while -100 dB and
    // below give exactly 0.
    const float cases[][2] = { { 0.0f, 1.0f }, { -6.0f, 0.50118723f }, { 12.0f, 3.9810717f }, { -24.0f, 0.063095734f },
                               { -100.0f, 0.0f }, { -120.0f, 0.0f } };
    for (const auto& c : cases)
    {
        vl::setPlainValue (params, vl::outputParameterIndex, c[0]);
        EXPECT_NEAR (params.outputGain, c[1], 1.0e-6f) << c[0] << " dB";
    }
}

} // namespace
