/*
 * Drives the engine's amp, phaser, tremolo, chorus and tape stages one sample at a time in a 48
 * kHz fixture and checks their outputs against hand-worked values, alongside the free delay-line
 * reader and the noise generator. Each test sets fields of params, calls SetUp to rebuild the
 * stages through prepareEffects wherever earlier state must not carry over, then refresh to apply
 * the parameters at once. Some tests then overwrite a stage's sweep fields to freeze it. Signals
 * enter through run, which feeds one input to both channels, and helpers such as ampGainDb,
 * steadyOutput and rms reduce the outputs to numbers.
 */
#include "engine/dsp/Dsp.h"
#include "engine/dsp/Random.h"
#include "engine/VorlEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{

constexpr float fs = 48000.0f;
constexpr double pi = 3.141592653589793;

// An engine prepared at 48 kHz whose stages are fed signals directly.
class EffectStages : public ::testing::Test
{
protected:
    // Declared before params so that the reference below binds to an engine that already exists;
    // swapping the two members would bind params to memory not yet constructed.
    std::unique_ptr<vl::VorlEngine> engine = std::make_unique<vl::VorlEngine>();
    vl::EngineParams& params = engine->params;

    // Also called from tests and helpers to start from freshly prepared stages, since
    // prepareEffects is what clears their filter and delay state.
    void SetUp() override
    {
        params.sampleRate = fs;
        engine->prepareEffects (fs);
    }

    // Applies the current params at once, so coefficients such as the shelves' b0 are already set
    // before the first sample is run.
    void refresh() { engine->applyParamsNow(); }

    // One sample of both channels through one of the engine's stages.
    using Stage = std::function<void (float&, float&)>;

    template <typename StageType>
    Stage sampleBy (StageType& stage)
    {
        // The lambda keeps a reference to the stage and to the fixture, so a Stage must not
        // outlive the fixture's engine; each call asks engine->live() afresh for the current
        // values.
        return [this, &stage] (float& l, float& r) { stage.process (&l, &r, 1, engine->live()); };
    }
    Stage amp() { return sampleBy (engine->amp); }
    Stage phaser() { return sampleBy (engine->phaser); }
    Stage tremolo() { return sampleBy (engine->tremolo); }
    Stage chorus() { return sampleBy (engine->chorus); }
    Stage tape() { return sampleBy (engine->tape); }

    // Runs n samples of (input(j), input(j)) through one stage; returns both outputs.
    std::pair<std::vector<float>, std::vector<float>> run (const Stage& stage, int n, const std::function<float (int)>& input)
    {
        std::vector<float> left ((size_t) n), right ((size_t) n);
        for (int j = 0; j < n; ++j)
        {
            float l = input (j), r = input (j);
            stage (l, r);
            left[(size_t) j] = l;
            right[(size_t) j] = r;
        }
        return { left, right };
    }

    // Steady-state level of the amp's output for a sine, in dB relative to its input.
    double ampGainDb (double hz)
    {
        SetUp();
        // Value-initialises all four shelf filters so no history from an earlier measurement leaks
        // in; refresh then sets their coefficients from params again.
        engine->amp.bassL = engine->amp.bassR = engine->amp.trebleL = engine->amp.trebleR = {};
        refresh();
        const int n = 48000;
        const auto out = run (amp(), n, [hz] (int j) { return (float) std::sin (2.0 * pi * hz * j / fs); }).first;
        double sum = 0.0;
        // Only the second half counts, leaving the first 24000 samples for the filters to settle.
        for (int j = n / 2; j < n; ++j)
            sum += (double) out[(size_t) j] * out[(size_t) j];
        // A unit sine has a mean square of 0.5, so the mean square over 24000 samples divided by
        // 0.5 is the power gain: an output averaging 0.125 gives 10 log10(0.25), about -6 dB.
        return 10.0 * std::log10 (sum / (n / 2) / 0.5);
    }

    // Settles a constant input through a stage and returns the left output.
    float steadyOutput (const Stage& stage, float input, int n = 4000)
    {
        // Left only: the stage is fed the same constant on both channels, and 4000 samples is
        // taken as long enough to settle.
        return run (stage, n, [input] (int) { return input; }).first.back();
    }
};

double rms (const std::vector<float>& x, size_t from = 0)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    // The caller must keep from below x.size(), or the divisor is zero.
    return std::sqrt (sum / (double) (x.size() - from));
}

//==============================================================================
TEST_F (EffectStages, FlatShelvesPassTheSignalUnchanged)
{
    params.bass = params.treble = 0.0f;
    refresh();
    for (const auto* f : { &engine->amp.bassL, &engine->amp.trebleR })
    {
        // With b0 at 1 and the other numerator terms equal to the denominator's, the biquad's
        // transfer function is exactly 1.
        EXPECT_NEAR (f->b0, 1.0f, 1.0e-6f);
        EXPECT_NEAR (f->b1, f->a1, 1.0e-6f);
        EXPECT_NEAR (f->b2, f->a2, 1.0e-6f);
    }
}

TEST_F (EffectStages, ShelvesShapeSteadySinesByTheirCookbookGains)
{
    struct Case
    {
        float bass, treble;
        double hz, gainDb, tolerance;
    };
    // Measured against the same chain with both shelves flat, so trim and warmth cancel out.
    const Case cases[] = {
        { 12.0f, 0.0f, 50.0, 11.94, 0.02 },   { 12.0f, 0.0f, 200.0, 6.0, 0.02 },  { 12.0f, 0.0f, 10000.0, 0.0, 0.05 },
        { 0.0f, -12.0f, 3000.0, -6.0, 0.02 }, { 0.0f, -12.0f, 15000.0, -11.99, 0.03 }, { 0.0f, -12.0f, 50.0, 0.0, 0.02 },
    };
    // Drive and warmth are cleared once, and each case is measured against the same chain with
    // flat shelves, so only the shelf's own gain remains in the difference.
    params.drive = 0.0f;
    params.warmth = 0.0f;
    for (const auto& c : cases)
    {
        params.bass = params.treble = 0.0f;
        const double flat = ampGainDb (c.hz);
        params.bass = c.bass;
        params.treble = c.treble;
        EXPECT_NEAR (ampGainDb (c.hz) - flat, c.gainDb, c.tolerance) << c.hz << " Hz, bass " << c.bass << ", treble " << c.treble;
    }
}

TEST_F (EffectStages, DriveCurveHasItsSmallSignalGainAndAsymmetricLimits)
{
    struct Case
    {
        float drive, smallGain, positiveLimit, negativeLimit;
    };
    // Hand-worked: slope 1 + 0.8 drive; limits N (1 - B) and -N (1 + B), after the 0.55 trim.
    const Case cases[] = {
        { 1.0f, 1.8f, 0.27281f, -0.33321f },
        { 0.2f, 1.16f, 0.56863f, -0.59184f },
        { 0.0011f, 1.00088f, 0.0f, 0.0f },
    };
    params.bass = params.treble = params.warmth = 0.0f;
    for (const auto& c : cases)
    {
        params.drive = c.drive;
        // SetUp comes after the drive change so each case starts from freshly prepared stage
        // state.
        SetUp();
        refresh();
        const float tiny = 1.0e-4f;
        // The measured output is divided by the 0.55 trim times the input, leaving the curve's own
        // slope: for drive 0.2 that is 1 + 0.8 x 0.2 = 1.16.
        EXPECT_NEAR (steadyOutput (amp(), tiny) / (0.55f * tiny), c.smallGain, 2.0e-4f) << c.drive;
        // A zero positiveLimit marks a case whose limits are not checked; only its small-signal
        // slope is.
        if (c.positiveLimit != 0.0f)
        {
            EXPECT_NEAR (steadyOutput (amp(), 100.0f), c.positiveLimit, 1.0e-4f) << c.drive;
            EXPECT_NEAR (steadyOutput (amp(), -100.0f), c.negativeLimit, 1.0e-4f) << c.drive;
        }
    }

    params.drive = 0.001f; // at the threshold the curve is off: only the trim remains
    SetUp();
    refresh();
    // With the curve off the amp is linear, so an input of 100 leaves as 0.55 x 100 = 55.
    EXPECT_NEAR (steadyOutput (amp(), 100.0f), 55.0f, 1.0e-3f);
}

TEST_F (EffectStages, WarmthAndAgeCoefficientsAtTheirExtremes)
{
    const std::pair<float, float> warmth[] = { { 0.0f, 0.90522f }, { 1.0f, 0.27910f } };
    for (const auto& [amount, coef] : warmth)
    {
        params.warmth = amount;
        refresh();
        EXPECT_NEAR (engine->amp.warmthCoef, coef, 1.0e-5f) << amount;
    }
    const std::pair<float, float> age[] = { { 0.0f, 0.92705f }, { 1.0f, 0.36755f } };
    for (const auto& [amount, coef] : age)
    {
        params.age = amount;
        refresh();
        EXPECT_NEAR (engine->tape.ageCoef, coef, 1.0e-5f) << amount;
    }
}

//==============================================================================
TEST_F (EffectStages, PhaserPassesDcUnchangedWithoutFeedback)
{
    // Exact for a still sweep; a moving one leaves an error in proportion to its speed.
    params.phFb = 0.0f;
    // Each rate has its own tolerance: the faster sweep is allowed ten times the error.
    const std::pair<float, float> rates[] = { { 0.35f, 1.0e-4f }, { 4.0f, 1.0e-3f } };
    for (float mix : { 0.3f, 1.0f })
    {
        for (const auto& [rate, tolerance] : rates)
        {
            params.phMix = mix;
            params.phRate = rate;
            SetUp();
            refresh();
            const auto out = run (phaser(), 48000, [] (int) { return 0.5f; });
            // Only the last 1000 samples are checked, after a second of settling.
            for (size_t j = 47000; j < out.first.size(); ++j)
            {
                ASSERT_NEAR (out.first[j], 0.5f, tolerance) << "mix " << mix << " rate " << rate;
                ASSERT_NEAR (out.second[j], 0.5f, tolerance) << "mix " << mix << " rate " << rate;
            }
        }
    }
}

TEST_F (EffectStages, PhaserNotchesSitWhereTheSweepPutsThemAndTheRightSweepRunsAhead)
{
    // Freeze the sweep with the left all-passes at 1000 Hz: 250 * 12^m = 1000.
    params.phMix = 1.0f;
    params.phFb = 0.0f;
    // Solves 250 x 12^m = 1000, giving 12^m = 4.
    const double m = std::log (4.0) / std::log (12.0);
    const float p = (float) (std::asin (2.0 * m - 1.0) / (2.0 * pi));

    // Four stages at -45 degrees each (tan(pi f / fs) = tan(pi fc / fs) tan(22.5 deg)) cancel the dry
    // signal: 414.7 Hz for the left's 1000 Hz. The right sweep, 1.4 rad ahead, sits near 2994 Hz
    // and puts its first notch at 1255.6 Hz.
    auto notchHz = [] (double fc, double degreesPerStage) {
        // A stage's phase is -2 atan(tan(pi f / fs) / tan(pi fc / fs)).
        return std::atan (std::tan (pi * fc / fs) * std::tan (degreesPerStage * pi / 360.0)) * fs / pi;
    };
    // The same sweep formula at the same frozen phase, with the right channel's 1.4 rad lead added
    // inside the sine.
    const double rightFc = 250.0 * std::pow (12.0, 0.5 + 0.5 * std::sin (2.0 * pi * p + 1.4));
    EXPECT_NEAR (notchHz (1000.0, 45.0), 414.7, 0.1);
    // At 135 degrees per stage the four stages total 540 degrees, an odd multiple of 180, so this
    // is the second notch.
    EXPECT_NEAR (notchHz (1000.0, 135.0), 2397.8, 0.1);

    auto levelAt = [&] (double hz) {
        SetUp();
        refresh();
        // Zero increment holds the sweep still at phase p for the whole run, so each notch stays
        // put while the level is measured.
        engine->phaser.increment = 0.0f;
        engine->phaser.phase = p;
        const auto out = run (phaser(), 24000, [hz] (int j) { return (float) std::sin (2.0 * pi * hz * j / fs); });
        // Both channels' RMS over the second half, divided by a unit sine's RMS of sqrt(0.5), so
        // 1.0 means passed unchanged.
        return std::pair { rms (out.first, 12000) / std::sqrt (0.5), rms (out.second, 12000) / std::sqrt (0.5) };
    };

    EXPECT_LT (levelAt (notchHz (1000.0, 45.0)).first, 0.01);
    EXPECT_LT (levelAt (notchHz (1000.0, 135.0)).first, 0.01);
    EXPECT_LT (levelAt (notchHz (rightFc, 45.0)).second, 0.01);
    EXPECT_GT (levelAt (notchHz (rightFc, 45.0)).first, 0.5) << "the left is not notched there";
    EXPECT_GT (levelAt (notchHz (1000.0, 45.0)).second, 0.5) << "nor the right at the left's notch";
}

TEST_F (EffectStages, PhaserStaysStableAtFullFeedback)
{
    params.phMix = 1.0f;
    params.phFb = 1.0f;
    params.phRate = 0.05f;
    refresh();
    // Seeded with a fixed value so the ten seconds of noise are the same on every run.
    uint32_t rng = 1;
    const auto out = run (phaser(), 10 * 48000, [&rng] (int) { return vl::drawNoise (rng); });
    float peak = 0.0f;
    for (float v : out.first)
        peak = std::max (peak, std::abs (v));
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_LT (peak, 4.0f);
}

//==============================================================================
TEST_F (EffectStages, TremoloGainsSwingAroundOneWithTheRightChannelAhead)
{
    struct Case
    {
        float depth, stereo;
        float minGain, maxGain;
        // From the cases, the lead is half the stereo amount in cycles: stereo 0.5 gives 0.25 of a
        // cycle, which is 1200 of the 4800 samples.
        double rightLeadCycles; // how far the right gain curve runs ahead of the left
    };
    const Case cases[] = {
        { 1.0f, 0.0f, 0.0f, 2.0f, 0.0 },
        { 1.0f, 1.0f, 0.0f, 2.0f, 0.5 },
        { 1.0f, 0.5f, 0.0f, 2.0f, 0.25 },
        { 0.5f, 1.0f, 2.0f / 3.0f, 4.0f / 3.0f, 0.5 },
    };
    const int period = 4800; // 10 Hz
    for (const auto& c : cases)
    {
        params.tremDepth = c.depth;
        params.tremStereo = c.stereo;
        params.tremRate = 10.0f;
        SetUp();
        refresh();
        // A constant input of 1 makes each output sample equal to the tremolo's gain at that
        // moment.
        const auto [left, right] = run (tremolo(), 2 * period, [] (int) { return 1.0f; });

        double mean = 0.0;
        for (int j = 0; j < period; ++j)
            mean += left[(size_t) j];
        EXPECT_NEAR (mean / period, 1.0, 1.0e-4) << "average gain over a cycle";
        EXPECT_NEAR (*std::min_element (left.begin(), left.end()), c.minGain, 1.0e-4f);
        EXPECT_NEAR (*std::max_element (left.begin(), left.end()), c.maxGain, 1.0e-4f);

        // Compares the right's first period with the left shifted by the lead; run made two
        // periods, so j + lead stays inside the buffer.
        const int lead = (int) std::lround (c.rightLeadCycles * period);
        for (int j = 0; j < period; ++j)
            ASSERT_NEAR (right[(size_t) j], left[(size_t) (j + lead)], 5.0e-4f) << "depth " << c.depth << " stereo " << c.stereo;
        if (c.stereo == 1.0f)
        {
            for (int j = 0; j < period; ++j)
                ASSERT_NEAR (left[(size_t) j] + right[(size_t) j], 2.0f, 1.0e-5f) << "autopan keeps the sum at 2";
        }
    }
}

//==============================================================================
TEST (DelayRead, WholeDelaysAreExactAndFractionsInterpolate)
{
    std::vector<float> line (4096, 0.0f);
    const int32_t mask = 4095, written = 100;
    // Index arithmetic wraps through the mask: (100 - 336) & 4095 is 3860, so the delay reaches
    // back across the start of the buffer.
    line[(size_t) ((written - 336) & mask)] = 0.8f;
    line[(size_t) ((written - 337) & mask)] = -0.4f;

    EXPECT_EQ (vl::dsp::readDelay (line, mask, written, 336.0f), 0.8f);
    EXPECT_EQ (vl::dsp::readDelay (line, mask, written, 337.0f), -0.4f);
    // A quarter-sample past 336 weights the two taps 0.75 and 0.25.
    EXPECT_NEAR (vl::dsp::readDelay (line, mask, written, 336.25f), 0.75f * 0.8f + 0.25f * -0.4f, 1.0e-6f);
    EXPECT_EQ (vl::dsp::readDelay (line, mask, written, 0.0f), line[(size_t) written]) << "delay 0 is the sample just written";
}

TEST_F (EffectStages, ChorusDelaysRunInQuadratureAroundSevenMilliseconds)
{
    params.chMix = 1.0f;
    params.chDepth = 0.5f;
    refresh();
    // With the sweep stopped, the impulse lands at fixed delays, so each tap can be checked by
    // index.
    engine->chorus.increment = 0.0f; // frozen at phase 0: left at its centre and rising, right at its maximum
    const auto [left, right] = run (chorus(), 1000, [] (int j) { return j == 0 ? 1.0f : 0.0f; });

    // Full mix: 0.5 x dry + 0.7 x wet. Left delay 336 samples; right 336 + 48000 (0.0008 + 0.0015) = 446.4.
    EXPECT_EQ (left[0], 0.5f);
    // 336 samples at 48 kHz is 7 ms, and a whole-sample delay puts the wet impulse in one sample.
    EXPECT_FLOAT_EQ (left[336], 0.7f);
    // Neither neighbour takes any share of the wet impulse, which proves the delay has no
    // fractional part.
    EXPECT_EQ (left[335] + left[337], 0.0f);
    // The 0.4 fraction of 446.4 splits the wet 0.7 as 0.6 on sample 446 and 0.4 on 447.
    EXPECT_NEAR (right[446], 0.7f * 0.6f, 1.0e-4f);
    EXPECT_NEAR (right[447], 0.7f * 0.4f, 1.0e-4f);
}

TEST_F (EffectStages, ChorusDelaySwingsByItsDepth)
{
    // Depth 0: 336 +- 38.4 samples. Seen as the wet impulse's position at the sweep's extremes.
    params.chMix = 1.0f;
    params.chDepth = 0.0f;
    // 336 + 38.4 = 374.4 at phase 0.25 and 336 - 38.4 = 297.6 at 0.75, the sweep's two extremes.
    const std::pair<float, double> cases[] = { { 0.25f, 374.4 }, { 0.75f, 297.6 } };
    for (const auto& [phase, delay] : cases)
    {
        SetUp();
        refresh();
        engine->chorus.increment = 0.0f;
        engine->chorus.phase = phase;
        const auto left = run (chorus(), 500, [] (int j) { return j == 0 ? 1.0f : 0.0f; }).first;
        double weighted = 0.0, total = 0.0;
        // Starting at 1 leaves out the dry impulse at sample 0; the centroid of what remains
        // recovers a fractional delay that linear interpolation spreads over two neighbouring
        // samples.
        for (size_t j = 1; j < left.size(); ++j)
        {
            weighted += (double) j * left[j];
            total += left[j];
        }
        EXPECT_NEAR (weighted / total, delay, 1.0e-3) << "phase " << phase;
    }
}

//==============================================================================
TEST (TapeRandom, GeneratorFromItsSeedGivesTheKnownStates)
{
    uint32_t state = 48879;
    // Each pair is the state after one more draw and the noise value that draw returns.
    const std::pair<uint32_t, float> expected[] = { { 3967284513u, 0.84741f }, { 1218991432u, -0.43236f }, { 36699464u, -0.98291f } };
    for (const auto& [s, noise] : expected)
    {
        const float n = vl::drawNoise (state);
        EXPECT_EQ (state, s);
        EXPECT_NEAR (n, noise, 1.0e-5f);
    }
}

TEST_F (EffectStages, TapeDrawsDriftThenLeftAndRightHiss)
{
    params.hiss = 0.5f;
    refresh();
    ASSERT_TRUE (engine->tape.on);
    float l = 0.0f, r = 0.0f;
    tape() (l, r);
    // This matches the third state in the generator test, so one sample with hiss on takes three
    // draws from the tape's generator.
    EXPECT_EQ (engine->tape.rng, 36699464u);
}

TEST_F (EffectStages, TapeWithoutWowDelaysByExactly12Milliseconds)
{
    // 0.002 is just above the 0.001 drive threshold seen in the amp test, and no wow is set, so
    // the delay stays fixed.
    params.age = 0.002f; // just enough to switch the stage on
    refresh();
    const auto [left, right] = run (tape(), 1000, [] (int j) { return j == 0 ? 1.0f : 0.0f; });
    for (int j = 0; j < 576; ++j)
        ASSERT_EQ (left[(size_t) j], 0.0f) << j;
    EXPECT_EQ (left[576], engine->tape.ageCoef) << "the impulse arrives 0.012 x 48000 samples later, through the age low-pass";
    EXPECT_EQ (right[576], left[576]);
}

TEST_F (EffectStages, TapeSaturationLimitsAtOneOverItsGain)
{
    params.tapeSat = 1.0f;
    refresh();
    // satGain 4 puts the limit at 1/4: the -50 input below gives tanh(-200)/4, which is -0.25.
    EXPECT_EQ (engine->tape.satGain, 4.0f);
    EXPECT_NEAR (steadyOutput (tape(), 1.0f), std::tanh (4.0f) / 4.0f, 1.0e-5f);
    // For a small input tanh(4x)/4 is close to x, so 0.001 passes almost unchanged.
    EXPECT_NEAR (steadyOutput (tape(), 1.0e-3f), 1.0e-3f, 1.0e-8f);
    EXPECT_NEAR (steadyOutput (tape(), -50.0f), -0.25f, 1.0e-6f);
}

TEST_F (EffectStages, TapeHissStaysWithinSixThousandths)
{
    params.hiss = 1.0f;
    refresh();
    const auto [left, right] = run (tape(), 96000, [] (int) { return 0.0f; });
    float peakL = 0.0f, peakR = 0.0f;
    double correlation = 0.0;
    for (size_t j = 0; j < left.size(); ++j)
    {
        peakL = std::max (peakL, std::abs (left[j]));
        peakR = std::max (peakR, std::abs (right[j]));
        // Summing left times right over all samples, then dividing by n and by both RMS values,
        // gives a correlation near 0 for independent noise and 1 for identical noise.
        correlation += (double) left[j] * right[j];
    }
    EXPECT_LE (peakL, 0.006f);
    EXPECT_LE (peakR, 0.006f);
    EXPECT_GT (peakL, 0.003f) << "it is there";
    EXPECT_GT (correlation / (rms (left) * rms (right) * (double) left.size()), 0.2) << "the channels share part of their noise";
}

} // namespace
