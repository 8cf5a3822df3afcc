// How many voices notes may take: held notes ring on up to the polyphony, past it today's steal
// rules hold, and lowering it while notes ring lets the voices past it fade out without a click.
#include "engine/VorlEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace
{
constexpr float fs = 48000.0f;
constexpr int block = 256;

std::unique_ptr<vl::VorlEngine> preparedEngine (int polyphony)
{
    auto engine = std::make_unique<vl::VorlEngine>();
    engine->params.sampleRate = fs;
    engine->prepareVoices (fs);
    engine->prepareEffects (fs);
    engine->setPolyphony (polyphony);
    return engine;
}

// Plays `seconds` and returns the left channel.
std::vector<float> play (vl::VorlEngine& engine, float seconds)
{
    std::vector<float> left, l (block), r (block);
    for (int done = 0; done < (int) (seconds * fs); done += block)
    {
        engine.process (l.data(), r.data(), block);
        left.insert (left.end(), l.begin(), l.end());
    }
    return left;
}

// Keys 36, 38, ... struck one after another with the pedal down, 50 ms apart.
void pedalledRun (vl::VorlEngine& engine, int notes)
{
    engine.setSustain (true);
    for (int n = 0; n < notes; ++n)
    {
        engine.noteOn (36 + 2 * n, 0.8f);
        engine.noteOff (36 + 2 * n);
        play (engine, 0.05f);
    }
}

std::set<int> soundingKeys (const vl::VorlEngine& engine)
{
    std::set<int> keys;
    for (const auto& voice : engine.voices)
        if (voice.active && voice.level() > 0.0f)
            keys.insert (voice.note);
    return keys;
}

float largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    float step = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}
} // namespace

TEST (Polyphony, PedalledNotesRingUpToThePolyphonyAndAreStolenPastIt)
{
    struct Case
    {
        int polyphony, sounding;
    };
    for (const Case c : { Case { 32, 24 }, Case { 16, 16 }, Case { 8, 8 } })
    {
        auto engine = preparedEngine (c.polyphony);
        pedalledRun (*engine, 24);
        const auto keys = soundingKeys (*engine);
        EXPECT_EQ ((int) keys.size(), c.sounding) << c.polyphony << " voices";
        // Stealing takes the quietest, which under the pedal are the oldest: the last notes ring.
        for (int n = 24 - c.sounding; n < 24; ++n)
            EXPECT_TRUE (keys.count (36 + 2 * n)) << c.polyphony << " voices: key " << 36 + 2 * n << " was stolen";
    }
}

TEST (Polyphony, LoweredWhileFortyNotesRingLeavesTheCountAndNoClick)
{
    // Two engines playing the same: one keeps 64 voices, the other drops to 16. Their difference
    // is the dropped voices' sound, which must fade in over the 3 ms, not jump in at once.
    auto kept = preparedEngine (64), lowered = preparedEngine (64);
    pedalledRun (*kept, 40);
    pedalledRun (*lowered, 40);
    ASSERT_EQ ((int) soundingKeys (*lowered).size(), 40);

    lowered->setPolyphony (16);
    const auto playing = play (*kept, 0.1f), after = play (*lowered, 0.1f);
    EXPECT_EQ ((int) soundingKeys (*lowered).size(), 16) << "the voices past 16 fall silent";
    EXPECT_EQ (lowered->polyphony(), 16);

    std::vector<float> dropped (after.size());
    for (size_t i = 0; i < after.size(); ++i)
        dropped[i] = playing[i] - after[i];
    const auto largestIn = [&dropped] (size_t from, size_t to) {
        float m = 0.0f;
        for (size_t i = from; i < to; ++i)
            m = std::max (m, std::abs (dropped[i]));
        return m;
    };
    const size_t fade = (size_t) lowered->fadeLength;
    ASSERT_GT (largestIn (fade, 2 * fade), 1.0e-3f) << "the dropped voices were audible";
    EXPECT_LT (largestIn (0, fade / 6), 0.5f * largestIn (fade, 2 * fade)) << "the dropped voices stopped at once";
    EXPECT_LE (largestStep (after, 0, 2 * fade), largestStep (playing, 0, playing.size())) << "a step larger than the playing's own";

    // Notes take only the first 16 voices now.
    lowered->noteOn (100, 0.8f);
    for (size_t k = 16; k < lowered->voices.size(); ++k)
        EXPECT_FALSE (lowered->voices[k].active) << "voice " << k;
}
