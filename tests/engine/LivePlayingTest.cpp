// Controls moved while a chord sounds, as a player moves them: a stage switched on or off in the
// middle of the sound neither clicks nor opens a gap, a stage switched on after silence never
// plays what it held before, and a room turned down fades its tail instead of cutting it.
#include "engine/FlushToZero.h"
#include "engine/VorlEngine.h"
#include "presets/Presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{

constexpr float rate = 48000.0f;
constexpr int block = 64;

long at (float seconds) { return (long) (seconds * rate); }

std::unique_ptr<vl::VorlEngine> onInit (std::initializer_list<std::pair<float vl::EngineParams::*, float>> settings)
{
    auto engine = std::make_unique<vl::VorlEngine>();
    for (const auto& [field, value] : settings)
        engine->params.*field = value;
    engine->params.sampleRate = rate;
    engine->prepareVoices (rate);
    engine->prepareEffects (rate);
    return engine;
}

// Left channel of `length` samples in 64-sample blocks; `act` runs before each block, at its
// first sample, as the processor pushes the host's values once a block.
std::vector<float> play (vl::VorlEngine& engine, long length, const std::function<void (long)>& act)
{
    const FlushToZero flushToZero;
    std::vector<float> left ((size_t) length), right ((size_t) length);
    for (long t = 0; t < length; t += block)
    {
        act (t);
        engine.params.dirty = true;
        engine.process (left.data() + t, right.data() + t, (int) std::min<long> (block, length - t));
    }
    return left;
}

void chordAt (vl::VorlEngine& engine, long t, long start)
{
    if (t == start)
    {
        engine.setSustain (true);
        for (const int key : { 60, 64, 67 })
            engine.noteOn (key, 0.8f);
    }
}

float largestStep (const std::vector<float>& x, long from, long to)
{
    float largest = 0.0f;
    for (long i = std::max (from, 1L); i < to; ++i)
        largest = std::max (largest, std::abs (x[(size_t) i] - x[(size_t) i - 1]));
    return largest;
}

long longestRunOfZeros (const std::vector<float>& x, long from, long to)
{
    long longest = 0, run = 0;
    for (long i = from; i < to; ++i)
    {
        run = x[(size_t) i] == 0.0f ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    return longest;
}

float peak (const std::vector<float>& x, long from, long to)
{
    float p = 0.0f;
    for (long i = from; i < to; ++i)
        p = std::max (p, std::abs (x[(size_t) i]));
    return p;
}

using Field = float vl::EngineParams::*;
struct StageCase
{
    const char* name;
    Field field;
    float on;
};

// Each stage with every other one off, so what a switch does is all there is to hear.
const StageCase stages[] = {
    { "tape by wow", &vl::EngineParams::wow, 0.5f },      { "tape by age", &vl::EngineParams::age, 0.6f },
    { "tape by saturation", &vl::EngineParams::tapeSat, 0.7f }, { "chorus", &vl::EngineParams::chMix, 0.6f },
    { "phaser", &vl::EngineParams::phMix, 0.8f },         { "room", &vl::EngineParams::revMix, 0.5f },
    { "drive", &vl::EngineParams::drive, 0.7f },          { "tremolo", &vl::EngineParams::tremDepth, 0.7f },
};

std::unique_ptr<vl::VorlEngine> dryEngine (Field field, float value)
{
    auto engine = onInit ({ { &vl::EngineParams::revMix, 0.0f }, { &vl::EngineParams::drive, 0.0f } });
    engine->params.*field = value;
    engine->applyParamsNow();
    return engine;
}

TEST (LivePlaying, AStageSwitchedOnAndOffUnderAChordNeitherClicksNorOpensAGap)
{
    for (const auto& stage : stages)
    {
        SCOPED_TRACE (stage.name);
        const long length = at (1.5f);

        // The chord's own steps, with the stage off and with it on all the time.
        float ownStep = 0.0f;
        for (const float value : { 0.0f, stage.on })
        {
            auto still = dryEngine (stage.field, value);
            const auto out = play (*still, length, [&] (long t) { chordAt (*still, t, 0); });
            ownStep = std::max (ownStep, largestStep (out, at (0.1f), length));
        }

        auto engine = dryEngine (stage.field, 0.0f);
        const auto out = play (*engine, length, [&] (long t) {
            chordAt (*engine, t, 0);
            if (t == at (0.5f))
                engine->params.*stage.field = stage.on;
            if (t == at (1.0f))
                engine->params.*stage.field = 0.0f;
        });

        EXPECT_LE (largestStep (out, at (0.1f), length), 2.0f * ownStep);
        EXPECT_LT (longestRunOfZeros (out, at (0.1f), length), 32);
        EXPECT_FALSE (engine->isGliding()) << "every glide and crossing has ended";
    }
}

TEST (LivePlaying, AStageSwitchedOnAfterSilencePlaysNothingOfWhatItHeld)
{
    for (const auto& stage : stages)
    {
        SCOPED_TRACE (stage.name);
        // On while a chord sounds, off while it still rings (so it freezes with sound in it),
        // three seconds of silence, then on again (times fall on block starts).
        auto engine = dryEngine (stage.field, stage.on);
        const auto out = play (*engine, at (4.0f), [&] (long t) {
            chordAt (*engine, t, 0);
            if (t == at (0.4f))
                engine->params.*stage.field = 0.0f;
            if (t == at (0.48f))
                engine->setSustain (false), engine->releaseAll();
            if (t == at (3.52f))
                engine->params.*stage.field = stage.on;
        });

        EXPECT_GT (peak (out, 0, at (0.4f)), 0.05f);
        EXPECT_LT (peak (out, at (3.52f), at (4.0f)), 1.0e-6f);
    }
}

TEST (LivePlaying, TheReverbTurnedDownFadesTheRingingRoomInsteadOfCuttingIt)
{
    auto engine = onInit ({ { &vl::EngineParams::revMix, 0.6f }, { &vl::EngineParams::revDecay, 4.0f } });
    const auto out = play (*engine, at (1.5f), [&] (long t) {
        chordAt (*engine, t, 0);
        if (t == at (0.5f))
            engine->setSustain (false), engine->releaseAll();
        if (t == at (1.0f))
            engine->params.revMix = 0.0f;
    });

    const float ringingStep = largestStep (out, at (0.9f), at (1.0f));
    ASSERT_GT (ringingStep, 1.0e-4f) << "the room still rings when it is turned down";
    EXPECT_LE (largestStep (out, at (1.0f), at (1.1f)), 2.0f * ringingStep);
    EXPECT_GT (peak (out, at (1.0f), at (1.005f)), 0.2f * peak (out, at (0.95f), at (1.0f))) << "not gone at once";
    EXPECT_LT (peak (out, at (1.1f), at (1.5f)), 1.0e-6f) << "gone after the fade";
}

TEST (LivePlaying, AValueThatArrivesWhileNothingSoundsAppliesAtOnce)
{
    auto engine = onInit ({});
    std::vector<float> left (block), right (block);
    engine->params.bark = 0.9f;
    engine->params.revMix = 0.7f;
    engine->params.dirty = true;
    engine->process (left.data(), right.data(), block);
    EXPECT_FALSE (engine->isGliding());
    EXPECT_EQ (engine->live().bark, 0.9f);
    EXPECT_EQ (engine->live().revMix, 0.7f);

    // Under a note it glides, and lands exactly on the value 20 ms later.
    engine->noteOn (60, 0.8f);
    engine->params.bark = 0.2f;
    engine->params.dirty = true;
    engine->process (left.data(), right.data(), block);
    EXPECT_TRUE (engine->isGliding());
    EXPECT_GT (engine->live().bark, 0.2f);
    for (int i = 0; i < 15; ++i)
        engine->process (left.data(), right.data(), block);
    EXPECT_FALSE (engine->isGliding());
    EXPECT_EQ (engine->live().bark, 0.2f);
}

} // namespace
