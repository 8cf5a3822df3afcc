#include "engine/voices/Voice.h"
#include "engine/VorlEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

constexpr float fs = 48000.0f;
constexpr double twoPi = 6.283185307179586;

// One voice on its own, rendered in 32-sample chunks as the engine does.
struct SoloVoice
{
    vl::EngineParams params;
    vl::Voice voice;
    float pitchBend = 0.0f;

    SoloVoice() { voice.prepare (fs, 0); }

    void start (int key, float velocity) { voice.start (key, velocity, params); }

    // Renders n samples and returns the left channel.
    std::vector<float> render (int n)
    {
        std::vector<float> left ((size_t) n, 0.0f), right ((size_t) n, 0.0f);
        for (int i = 0; i < n && voice.active; i += vl::Voice::chunkSize)
            voice.renderChunk (left.data() + i, right.data() + i, std::min (vl::Voice::chunkSize, n - i), params, pitchBend);
        return left;
    }
};

double frequencyOf (const vl::Phasor& step)
{
    return std::atan2 ((double) step.im, (double) step.re) * fs / twoPi;
}

// Frequency from the first and last upward zero crossings (linearly interpolated).
double measuredFrequency (const std::vector<float>& x, size_t from)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) x[i - 1] / (double) (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return (crossings - 1) * (double) fs / (last - first);
}

TEST (Voice, Key69SoundsAtExactly440HzWithoutDriftOrBend)
{
    SoloVoice v;
    v.params.drift = 0.0f;
    v.params.tonebar = 0.0f; // only the fundamental then decides the zero crossings
    v.params.bell = 0.0f;
    v.start (69, 0.8f);

    const auto out = v.render (96000);
    EXPECT_NEAR (frequencyOf (v.voice.stepA), 440.0, 1.0e-3);
    // After the hammer burst and the thump have died away, the pickup output crosses zero
    // exactly where the bar does.
    EXPECT_NEAR (measuredFrequency (out, 12000), 440.0, 0.01);
}

TEST (Voice, PitchBendMovesASoundingNoteWithinOneChunk)
{
    struct Case
    {
        float bend, range;
        double expectedHz;
    };
    const Case cases[] = {
        { 1.0f, 2.0f, 493.8833 },   // two semitones up
        { -1.0f, 2.0f, 391.9954 },  // two down
        { 1.0f, 0.0f, 440.0 },      // range 0: the wheel is inert
        { 0.5f, 12.0f, 622.2540 },  // half an octave
    };

    for (const auto& c : cases)
    {
        SoloVoice v;
        v.params.drift = 0.0f;
        v.params.bendRange = c.range;
        v.start (69, 1.0f);
        v.render (64);

        v.pitchBend = c.bend;
        v.render (32);
        EXPECT_NEAR (frequencyOf (v.voice.stepA), c.expectedHz, 2.0e-3) << "bend " << c.bend << " range " << c.range;
    }
}

TEST (Voice, BellPartialIsGatedNearKey104And48kHz)
{
    // 6.267 * f0 < 0.42 * 48000 holds up to key 103 (f0 = 3135.96 Hz), not from key 104 (3322.44 Hz).
    const std::pair<int, float> cases[] = { { 60, 1.0f }, { 103, 1.0f }, { 104, 0.0f }, { 127, 0.0f } };
    for (const auto& [key, gate] : cases)
    {
        SoloVoice v;
        v.params.drift = 0.0f;
        v.start (key, 1.0f);
        EXPECT_EQ (v.voice.updateForChunk (v.params, 0.0f).bellGate, gate) << "key " << key;
    }
}

TEST (Voice, EveryRotationIsCappedAt045TimesTheRate)
{
    SoloVoice v;
    v.params.drift = 0.0f;
    v.pitchBend = 1.0f;
    v.params.bendRange = 12.0f;
    v.start (127, 1.0f); // f0 about 25 kHz with the bend
    v.voice.updateForChunk (v.params, v.pitchBend);

    for (const auto* step : { &v.voice.stepA, &v.voice.stepB, &v.voice.stepC })
        EXPECT_NEAR (frequencyOf (*step), 0.45 * fs, 0.05);
    EXPECT_NEAR (frequencyOf (v.voice.stepD), 90.0, 1.0e-3);
}

TEST (Voice, FundamentalDecaysBy60dBInTheKeysDecayTime)
{
    // T1 = decay * (11 - 9.6 p^0.8): 11 s at key 28 and below, 1.4 s at key 100 and above.
    struct Case
    {
        int key;
        float decay;
        double seconds;
    };
    const Case cases[] = { { 20, 1.0f, 11.0 }, { 28, 1.0f, 11.0 }, { 100, 1.0f, 1.4 }, { 120, 1.0f, 1.4 }, { 100, 0.5f, 0.7 } };

    for (const auto& c : cases)
    {
        SoloVoice v;
        v.params.decay = c.decay;
        v.start (c.key, 1.0f);
        const int n = (int) std::lround (c.seconds * fs);
        for (int i = 0; i < n; ++i)
            v.voice.envFund *= v.voice.decayFund;
        EXPECT_NEAR (v.voice.envFund, 0.001f, 0.00002f) << "key " << c.key;

        float bar = 1.0f;
        for (int i = 0; i < (int) std::lround (1.35 * c.seconds * fs); ++i)
            bar *= v.voice.decayBar;
        EXPECT_NEAR (bar, 0.001f, 0.00002f) << "tonebar partial lasts 1.35 x as long, key " << c.key;
    }
}

TEST (Voice, HammerBurstLengthFollowsVelocityAndHammer)
{
    // fs * (0.006 - 0.0045 * v * hammer), truncated: 6 ms down to 1.5 ms.
    struct Case
    {
        float velocity, hammer;
        int samples;
    };
    const Case cases[] = { { 1.0f / 127.0f, 0.0f, 288 }, { 1.0f, 0.0f, 288 }, { 1.0f, 1.0f, 72 }, { 0.5f, 1.0f, 180 } };

    for (const auto& c : cases)
    {
        SoloVoice v;
        v.params.hammer = c.hammer;
        v.start (60, c.velocity);
        EXPECT_EQ (v.voice.hammerLength, c.samples);

        v.render (c.samples - 1);
        EXPECT_EQ (v.voice.hammerPos, c.samples - 1);
        v.render (64);
        EXPECT_EQ (v.voice.hammerPos, c.samples) << "the burst stops at its length";
    }
}

TEST (Voice, HammerNoiseFadesOverTheWholeBurst)
{
    // Same voice twice, once without hammer level: the difference is the hammer noise alone.
    SoloVoice with, without;
    with.params.hammer = without.params.hammer = 1.0f;
    with.start (60, 0.3f);
    without.start (60, 0.3f);
    without.voice.hammerAmp = 0.0f;

    const int burst = with.voice.hammerLength;
    const auto a = with.render (burst + 32);
    const auto b = without.render (burst + 32);

    int audible = 0;
    for (int i = 1; i < burst * 3 / 4; ++i)
        audible += std::abs (a[(size_t) i] - b[(size_t) i]) > 1.0e-7f;
    EXPECT_GT (audible, burst / 2) << "the fade w = 1 - pos/length must be a real ratio, not integer division";

    for (int i = burst; i < burst + 32; ++i)
        EXPECT_EQ (a[(size_t) i], b[(size_t) i]) << "no hammer after the burst, sample " << i;
}

TEST (Voice, PanGainsFollowKeyAndSpread)
{
    const float half = std::sqrt (0.5f);
    struct Case
    {
        int key;
        float spread, left, right;
    };
    const Case cases[] = {
        { 30, 0.0f, half, half }, { 100, 0.0f, half, half }, // spread 0: every voice centred
        { 64, 1.0f, half, half },                             // key 64 centred whatever the spread
        { 100, 1.0f, 0.0f, 1.0f }, { 28, 1.0f, 1.0f, 0.0f }, // the keyboard's ends at full spread
        { 82, 0.5f, std::sqrt (0.375f), std::sqrt (0.625f) }, // pan 0.25
    };

    for (const auto& c : cases)
    {
        SoloVoice v;
        v.params.spread = c.spread;
        v.start (c.key, 1.0f);
        const auto controls = v.voice.updateForChunk (v.params, 0.0f);
        EXPECT_NEAR (controls.gainLeft, c.left, 1.0e-6f) << "key " << c.key << " spread " << c.spread;
        EXPECT_NEAR (controls.gainRight, c.right, 1.0e-6f) << "key " << c.key << " spread " << c.spread;
    }
}

TEST (Voice, HeldVoiceEndsAtTheFirstChunkAfterItsEnvelopesFallBelowThreshold)
{
    SoloVoice v;
    v.params.tonebar = 0.0f; // only the fundamental keeps it alive
    v.params.decay = 0.3f;
    v.start (100, 1.0f);

    // envFund = decayFund^n falls below 0.0002 after n samples.
    const int n = (int) std::ceil (std::log (0.0002) / std::log ((double) v.voice.decayFund));
    const int endChunk = (n + vl::Voice::chunkSize - 1) / vl::Voice::chunkSize;

    int chunks = 0;
    std::vector<float> l (32), r (32);
    while (v.voice.active && chunks < 100000)
    {
        v.voice.renderChunk (l.data(), r.data(), 32, v.params, 0.0f);
        ++chunks;
    }
    EXPECT_TRUE (v.voice.held) << "the key is still down";
    EXPECT_NEAR (chunks, endChunk, 1) << "a held key does not sustain forever";
    EXPECT_LT (v.voice.envFund, vl::Voice::endThreshold);
}

TEST (Voice, ReleaseShortensTheTailAndRestartsTheReleaseNoise)
{
    SoloVoice v;
    v.params.release = 0.1f;
    v.start (60, 1.0f);
    v.render (256);
    v.voice.held = false;
    v.voice.release (v.params);

    EXPECT_FLOAT_EQ (v.voice.releaseFactor, (float) std::exp (-6.9077554 / (fs * 0.1)));
    EXPECT_FLOAT_EQ (v.voice.releaseNoiseAmp, 0.02f * v.voice.velGain);

    // Released, the fundamental falls by decay x release per sample; gone well within 0.2 s.
    v.render ((int) (0.2f * fs));
    EXPECT_FALSE (v.voice.active);
}

TEST (Voice, PrepareReplaysTheSameRandomSequence)
{
    vl::Voice a, b;
    a.prepare (fs, 3);
    b.prepare (fs, 3);
    EXPECT_EQ (a.rngState, b.rngState);
    EXPECT_EQ (a.driftRate, b.driftRate);
    EXPECT_GE (a.driftRate, 0.13f);
    EXPECT_LT (a.driftRate, 0.23f);

    vl::Voice other;
    other.prepare (fs, 4);
    EXPECT_NE (other.rngState, a.rngState) << "each voice index has its own seed";
}

} // namespace
