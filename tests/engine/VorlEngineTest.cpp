/*
 * Checks the engine's output stage, its once-per-dirty-record parameter refresh, the reverb
 * rebuild rules, delay-line sizing, and determinism across engines, lane widths and call lengths.
 * It also checks that an effect stage switched off stops advancing its state, and that a neutral
 * chain reduces to a fixed filter. Each engine comes from preparedEngine, which sets the rate,
 * prepares voices and effects, and marks the record dirty so the first process call derives every
 * coefficient. Stereo gives each test a pair of channel buffers to render into.
 */
#include "engine/VorlEngine.h"
#include "engine/dsp/Processor.h"
#include "engine/stages/OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

// Every expected rate increment divides by this, so a 2 Hz tremolo expects 2 / 48000 per sample.
constexpr float fs = 48000.0f;

std::unique_ptr<vl::VorlEngine> preparedEngine()
{
    auto engine = std::make_unique<vl::VorlEngine>();
    // The rate is stored before both prepare calls, and dirty is set last, so the first process
    // derives coefficients at this rate.
    engine->params.sampleRate = fs;
    engine->prepareVoices (fs);
    engine->prepareEffects (fs);
    engine->params.dirty = true;
    return engine;
}

struct Stereo
{
    std::vector<float> left, right;
    // The fill value lets a test see whether process wrote to a buffer at all.
    explicit Stereo (int n, float fill = 0.0f) : left ((size_t) n, fill), right ((size_t) n, fill) {}
};

TEST (OutputStage, SoftClipKeepsSmallValuesAndNeverExceedsOne)
{
    // 0.9 + 0.1 tanh((|v| - 0.9) / 0.1) above 0.9, by hand.
    const float cases[][2] = {
        { 0.0f, 0.0f },          { 0.5f, 0.5f },           { 0.8999f, 0.8999f },      { 0.9f, 0.9f },
        { 0.95f, 0.94621172f },  { 1.2f, 0.99950548f },    { -0.95f, -0.94621172f },  { -0.9f, -0.9f },
        { 1.0e9f, 1.0f },        { -1.0e30f, -1.0f },
    };
    // For example, 0.95 gives 0.9 + 0.1 tanh(0.5) = 0.9 + 0.046212 = 0.946212, and huge inputs
    // saturate at exactly 1.
    for (const auto& c : cases)
        EXPECT_NEAR (vl::OutputStage::softClip (c[0]), c[1], 2.0e-7f) << "input " << c[0];

    // The 1% geometric steps cover 0.9 to 100 in about 470 values, so the bound is checked well
    // past the knee.
    for (float v = 0.9f; v < 100.0f; v *= 1.01f)
        ASSERT_LE (std::abs (vl::OutputStage::softClip (v)), 1.0f) << v;
}

TEST (OutputStage, OutputGainScalesBeforeTheClipper)
{
    auto engine = preparedEngine();
    vl::setPlainValue (engine->params, vl::outputParameterIndex, 12.0f); // x 3.98
    engine->voices[0].start (60, 1.0f, engine->params);

    Stereo out (4096);
    engine->process (out.left.data(), out.right.data(), 4096);
    float peak = 0.0f;
    for (float v : out.left)
        peak = std::max (peak, std::abs (v));
    // Above 0.9 is the tanh region, so the gain was applied before the clipper rather than after
    // it.
    EXPECT_GT (peak, 0.9f) << "a loud note at +12 dB reaches the clipper";
    EXPECT_LE (peak, 1.0f);
}

TEST (VorlEngine, CallWithNoSamplesLeavesTheBuffersUntouched)
{
    auto engine = preparedEngine();
    engine->voices[0].start (60, 1.0f, engine->params);
    Stereo out (8, 0.25f);

    // With zero samples both buffers keep 0.25 each, so the sum per index stays 0.5.
    engine->process (out.left.data(), out.right.data(), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (out.left[(size_t) i] + out.right[(size_t) i], 0.5f);
    EXPECT_FALSE (engine->params.dirty) << "the refresh still runs";
}

TEST (VorlEngine, CoefficientsAreDerivedOnlyWhenTheRecordIsDirty)
{
    auto engine = preparedEngine();
    engine->params.tremRate = 2.0f;
    Stereo out (64);
    engine->process (out.left.data(), out.right.data(), 32);
    EXPECT_FLOAT_EQ (engine->tremolo.increment, 2.0f / fs);

    // A later stretch of the same block works with the same coefficients.
    engine->params.tremRate = 8.0f;
    // The previous call cleared dirty, so this new rate is not read yet.
    engine->process (out.left.data(), out.right.data(), 32);
    EXPECT_FLOAT_EQ (engine->tremolo.increment, 2.0f / fs);

    // Only a fresh dirty flag makes the next call pick up the 8 Hz rate.
    engine->params.dirty = true;
    engine->process (out.left.data(), out.right.data(), 32);
    EXPECT_FLOAT_EQ (engine->tremolo.increment, 8.0f / fs);
    EXPECT_FLOAT_EQ (engine->phaser.increment, engine->params.phRate / fs);
    EXPECT_FLOAT_EQ (engine->chorus.increment, engine->params.chRate / fs);
}

TEST (VorlEngine, RoomIsRebuiltForSizeAndDecayButNotForMix)
{
    auto engine = preparedEngine();
    Stereo out (32);
    engine->process (out.left.data(), out.right.data(), 32);
    ASSERT_FALSE (engine->room.reverb.needsRebuild);

    struct Case
    {
        // A pointer to member lets one table drive changes to different reverb fields.
        float vl::EngineParams::*field;
        float value;
        bool rebuild;
    };
    const Case cases[] = {
        { &vl::EngineParams::revMix, 0.7f, false },
        { &vl::EngineParams::revSize, 0.9f, true },
        { &vl::EngineParams::revDecay, 5.0f, true },
        { &vl::EngineParams::revSize, 0.9f, false }, // unchanged value
    };
    for (const auto& c : cases)
    {
        // The final case writes the same 0.9 again, and it must not request a rebuild.
        engine->params.*c.field = c.value;
        engine->applyParamsNow();
        EXPECT_EQ (engine->room.reverb.needsRebuild, c.rebuild) << c.value;
        // A zero-length process still runs the refresh, and needsRebuild is cleared here.
        engine->process (out.left.data(), out.right.data(), 0); // carries out the rebuild
        EXPECT_FALSE (engine->room.reverb.needsRebuild);
    }
    EXPECT_EQ (engine->room.reverb.mix, 0.7f);
    EXPECT_EQ (engine->room.reverb.size, 0.9f);
    // The loop never sets predelay or width, and the test expects them at these values.
    EXPECT_EQ (engine->room.reverb.predelayMs, 18.0f);
    EXPECT_EQ (engine->room.reverb.width, 1.1f);
}

TEST (VorlEngine, PrepareSizesTheDelayLinesToPowersOfTwo)
{
    struct Case
    {
        float rate;
        size_t chorus, tape;
    };
    // At 44.1 kHz and 48 kHz the lines are 4096, at 96 kHz 8192 and at 22.05 kHz 2048, each a
    // power of two.
    const Case cases[] = { { 44100.0f, 4096, 4096 }, { 48000.0f, 4096, 4096 }, { 96000.0f, 8192, 8192 }, { 22050.0f, 2048, 2048 } };
    for (const auto& c : cases)
    {
        vl::VorlEngine engine;
        engine.prepareEffects (c.rate);
        EXPECT_EQ (engine.chorus.lineL.size(), c.chorus) << c.rate;
        EXPECT_EQ (engine.chorus.lineR.size(), c.chorus);
        // The mask is size minus one, so an index ANDed with it wraps within the line.
        EXPECT_EQ (engine.chorus.mask, (int32_t) c.chorus - 1);
        EXPECT_EQ (engine.tape.lineL.size(), c.tape);
        EXPECT_EQ (engine.tape.mask, (int32_t) c.tape - 1);
        // Each prepare seeds the tape generator with the same value, which keeps two engines
        // identical.
        EXPECT_EQ (engine.tape.rng, 0xBEEFu);
    }
}

TEST (VorlEngine, TwoEnginesFedTheSameNotesRenderIdentically)
{
    auto a = preparedEngine();
    auto b = preparedEngine();
    Stereo outA (512), outB (512);

    // Every 7th block starts note 40 + block in slot block % 16, and every 5th block bends by 0.3.
    for (int block = 0; block < 40; ++block)
    {
        for (auto* engine : { a.get(), b.get() })
        {
            if (block % 7 == 0)
                engine->voices[(size_t) (block % 16)].start (40 + block, 0.7f, engine->params);
            engine->pitchBend = block % 5 == 0 ? 0.3f : 0.0f;
            engine->params.dirty = true;
        }
        a->process (outA.left.data(), outA.right.data(), 512);
        b->process (outB.left.data(), outB.right.data(), 512);
        ASSERT_EQ (outA.left, outB.left) << "block " << block;
        ASSERT_EQ (outA.right, outB.right) << "block " << block;
    }
}

TEST (VorlEngine, EightLanesRenderTheSameBitsAsFour)
{
    // Without AVX2 there is only the four-lane form, so there is nothing to compare against.
    if (! vl::dsp::processorHasAvx2())
        GTEST_SKIP() << "no eight-lane form here: it needs an x86-64 build and a processor with AVX2";

    // Chords that retrigger sounding keys (fades), steal, bend and end in releases, with
    // stretches of every length.
    auto wide = preparedEngine();
    auto narrow = preparedEngine();
    wide->laneWidth = 8;
    narrow->laneWidth = 4;
    Stereo a (700), b (700);
    for (int block = 0; block < 60; ++block)
    {
        for (auto* e : { wide.get(), narrow.get() })
        {
            for (int k = 0; k < 5; ++k)
                e->noteOn (36 + (block * 7 + k * 5) % 50, 0.3f + 0.1f * (float) k);
            if (block % 3 == 0)
                e->noteOff (36 + (block * 11) % 50);
            e->pitchBend = std::sin ((float) block * 0.3f);
            e->params.dirty = true;
        }
        // Lengths run from 1 to 700: block 1 gives 38 and block 19 gives 1 + 703 % 700 = 4.
        const int length = 1 + (block * 37) % 700;
        wide->process (a.left.data(), a.right.data(), length);
        narrow->process (b.left.data(), b.right.data(), length);
        ASSERT_EQ (a.left, b.left) << "block " << block;
        ASSERT_EQ (a.right, b.right) << "block " << block;
    }
}

TEST (VorlEngine, VoicesAddInChunksSoEveryStretchLengthRendersTheSameNotes)
{
    // One 100-sample call or 100 single-sample calls: same note, same length, both finite.
    auto whole = preparedEngine();
    auto pieces = preparedEngine();
    // Drift is zeroed and applied in both engines before the notes start, so both voices begin
    // from the same settings.
    whole->params.drift = pieces->params.drift = 0.0f;
    whole->applyParamsNow();
    pieces->applyParamsNow();
    whole->voices[0].start (60, 1.0f, whole->params);
    pieces->voices[0].start (60, 1.0f, pieces->params);

    Stereo a (100), b (100);
    whole->process (a.left.data(), a.right.data(), 100);
    for (int i = 0; i < 100; ++i)
        pieces->process (b.left.data() + i, b.right.data() + i, 1);

    for (int i = 0; i < 100; ++i)
    {
        ASSERT_TRUE (std::isfinite (b.left[(size_t) i]));
        // The tolerance is 1e-4 rather than exact equality, unlike the other determinism tests.
        EXPECT_NEAR (a.left[(size_t) i], b.left[(size_t) i], 1.0e-4f) << "sample " << i;
    }
}

} // namespace

namespace
{

// A note through the whole chain with the reverb dry, so a stage's own memory is what remains.
struct SkipFixture
{
    // Member initialisers run before the constructor body, so the engine already exists when
    // revMix is set.
    std::unique_ptr<vl::VorlEngine> engine = preparedEngine();
    Stereo out { 512 };

    SkipFixture()
    {
        engine->params.revMix = 0.0f;
        engine->applyParamsNow();
        engine->voices[0].start (57, 1.0f, engine->params);
    }

    void block()
    {
        // Marking dirty before every block makes parameter edits take effect on the next call.
        engine->params.dirty = true;
        engine->process (out.left.data(), out.right.data(), 512);
    }
};

TEST (StageSkipping, PhaserAndTremoloPhasesStandStillWhileOff)
{
    SkipFixture f;
    f.engine->params.phMix = 0.5f;
    f.engine->params.tremDepth = 0.5f;
    f.block();
    EXPECT_GT (f.engine->phaser.phase, 0.0f);

    f.engine->params.phMix = 0.0f;
    f.engine->params.tremDepth = 0.0f;
    f.block(); // their depths glide down to 0 over 20 ms meanwhile
    f.block();
    // Two 512-sample blocks (about 21.3 ms) outlast the 20 ms glide, so both stages are fully off
    // from here.
    const float phaser = f.engine->phaser.phase, trem = f.engine->tremolo.phase;
    const auto states = f.engine->phaser.statesL;
    f.block();
    EXPECT_EQ (f.engine->phaser.phase, phaser);
    EXPECT_EQ (f.engine->tremolo.phase, trem);
    EXPECT_EQ (f.engine->phaser.statesL, states);
}

TEST (EffectChain, NeutralSettingsLeaveTrimmedVoicesThroughTheCouplingAndWarmthOnly)
{
    // Every stage off or flat: output = 0.55 x the voice sum through the 10 Hz coupling high-pass
    // and the 18 kHz one-pole, exactly.
    auto engine = preparedEngine();
    auto& p = engine->params;
    // Every stage amount is zero and the output gain is 0 dB, so only the fixed trim and filters
    // remain.
    p.drive = p.phMix = p.tremDepth = p.chMix = p.wow = p.age = p.hiss = p.tapeSat = p.revMix = p.warmth = 0.0f;
    p.bass = p.treble = 0.0f;
    vl::setPlainValue (p, vl::outputParameterIndex, 0.0f);

    engine->applyParamsNow();
    auto dry = preparedEngine();
    // The reference engine copies the neutral record, and its voice renders directly with no
    // effect chain.
    dry->params = p;
    engine->voices[0].start (60, 0.6f, p);
    dry->voices[0].start (60, 0.6f, p);

    Stereo out (2048), voices (2048);
    engine->process (out.left.data(), out.right.data(), 2048);
    std::fill (voices.left.begin(), voices.left.end(), 0.0f);
    // The voice is rendered straight into a buffer in 32-sample chunks, giving the raw voice sum
    // for the model below.
    for (int i = 0; i < 2048; i += 32)
        dry->voices[0].renderChunk (voices.left.data() + i, voices.right.data() + i, 32, dry->params, 0.0f);

    // This is the one-pole coefficient at 18 kHz: 1 - exp(-2π·18000/48000) ≈ 0.905.
    const float coef = 1.0f - std::exp (-6.2831853f * 18000.0f / fs);
    // The 10 Hz high-pass pole is computed in double: exp(-2π·10/48000) ≈ 0.99869.
    const auto pole = (float) std::exp (-2.0 * 3.141592653589793 * 10.0 / (double) fs);
    float state = 0.0f, in = 0.0f, coupled = 0.0f;
    for (int i = 0; i < 2048; ++i)
    {
        const float x = voices.left[(size_t) i];
        // The coupling high-pass is y = x - x_prev + pole·y_prev.
        coupled = (x - in) + pole * coupled;
        in = x;
        // The trimmed high-pass output feeds the one-pole low-pass, and only the left channel is
        // compared.
        state += coef * (0.55f * coupled - state);
        ASSERT_NEAR (out.left[(size_t) i], state, 2.0e-6f) << i;
    }
}

} // namespace
