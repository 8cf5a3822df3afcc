/*
 * Tests the room reverb as the instrument's engine sets it up. Room builds an engine at a rate,
 * writes size, decay and mix into its parameters, prepares the effects and applies the parameters,
 * and then makes an empty reverb call that carries out the pending rebuild. The tests check that
 * both lane widths agree bit for bit, and check the line sizes and the configured figures. They
 * also measure octave-band decay times with a Schroeder integral, and check the dry mix, the
 * length glide, the empty-call housekeeping, stability under long loud input, and resting and
 * waking.
 */
#include "engine/FlushToZero.h"
#include "engine/dsp/Processor.h"
#include "engine/dsp/Random.h"
#include "engine/VorlEngine.h"
#include "engine/room/SornEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>


namespace
{

constexpr double pi = 3.141592653589793;

// The reverb as the instrument sets it up: an engine prepared at `rate`, configured from its
// record, with the reverb's pending rebuild carried out.
struct Room
{
    // Declared before `reverb`, so the engine exists when the reference below binds to its member.
    std::unique_ptr<vl::VorlEngine> engine = std::make_unique<vl::VorlEngine>();
    sn::SornEngine& reverb = engine->room.reverb;

    // With the defaults the room has size 0.55 and a 2.4 s decay, and a mix of 1 makes it fully
    // wet.
    explicit Room (float rate, float size = 0.55f, float decay = 2.4f, float mix = 1.0f)
    {
        engine->params.sampleRate = rate;
        engine->params.revSize = size;
        engine->params.revDecay = decay;
        engine->params.revMix = mix;
        engine->prepareEffects (rate);
        // The parameters are pushed only after prepareEffects; the zero-length call then clears
        // needsRebuild, as the empty-call test checks, so every test starts from built lines.
        engine->applyParamsNow();
        reverb.process (nullptr, nullptr, 0);
    }

    // Runs a mono signal into both channels; returns the left output.
    std::vector<float> run (std::vector<float> input)
    {
        // A copy, so both channels get the same mono input; the left is processed in place and
        // returned.
        std::vector<float> right = input;
        for (size_t start = 0; start < input.size(); start += 512)
        {
            // Only the last chunk can be short: 162240 samples run as 316 chunks of 512 and one of
            // 448.
            const int n = (int) std::min<size_t> (512, input.size() - start);
            reverb.process (input.data() + start, right.data() + start, n);
        }
        return input;
    }
};

// One octave around `hz`: three RBJ band-passes in series, steep enough that slower-decaying
// neighbours do not leak into the late part of the decay.
std::vector<double> octaveBand (const std::vector<float>& x, double hz, double fs)
{
    // An RBJ band-pass with one octave of bandwidth and 0 dB peak gain (b1 is zero). At 1 kHz and
    // 48 kHz, w is about 0.131.
    const double w = 2.0 * pi * hz / fs, alpha = std::sin (w) * std::sinh (std::log (2.0) / 2.0 * w / std::sin (w));
    const double a0 = 1.0 + alpha, b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - alpha) / a0;
    std::vector<double> y (x.begin(), x.end());
    for (int pass = 0; pass < 3; ++pass)
    {
        // State is cleared on each pass, so each pass filters the previous pass's whole output
        // afresh.
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto& v : y)
        {
            const double in = v;
            v = b0 * in + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = v;
        }
    }
    return y;
}

// Reverberation time from the Schroeder decay curve: slope between -5 and -25 dB, to -60 dB.
double reverbTime (const std::vector<double>& y, double fs)
{
    std::vector<double> curve (y.size());
    double sum = 0.0;
    // Backward running sum, so curve[i] holds the energy from sample i to the end and curve[0] is
    // the total.
    for (size_t i = y.size(); i-- > 0;)
        curve[i] = sum += y[i] * y[i];

    auto timeAt = [&] (double db) {
        const double level = curve[0] * std::pow (10.0, db / 10.0);
        size_t i = 0;
        // The first index where the remaining energy falls to the level; if it never does, the
        // result is the length in seconds. For an all-zero input, curve[0] is 0 and both times are
        // 0.
        while (i < curve.size() && curve[i] > level)
            ++i;
        return (double) i / fs;
    };
    // The 20 dB between -5 and -25 dB, scaled to 60 dB: if -5 dB falls at 0.1 s and -25 dB at 0.9
    // s, the result is 2.4 s.
    return (timeAt (-25.0) - timeAt (-5.0)) * 3.0;
}

std::vector<float> impulse (size_t n)
{
    // n must be at least 1, since x[0] is written.
    std::vector<float> x (n, 0.0f);
    x[0] = 1.0f;
    return x;
}

TEST (Reverb, EightLinesInOneRegisterSoundTheSameAsInTwo)
{
    if (! vl::dsp::processorHasAvx2())
        GTEST_SKIP() << "no eight-lane form here: it needs an x86-64 build and a processor with AVX2";

    // Noise in stretches of every length, at two rates.
    for (float rate : { 44100.0f, 96000.0f })
    {
        // The two rooms are identical but for the lane width of their lines.
        Room wide (rate), narrow (rate);
        wide.reverb.wideLines = true;
        narrow.reverb.wideLines = false;
        uint32_t rng = 7;
        for (int call = 0; call < 200; ++call)
        {
            // Lengths run from 1 to 600 and are rarely lane-aligned: call 12 gives 1 + 636 % 600 =
            // 37.
            const int n = 1 + (call * 53) % 600;
            std::vector<float> l1 ((size_t) n), r1 ((size_t) n);
            for (int j = 0; j < n; ++j)
                l1[(size_t) j] = r1[(size_t) j] = call < 120 ? 0.3f * vl::drawNoise (rng) : 0.0f;
            auto l2 = l1, r2 = r1;
            wide.reverb.process (l1.data(), r1.data(), n);
            narrow.reverb.process (l2.data(), r2.data(), n);
            // Vector equality: every sample must match exactly, not just closely.
            ASSERT_EQ (l1, l2) << rate << " Hz, call " << call;
            ASSERT_EQ (r1, r2) << rate << " Hz, call " << call;
        }
    }
}

TEST (Reverb, LinesAreSizedToPowersOfTwoForTheRate)
{
    struct Case
    {
        float rate;
        int32_t fdn, diffuser, input;
    };
    // 44.1 and 48 kHz share sizes; 96 kHz doubles each.
    const Case cases[] = { { 48000.0f, 16384, 1024, 32768 }, { 44100.0f, 16384, 1024, 32768 }, { 96000.0f, 32768, 2048, 65536 } };
    for (const auto& c : cases)
    {
        sn::SornEngine reverb;
        reverb.prepare (c.rate);
        EXPECT_EQ (reverb.fdnMask + 1, c.fdn) << c.rate;
        EXPECT_EQ (reverb.diffMask + 1, c.diffuser) << c.rate;
        EXPECT_EQ (reverb.preMask + 1, c.input) << c.rate;
        // Eight feedback lines, eight diffusers and two input lines share one store.
        EXPECT_EQ (reverb.memory.size(), (size_t) (8 * c.fdn + 8 * c.diffuser + 2 * c.input)) << c.rate;
        EXPECT_EQ (reverb.preR + c.input, reverb.memory.data() + reverb.memory.size()) << "the views tile the store";
        EXPECT_TRUE (reverb.needsRebuild);
    }
}

TEST (Reverb, InstrumentConfigurationGivesTheRoomsFigures)
{
    Room room (48000.0f);
    const auto& r = room.reverb;

    // Figures at 48 kHz and size 0.55.
    const float lengths[] = { 1888, 2101, 2437, 2712, 3038, 3414, 3760, 4238 };
    const int32_t diffusers[] = { 235, 177, 629, 460, 216, 194, 591, 499 };
    for (size_t k = 0; k < 8; ++k)
    {
        EXPECT_EQ (r.lenTarget[k], lengths[k]) << "line " << k;
        EXPECT_EQ (r.lenNow[k], lengths[k]) << "the first call starts at the target, line " << k;
        EXPECT_EQ (r.diffLength[k], diffusers[k]) << "diffuser " << k;
    }
    // 864 samples is 18 ms at 48 kHz.
    EXPECT_EQ (r.predelaySamples, 864);
    EXPECT_FLOAT_EQ (r.diffGain[0], 0.6875f);
    EXPECT_FLOAT_EQ (r.diffGain[1], 0.6875f);
    EXPECT_FLOAT_EQ (r.diffGain[2], 0.584375f);
    EXPECT_FLOAT_EQ (r.diffGain[3], 0.584375f);
    EXPECT_FLOAT_EQ (r.modSamples, 2.1f);
    EXPECT_FLOAT_EQ (r.earlyOutGain, 0.35f);

    // Line 0 loses 60 dB over 2.4 s: g = 10^(-3 x 1888 / (2.4 x 48000)) per pass.
    const float g = r.dampGain[0] / (1.0f - r.dampPole[0]);
    EXPECT_NEAR (g, 0.89296f, 1.0e-5f);
    EXPECT_NEAR (r.lowExtra[0], 0.0f, 1.0e-6f) << "low band decays like the middle (lfRatio 1)";
}

TEST (Reverb, EarlyReflectionSignsAreTheSameForEverySizeAndRate)
{
    const char* left = "-+--+-++++--";
    const char* right = "+++-++-+-+-+";
    for (float rate : { 44100.0f, 48000.0f, 96000.0f })
        for (float size : { 0.0f, 0.55f, 1.0f })
        {
            Room room (rate, size);
            for (size_t i = 0; i < 12; ++i)
            {
                // In these strings a '-' marks a slot whose gain must be negative.
                EXPECT_EQ (room.reverb.earlyGainL[i] < 0.0f, left[i] == '-') << "slot " << i;
                EXPECT_EQ (room.reverb.earlyGainR[i] < 0.0f, right[i] == '-') << "slot " << i;
                // Every early tap reads behind the predelay and inside the input line.
                EXPECT_GE (room.reverb.earlyDelayL[i], room.reverb.predelaySamples + 1);
                EXPECT_LE (room.reverb.earlyDelayR[i], room.reverb.preMask - 1);
            }
            // The first left tap's magnitude does not change with size or rate.
            EXPECT_NEAR (std::abs (room.reverb.earlyGainL[0]), 0.26223f, 1.0e-5f);
        }
}

TEST (Reverb, ModulationOscillatorsStartSpreadAroundTheCircle)
{
    sn::SornEngine reverb;
    reverb.prepare (48000.0f);
    // Each pair is a cosine and sine on the unit circle.
    const float expected[8][2] = { { 1.0f, 0.0f },           { 0.40355429f, 0.91495568f },  { -0.67428786f, 0.73846859f },
                                   { -0.94777775f, -0.31893158f }, { -0.09067176f, -0.99588084f }, { 0.874596f, -0.4848524f },
                                   { 0.79656529f, 0.60455251f },   { -0.23168163f, 0.97279167f } };
    for (size_t k = 0; k < 8; ++k)
    {
        EXPECT_NEAR (reverb.lfoCos[k], expected[k][0], 1.0e-6f) << k;
        EXPECT_NEAR (reverb.lfoSin[k], expected[k][1], 1.0e-6f) << k;
    }
}

TEST (Reverb, MiddleFrequenciesDecayBy60dBInTheRoomDecayTime)
{
    for (float decay : { 1.0f, 2.4f, 8.0f })
    {
        Room room (48000.0f, 0.55f, decay);
        // The render is 1.2 times the decay plus half a second: 1.7 s, or 81600 samples, for a 1 s
        // decay.
        const auto out = room.run (impulse ((size_t) (48000.0f * (decay * 1.2f + 0.5f))));
        const double measured = reverbTime (octaveBand (out, 1000.0, 48000.0), 48000.0);
        // Within 10% of the set decay.
        EXPECT_NEAR (measured, decay, 0.1 * decay) << "revDecay " << decay;
    }
}

TEST (Reverb, HighFrequenciesDieFasterThanMiddleOnes)
{
    Room room (48000.0f, 0.55f, 4.0f);
    const auto out = room.run (impulse (48000 * 5));
    const double middle = reverbTime (octaveBand (out, 1000.0, 48000.0), 48000.0);
    const double high = reverbTime (octaveBand (out, 5000.0, 48000.0), 48000.0);
    // hfRatio 0.4 sets 0.4 x the decay time at 5 kHz.
    EXPECT_NEAR (high / 4.0, 0.4, 0.04);
    // A second check, independent of the ratio's exact value.
    EXPECT_LT (high, 0.6 * middle);
}

TEST (Reverb, DryMixReturnsTheInputExactly)
{
    // A mix of 0 must give back the input bit for bit.
    Room room (48000.0f, 0.55f, 2.4f, 0.0f);
    std::vector<float> input (4096);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (float) std::sin (0.01 * (double) i) * 0.7f;
    EXPECT_EQ (room.run (input), input);
}

TEST (Reverb, LengthsGlideEightPercentOfTheWayPerCall)
{
    Room room (48000.0f, 0.55f);
    room.engine->params.revSize = 1.0f;
    // The new size sets new targets and marks a rebuild, which the next call carries out.
    room.engine->applyParamsNow();
    ASSERT_TRUE (room.reverb.needsRebuild);

    std::vector<float> l (256, 0.0f), r (256, 0.0f);
    float expected = 1888.0f;
    for (int call = 0; call < 5; ++call)
    {
        // Calls alternate between 100 and 256 samples, so the glide must step once per call,
        // whatever its length.
        room.reverb.process (l.data(), r.data(), call % 2 ? 256 : 100);
        EXPECT_EQ (room.reverb.lenTarget[0], 2849.0f);
        // After the first call: 1888 + 0.08 × 961 = 1964.88.
        expected += 0.08f * (2849.0f - expected);
        EXPECT_NEAR (room.reverb.lenNow[0], expected, 0.05f) << "call " << call;
    }
}

TEST (Reverb, EmptyCallRebuildsFlushesAndRenormalisesWithoutTouchingSamples)
{
    Room room (48000.0f);
    auto& r = room.reverb;
    room.engine->params.revDecay = 6.0f;
    room.engine->applyParamsNow();
    // Tiny values that the call must flush, one ordinary value that it must keep, and an
    // oscillator pushed off the unit circle for it to renormalise.
    r.dampState[3] = 1.0e-20f;
    r.lowState[5] = -5.0e-19f;
    r.dampState[4] = 1.0e-3f;
    r.lfoCos[2] *= 1.5f;
    r.lfoSin[2] *= 1.5f;

    float left = 0.25f, right = -0.25f;
    // A zero-length call with real buffers must leave their samples alone.
    r.process (&left, &right, 0);
    EXPECT_FALSE (r.needsRebuild);
    EXPECT_EQ (r.dampState[3], 0.0f);
    EXPECT_EQ (r.lowState[5], 0.0f);
    EXPECT_EQ (r.dampState[4], 1.0e-3f);
    EXPECT_NEAR (std::hypot (r.lfoCos[2], r.lfoSin[2]), 1.0f, 1.0e-6f);
    EXPECT_EQ (left, 0.25f);
    EXPECT_EQ (right, -0.25f);
}

TEST (Reverb, LargestLongestRoomStaysBoundedAndFadesToSilence)
{
    // Held for the whole test, so decaying tails reach exact zeros.
    const FlushToZero flushToZero;
    Room room (48000.0f, 1.0f, 12.0f);
    std::vector<float> l (512), r (512);
    uint32_t rng = 7;
    float loudest = 0.0f;
    bool finite = true;

    // 8437 blocks of 512.
    for (int block = 0; block < 48000 * 90 / 512; ++block) // 90 s of full-scale noise
    {
        for (size_t i = 0; i < 512; ++i)
        {
            l[i] = vl::drawNoise (rng);
            r[i] = vl::drawNoise (rng);
        }
        room.reverb.process (l.data(), r.data(), 512);
        for (size_t i = 0; i < 512; ++i)
        {
            finite = finite && std::isfinite (l[i]) && std::isfinite (r[i]);
            loudest = std::max ({ loudest, std::abs (l[i]), std::abs (r[i]) });
        }
    }
    EXPECT_TRUE (finite);
    EXPECT_LT (loudest, 8.0f);

    float tail = 0.0f;
    for (int block = 0; block < 48000 * 40 / 512; ++block) // then 40 s of silence
    {
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        room.reverb.process (l.data(), r.data(), 512);
        for (size_t i = 0; i < 512; ++i)
            tail = std::max ({ tail, std::abs (l[i]), std::abs (r[i]) });
        // Block 3656: the maximum restarts there, so only about the final second is measured.
        if (block == 48000 * 39 / 512)
            tail = 0.0f; // only the last second counts
    }
    EXPECT_LT (tail, 2.0e-5f) << "more than 120 dB down after 40 s";
}

TEST (Reverb, RestsOnlyWhileNothingRingsAndWakesOnAnySample)
{
    const FlushToZero flushToZero;
    // A short 0.5 s decay lets the room come to rest quickly.
    Room room (48000.0f, 0.55f, 0.5f);
    std::vector<float> l (512, 0.0f), r (512, 0.0f);
    const auto silentCall = [&] {
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        // The result is read here as true for a call the room skipped at rest and false for one it
        // computed.
        return room.reverb.process (l.data(), r.data(), 512);
    };

    EXPECT_TRUE (room.reverb.isAtRest()) << "a cleared room";
    EXPECT_TRUE (silentCall());

    // One tiny sample wakes it, and the call that carries it is computed.
    std::fill (l.begin(), l.end(), 0.0f);
    // 1e-30 is still a normal float, so flush-to-zero does not remove it.
    r[300] = 1.0e-30f;
    EXPECT_FALSE (room.reverb.process (l.data(), r.data(), 512));
    EXPECT_FALSE (room.reverb.isAtRest());

    l.assign (512, 0.0f);
    l[0] = 1.0f;
    room.reverb.process (l.data(), r.data(), 512);

    int calls = 0;
    bool heardTail = false;
    // Stops at the first skipped call, capped at 2812 calls (30 s).
    while (! silentCall() && calls < 48000 * 30 / 512)
    {
        ++calls;
        heardTail = heardTail || std::any_of (l.begin(), l.end(), [] (float v) { return v != 0.0f; });
    }
    EXPECT_TRUE (heardTail);
    EXPECT_TRUE (room.reverb.isAtRest()) << "at rest within 30 s of an impulse";
    // 48000 / 512 is 93 calls, about one second.
    EXPECT_GT (calls, 48000 / 512) << "not before the tail has died away";
}

} // namespace
