// The engine against its plain scalar reference: every program at three rates, driven by the
// same notes, bends and stretch lengths, must agree within 1e-4 on every sample, and the
// difference must lie at least 100 dB below the signal. Every case prints both figures.
#include "engine/FlushToZero.h"
#include "engine/VorlEngine.h"
#include "presets/Presets.h"
#include "reference/ReferenceEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <cstdio>
#include <vector>

namespace
{

constexpr int block = 512;

template <typename Engine>
std::unique_ptr<Engine> prepared (float rate, const vl::Preset& preset, std::initializer_list<std::pair<const char*, float>> extra)
{
    auto engine = std::make_unique<Engine>();
    auto set = [&engine] (const char* id, float value) {
        if (const int index = vl::parameterIndex (id); index >= 0)
            setPlainValue (engine->params, index, value);
    };
    for (const auto& [id, value] : preset.values)
        set (id, value);
    for (const auto& [id, value] : extra)
        set (id, value);

    engine->params.sampleRate = rate;
    engine->prepareVoices (rate);
    engine->prepareEffects (rate);
    engine->params.dirty = true;
    return engine;
}

// One block of a scenario: events split it into stretches, exactly as the processor would.
template <typename Engine>
void playBlock (Engine& e, long start, bool bend, float rate, std::vector<float>& left, std::vector<float>& right)
{
    e.params.dirty = true; // as every block's push
    const auto chordEvery = (long) (1.5f * rate);
    int cursor = 0;
    auto renderTo = [&] (int position) {
        if (position > cursor)
            e.process (left.data() + cursor, right.data() + cursor, position - cursor);
        cursor = position;
    };

    for (int j = 0; j < block; ++j)
    {
        const long t = start + j;
        if (t % chordEvery == 0)
        {
            renderTo (j);
            for (int i = 0; i < 16; ++i)
                e.noteOn (36 + 4 * i, 0.35f + 0.04f * (float) i); // the same keys again: 16 fades
        }
        else if (t % chordEvery == chordEvery / 2)
        {
            renderTo (j);
            for (int i = 0; i < 16; i += 3)
                e.noteOff (36 + 4 * i);
        }
        if (bend && t % 8 == 0)
        {
            renderTo (j);
            e.pitchBend = (float) std::sin ((double) t * 1.0e-4);
        }
    }
    renderTo (block);
}

constexpr float largestAllowed = 1.0e-4f;
constexpr double levelAllowedDb = -100.0;

// How far the engine strays from the reference over one case.
struct Difference
{
    float largest = 0.0f;
    long at = -1;
    double signalEnergy = 0.0, differenceEnergy = 0.0;

    void add (const std::vector<float>& engineOut, const std::vector<float>& referenceOut, long start)
    {
        for (size_t j = 0; j < engineOut.size(); ++j)
        {
            const float diff = std::abs (engineOut[j] - referenceOut[j]);
            signalEnergy += (double) referenceOut[j] * referenceOut[j];
            differenceEnergy += (double) diff * diff;
            if (! (diff <= largest))
            {
                largest = std::isnan (diff) ? INFINITY : diff;
                at = start + (long) j;
            }
        }
    }

    // The difference's energy against the signal's, in dB (-inf when they agree exactly).
    double levelDb() const { return 10.0 * std::log10 (differenceEnergy / signalEnergy); }

    void check (const std::string& name) const
    {
        std::printf ("%-40s largest %.3g, %.1f dB below the signal\n", name.c_str(), (double) largest, -levelDb());
        EXPECT_LE (largest, largestAllowed) << name << ": first worst at sample " << at;
        EXPECT_LE (levelDb(), levelAllowedDb) << name;
    }
};

Difference compare (float rate, const vl::Preset& preset, bool bend, float seconds,
                    std::initializer_list<std::pair<const char*, float>> extra = {})
{
    auto engine = prepared<vl::VorlEngine> (rate, preset, extra);
    auto reference = prepared<ref::VorlEngine> (rate, preset, extra);
    std::vector<float> l1 (block), r1 (block), l2 (block), r2 (block);
    Difference d;

    for (long start = 0; start < (long) (seconds * rate); start += block)
    {
        playBlock (*engine, start, bend, rate, l1, r1);
        playBlock (*reference, start, bend, rate, l2, r2);
        d.add (l1, l2, start);
        d.add (r1, r2, start);
    }
    return d;
}

TEST (Reference, EveryProgramMatchesThePlainEvaluationAtThreeRates)
{
    for (float rate : { 44100.0f, 48000.0f, 96000.0f })
        for (size_t program = 0; program < vl::presets().size(); ++program)
            for (bool bend : { false, true })
            {
                const auto d = compare (rate, vl::presets()[program], bend, 1.6f);
                d.check (std::string (vl::presets()[program].name) + " at " + std::to_string ((int) rate) + " Hz"
                         + (bend ? ", bending" : ""));
            }
}

TEST (Reference, EveryEffectAtOnceMatchesThePlainEvaluation)
{
    const auto d = compare (48000.0f, vl::presets()[0], true, 2.0f,
                            { { "phMix", 0.6f }, { "tremDepth", 0.5f }, { "chMix", 0.5f }, { "wow", 0.5f }, { "age", 0.5f },
                              { "hiss", 0.5f }, { "tapeSat", 0.5f }, { "revMix", 0.4f }, { "drive", 0.7f } });
    d.check ("every effect at once");
}

// Long silences let the engine come to rest and skip its work; what it plays afterwards must be
// what the plain evaluation, which never rests, plays. Flush-to-zero is on, as in processBlock,
// so the tails reach exact zeros in seconds.
TEST (Reference, ComingToRestInSilenceChangesNothing)
{
    const FlushToZero flushToZero;

    constexpr float rate = 48000.0f;
    const auto at = [] (float seconds) { return (long) (seconds * rate); };
    const std::initializer_list<std::pair<const char*, float>> movingEffects = {
        { "phMix", 0.6f }, { "chMix", 0.5f }, { "tremDepth", 0.5f }, { "revDecay", 0.3f }
    };
    auto engine = prepared<vl::VorlEngine> (rate, vl::presets()[0], movingEffects);
    auto reference = prepared<ref::VorlEngine> (rate, vl::presets()[0], movingEffects);

    // At rest from the start; a chord; the chorus switched off with sound in its line, so it
    // freezes there; rest; the chorus back on, which must start from empty lines; rest; a chord.
    // The reference replays the frozen line and jumps where the engine glides, so the two are
    // compared up to the switch.
    const auto script = [&] (auto& e, long t) {
        const auto set = [&e] (const char* id, float value) {
            setPlainValue (e.params, vl::parameterIndex (id), value);
            e.params.dirty = true;
        };
        if (t == at (0.3f) || t == at (12.0f))
            for (int i = 0; i < 8; ++i)
                e.noteOn (40 + 5 * i, 0.8f);
        if (t == at (0.6f) || t == at (12.3f))
            e.releaseAll();
        if (t == at (0.62f))
            set ("chMix", 0.0f);
        if (t == at (6.0f))
            set ("chMix", 0.5f);
    };

    std::vector<float> l1 (block), r1 (block), l2 (block), r2 (block);
    Difference d;
    bool restedBeforeTheChorusCameBack = false, restedAgain = false, sawTheFrozenChorus = false;
    for (long start = 0; start < at (13.0f); start += block)
    {
        for (int j = 0; j < block; j += 64)
        {
            script (*engine, start + j);
            script (*reference, start + j);
            engine->process (l1.data() + j, r1.data() + j, 64);
            reference->process (l2.data() + j, r2.data() + j, 64);
        }
        if (start + block <= at (0.62f))
        {
            d.add (l1, l2, start);
            d.add (r1, r2, start);
        }
        const bool silent = std::all_of (l1.begin(), l1.end(), [] (float v) { return v == 0.0f; });
        restedBeforeTheChorusCameBack |= start > at (5.0f) && start < at (6.0f) && engine->isResting();
        sawTheFrozenChorus |= start >= at (6.0f) && start < at (11.9f) && ! silent;
        restedAgain |= start > at (11.5f) && start < at (12.0f) && engine->isResting();
    }

    d.check ("resting between notes");
    EXPECT_TRUE (restedBeforeTheChorusCameBack) << "the tail came to rest within 4.4 s";
    EXPECT_FALSE (sawTheFrozenChorus) << "switching the chorus back on must not play what froze in its line";
    EXPECT_TRUE (restedAgain);
}

} // namespace
