// What a player hears as faults: an offset below the audio band, and a click when a sounding
// voice is taken over by a new note.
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

constexpr int pureVorl = 25;

std::unique_ptr<vl::VorlEngine> onProgram (int program, float rate)
{
    auto engine = std::make_unique<vl::VorlEngine>();
    for (const auto& [id, value] : vl::presets()[(size_t) program].values)
        vl::setPlainValue (engine->params, vl::parameterIndex (id), value);
    engine->params.sampleRate = rate;
    engine->prepareVoices (rate);
    engine->prepareEffects (rate);
    engine->params.dirty = true;
    return engine;
}

struct Stereo
{
    std::vector<float> left, right;
};

// Renders `length` samples in blocks of 256, stopping at each of `times` (ascending) to call
// `act` there, so notes start exactly at their sample as the processor starts them.
Stereo play (vl::VorlEngine& engine, long length, const std::vector<long>& times, const std::function<void (long)>& act)
{
    Stereo out { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    auto next = times.begin();
    long cursor = 0;
    const auto renderTo = [&] (long end) {
        if (end > cursor)
            engine.process (out.left.data() + cursor, out.right.data() + cursor, (int) (end - cursor));
        cursor = end;
    };

    for (long start = 0; start < length; start += 256)
    {
        engine.params.dirty = true; // as every block's parameter push
        const long end = std::min (start + 256, length);
        for (; next != times.end() && *next < end; ++next)
        {
            renderTo (*next);
            act (*next);
        }
        renderTo (end);
    }
    return out;
}

// Share of the signal's energy below `hz`: the DFT bins under it (Goertzel) against Parseval's total.
double energyBelow (const std::vector<float>& x, double hz, double rate)
{
    const double n = (double) x.size();
    const auto bins = (int) std::floor (hz * n / rate);
    double total = 0.0;
    for (float v : x)
        total += (double) v * v;

    double low = 0.0;
    for (int k = 0; k <= bins; ++k)
    {
        const double c = 2.0 * std::cos (2.0 * 3.141592653589793 * k / n);
        double s1 = 0.0, s2 = 0.0;
        for (float v : x)
        {
            const double s0 = v + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        low += (k == 0 ? 1.0 : 2.0) * power;
    }
    return total > 0.0 ? low / (n * total) : 0.0;
}

// Largest step from one sample to the next over [from, to) on either channel.
float largestStep (const Stereo& s, long from, long to)
{
    float step = 0.0f;
    for (long i = std::max (from, 1L); i < to; ++i)
        for (const auto* ch : { &s.left, &s.right })
            step = std::max (step, std::abs ((*ch)[(size_t) i] - (*ch)[(size_t) i - 1]));
    return step;
}

TEST (CleanSound, AMelodyLeavesNoEnergyBelowTwentyHertz)
{
    // The pickup's curve rectifies; the offset it makes must not reach the output.
    constexpr float rate = 48000.0f;
    constexpr long noteEvery = 6000; // 125 ms
    const int keys[] = { 60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62 };

    for (int program : { 0, 13, pureVorl })
    {
        auto engine = onProgram (program, rate);
        std::vector<long> times;
        for (long t = 0; t < 10 * (long) rate; t += noteEvery)
            times.push_back (t);
        const auto out = play (*engine, 10 * (long) rate, times, [&] (long t) {
            const long n = t / noteEvery;
            if (n > 0)
                engine->noteOff (keys[(n - 1) % 14]);
            engine->noteOn (keys[n % 14], 100.0f / 127.0f);
        });

        for (const auto* channel : { &out.left, &out.right })
            EXPECT_LT (energyBelow (*channel, 20.0, rate), 0.01) << vl::presets()[(size_t) program].name;
    }
}

TEST (CleanSound, ARingingKeyStruckAgainDoesNotClick)
{
    constexpr float rate = 48000.0f;
    constexpr long strike = 24000, window = 240; // again after 0.5 s; look 5 ms on
    auto engine = onProgram (pureVorl, rate);
    const auto out = play (*engine, strike + 2 * window, { 0, strike }, [&] (long) { engine->noteOn (60, 100.0f / 127.0f); });

    EXPECT_LT (largestStep (out, 1, window), 0.05f) << "the first strike's own onset";
    EXPECT_LT (largestStep (out, strike, strike + window), 0.05f);
}

TEST (CleanSound, StealingASoundingVoiceDoesNotClick)
{
    // Sixteen keys sounding; a seventeenth, barely touched, takes the quietest voice. Against the
    // same playing without that note, what changes is the taken voice's sound leaving: faded out,
    // not cut (a cut steps by 0.059 here).
    constexpr float rate = 48000.0f;
    constexpr long strike = 24000, window = 240;
    auto stolen = onProgram (pureVorl, rate);
    auto untouched = onProgram (pureVorl, rate);
    const auto chord = [] (vl::VorlEngine& e, long t, bool steal) {
        if (t == 0)
            for (int k = 0; k < 16; ++k)
                e.noteOn (48 + k, 80.0f / 127.0f);
        if (t == strike && steal)
            e.noteOn (72, 1.0f / 127.0f);
    };
    const auto a = play (*stolen, strike + 2 * window, { 0, strike }, [&] (long t) { chord (*stolen, t, true); });
    const auto b = play (*untouched, strike + 2 * window, { 0, strike }, [&] (long t) { chord (*untouched, t, false); });
    ASSERT_TRUE (std::all_of (stolen->voices.begin(), stolen->voices.begin() + stolen->polyphony(), [] (const vl::Voice& v) { return v.active; }))
        << "every voice in play sounds, so the note had to steal";

    Stereo difference = a;
    for (size_t i = 0; i < a.left.size(); ++i)
    {
        difference.left[i] -= b.left[i];
        difference.right[i] -= b.right[i];
    }
    EXPECT_EQ (largestStep (difference, 1, strike), 0.0f);
    EXPECT_LT (largestStep (difference, strike, strike + window), 0.02f);
}

TEST (FadeSlots, AFadeLastsThreeMillisecondsAtEveryRate)
{
    const struct
    {
        float rate;
        int32_t samples;
    } cases[] = { { 44100.0f, 132 }, { 48000.0f, 144 }, { 96000.0f, 288 } };

    for (const auto& c : cases)
    {
        auto engine = onProgram (pureVorl, c.rate);
        EXPECT_EQ (engine->fadeLength, c.samples);
        play (*engine, 1000, { 0 }, [&] (long) { engine->noteOn (60, 0.8f); });

        engine->noteOn (60, 0.8f);
        ASSERT_TRUE (engine->fades[0].busy());
        int32_t lived = 0;
        float l = 0.0f, r = 0.0f;
        while (engine->fades[0].busy() && lived < 10 * c.samples)
        {
            engine->process (&l, &r, 1);
            ++lived;
        }
        EXPECT_EQ (lived, c.samples) << c.rate << " Hz";
        EXPECT_TRUE (std::none_of (engine->fades.begin() + 1, engine->fades.end(), [] (const vl::FadeSlot& f) { return f.busy(); }));
    }
}

TEST (FadeSlots, WithAllBusyTheSlotClosestToItsEndIsTaken)
{
    auto engine = onProgram (pureVorl, 48000.0f);
    const auto strike = [&engine] (int key) { engine->noteOn (key, 0.8f); };
    for (int key = 50; key < 60; ++key)
        strike (key);

    float l[10], r[10];
    strike (50); // slot 0
    engine->process (l, r, 10);
    for (int key = 51; key < 58; ++key) // slots 1..7, ten samples younger than slot 0
        strike (key);
    engine->process (l, r, 10);

    strike (58);
    EXPECT_EQ (engine->fades[0].voice.note, 58) << "slot 0 had the fewest samples left";
    EXPECT_EQ (engine->fades[0].fadeLeft, engine->fadeLength);

    strike (59);
    EXPECT_EQ (engine->fades[1].voice.note, 59) << "slots 1..7 tie: the lowest index";
    for (size_t slot = 2; slot < 8; ++slot)
        EXPECT_EQ (engine->fades[slot].voice.note, 50 + (int) slot);
}

TEST (FadeSlots, PrepareFreesEverySlotAndTheEngineComesToRestAfterAFade)
{
    const FlushToZero flushToZero;
    auto engine = onProgram (pureVorl, 48000.0f);
    const auto retrigger = [&engine] {
        play (*engine, 4800, { 0, 2400 }, [&] (long) { engine->noteOn (60, 0.8f); });
    };

    retrigger();
    engine->noteOn (60, 0.8f);
    ASSERT_TRUE (engine->fades[0].busy());
    engine->prepareVoices (48000.0f);
    EXPECT_TRUE (std::none_of (engine->fades.begin(), engine->fades.end(), [] (const vl::FadeSlot& f) { return f.busy(); }));

    // A short room, so that its own tail (760 dB down to flush-to-zero) is over in seconds.
    vl::setPlainValue (engine->params, vl::parameterIndex ("revDecay"), 0.3f);
    retrigger();
    engine->noteOn (60, 0.8f);
    engine->releaseAll();
    const auto tail = play (*engine, 6 * 48000, {}, [] (long) {});
    EXPECT_TRUE (engine->coupling.isAtRest());
    EXPECT_TRUE (engine->isResting()) << "voices, fades, coupling filter and room all came to zero";
    EXPECT_EQ (tail.left.back(), 0.0f);
}

} // namespace
