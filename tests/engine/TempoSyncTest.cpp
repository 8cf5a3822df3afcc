// The tremolo and the phaser synced to the song: note values on the rate knobs, LFO periods that
// follow the tempo, and phases that follow the song's position.
#include "engine/VorlEngine.h"
#include "engine/tempo/NoteValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{

constexpr float fs = 48000.0f;
constexpr int block = 512;

const vl::ParameterSpec& specOf (const char* id)
{
    return vl::parameterSpecs[(size_t) vl::parameterIndex (id)];
}

// The plain rate at which a rate knob picks `note`.
float rateFor (const char* rateId, const char* note)
{
    const int index = vl::findNoteValue (note);
    EXPECT_GE (index, 0) << note;
    return vl::rateForNoteValue (index, specOf (rateId));
}

using TempoAt = std::function<double (int sample)>;

TempoAt steady (double bpm)
{
    return [bpm] (int) { return bpm; };
}

// An engine whose synced LFOs are read straight off. Before each host block it is handed the
// song's transport, which a call with no samples applies as the block's first stretch would; then
// one stage runs over the block on a steady signal.
class SongPlayer
{
public:
    std::unique_ptr<vl::VorlEngine> engine = std::make_unique<vl::VorlEngine>();

    SongPlayer (std::initializer_list<std::pair<float vl::EngineParams::*, float>> settings)
    {
        engine->params.sampleRate = fs;
        for (const auto& [field, value] : settings)
            engine->params.*field = value;
        engine->prepareVoices (fs);
        engine->prepareEffects (fs);
    }

    // The tremolo's left gain at each sample (full depth, no autopan) of a song that plays from
    // `startPpq`, its tempo taken at each block's start.
    std::vector<float> tremoloGain (int numSamples, double startPpq, const TempoAt& bpmAt)
    {
        std::vector<float> left ((size_t) numSamples, 1.0f), right = left;
        play (numSamples, startPpq, bpmAt, [&] (int start, int length) {
            engine->tremolo.process (left.data() + start, right.data() + start, length, engine->live());
        });
        return left;
    }

    // The phaser's sweep phase after each sample.
    std::vector<float> phaserPhase (int numSamples, double startPpq, const TempoAt& bpmAt)
    {
        std::vector<float> phase ((size_t) numSamples);
        play (numSamples, startPpq, bpmAt, [&] (int start, int length) {
            for (int j = start; j < start + length; ++j)
            {
                float l = 0.1f, r = 0.1f;
                engine->phaser.process (&l, &r, 1, engine->live());
                phase[(size_t) j] = engine->phaser.phase;
            }
        });
        return phase;
    }

private:
    void play (int numSamples, double startPpq, const TempoAt& bpmAt, const std::function<void (int, int)>& renderBlock)
    {
        double ppq = startPpq;
        float none = 0.0f;
        for (int start = 0; start < numSamples; start += block)
        {
            const int length = std::min (block, numSamples - start);
            const double bpm = bpmAt (start);
            engine->setTransport ({ true, bpm, ppq });
            engine->process (&none, &none, 0);
            renderBlock (start, length);
            ppq += (double) length / fs * bpm / 60.0;
        }
    }
};

SongPlayer syncedTremolo (const char* note)
{
    using P = vl::EngineParams;
    return { { &P::tremDepth, 1.0f }, { &P::tremStereo, 0.0f }, { &P::tremSync, 1.0f }, { &P::tremRate, rateFor ("tremRate", note) } };
}

// The middle of each dip of a full-depth tremolo (gain 0 at its deepest) that lies whole inside
// the render: halfway between where the gain falls through 0.5 and where it rises through it again.
std::vector<double> dipCentres (const std::vector<float>& gain)
{
    std::vector<double> centres;
    for (size_t i = 1; i < gain.size(); ++i)
    {
        if (! (gain[i] < 0.5f && gain[i - 1] >= 0.5f))
            continue;
        size_t end = i;
        while (end < gain.size() && gain[end] < 0.5f)
            ++end;
        if (end < gain.size())
            centres.push_back (0.5 * (double) (i + end - 1));
    }
    return centres;
}

// Samples at which the phase wrapped from the end of a cycle to the start of the next.
std::vector<double> wraps (const std::vector<float>& phase)
{
    std::vector<double> at;
    for (size_t i = 1; i < phase.size(); ++i)
        if (phase[i] < phase[i - 1])
            at.push_back ((double) i);
    return at;
}

void expectEvenlySpaced (const std::vector<double>& times, double spacing, double from, const std::string& what)
{
    ASSERT_GE (times.size(), 3u) << what;
    for (size_t k = 1; k < times.size(); ++k)
        EXPECT_TRUE (times[k] <= from || std::abs (times[k] - times[k - 1] - spacing) <= 1.0)
            << what << ": " << times[k] - times[k - 1] << " samples instead of " << spacing << ", at sample " << times[k];
}

//==============================================================================
TEST (NoteValues, TheRateKnobsTravelFromFourBarsToA32ndAndEachNoteReadsBackAsItself)
{
    for (const char* rate : { "tremRate", "phRate" })
    {
        const auto& spec = specOf (rate);
        EXPECT_STREQ (vl::noteValueAtRate (spec.min, spec).name, "4/1") << rate;
        EXPECT_STREQ (vl::noteValueAtRate (spec.max, spec).name, "1/32") << rate;
        for (int i = 0; i < (int) vl::noteValues.size(); ++i)
        {
            const float plain = vl::rateForNoteValue (i, spec);
            EXPECT_STREQ (vl::noteValueAtRate (plain, spec).name, vl::noteValues[(size_t) i].name) << rate;
            if (i > 0)
            {
                EXPECT_LT (vl::noteValues[(size_t) i].beats, vl::noteValues[(size_t) i - 1].beats) << "slowest first";
            }
        }
    }
}

TEST (NoteValues, NamesAreFoundWhateverTheirCaseAndSpaces)
{
    const std::pair<const char*, const char*> found[] = { { "1/8", "1/8" }, { " 1/4. ", "1/4." }, { "1/8t", "1/8T" }, { "4/1", "4/1" } };
    for (const auto& [typed, name] : found)
    {
        const int index = vl::findNoteValue (typed);
        ASSERT_GE (index, 0) << typed;
        EXPECT_STREQ (vl::noteValues[(size_t) index].name, name) << typed;
    }
    for (const char* typed : { "1/3", "", "1/8TT", "8", "4.50 Hz" })
        EXPECT_EQ (vl::findNoteValue (typed), -1) << typed;
}

//==============================================================================
TEST (SyncedTremolo, DipsOncePerNoteValueFromTheBarsStart)
{
    struct Case
    {
        const char* note;
        double bpm;
        double period; // samples
    };
    const Case cases[] = {
        { "1/8", 120.0, 12000.0 },  // a quarter second
        { "1/8.", 120.0, 18000.0 }, // dotted: half as long again
        { "1/8T", 120.0, 8000.0 },  // triplet: two thirds
        { "1/4", 90.0, 32000.0 },
        { "1/1", 150.0, 76800.0 },
    };
    for (const auto& c : cases)
    {
        auto player = syncedTremolo (c.note);
        const auto dips = dipCentres (player.tremoloGain ((int) (4.5 * c.period), 0.0, steady (c.bpm)));
        const auto what = std::string (c.note) + " at " + std::to_string ((int) c.bpm) + " BPM";
        expectEvenlySpaced (dips, c.period, 0.0, what);
        // From the bar's start the gain is deepest a quarter of the way through each cycle.
        EXPECT_NEAR (dips.front(), 0.25 * c.period, 1.0) << what;
    }
}

TEST (SyncedTremolo, ARenderFromTheThirdBarMeetsTheWholeRenderThere)
{
    const int bar3 = (int) (4.0 * fs); // eight beats at 120 BPM, a whole number of blocks
    auto whole = syncedTremolo ("1/2.");
    auto late = syncedTremolo ("1/2.");
    const auto fromStart = whole.tremoloGain (bar3 + 2 * (int) fs, 0.0, steady (120.0));
    const auto fromBar3 = late.tremoloGain (2 * (int) fs, 8.0, steady (120.0));

    for (size_t j = 0; j < fromBar3.size(); ++j)
        ASSERT_NEAR (fromBar3[j], fromStart[(size_t) bar3 + j], 1.0e-4f) << "sample " << j << " after bar 3";
}

TEST (SyncedTremolo, ATempoChangeBendsTheCycleWithoutAJump)
{
    const int change = 2 * (int) fs;
    auto player = syncedTremolo ("1/4");
    const auto gain = player.tremoloGain (6 * (int) fs, 0.0, [change] (int sample) { return sample < change ? 120.0 : 90.0; });

    // A sine of amplitude 1 moves at most 2 pi f a second: at 120 BPM, 2 cycles a second. (Each
    // block's start puts right the phase's rounding over the block before, a few hundredths of a step.)
    const float steepest = 2.0f * (float) M_PI * 2.0f / fs;
    for (size_t j = 1; j < gain.size(); ++j)
        ASSERT_LE (std::abs (gain[j] - gain[j - 1]), 1.1f * steepest) << "sample " << j;

    expectEvenlySpaced (dipCentres (gain), 32000.0, change + 32000.0, "a beat at 90 BPM after the change");
}

//==============================================================================
TEST (SyncedPhaser, SweepsOncePerNoteValue)
{
    struct Case
    {
        const char* note;
        double bpm;
        double period;
    };
    const Case cases[] = { { "1/1", 120.0, 96000.0 }, { "1/4T", 80.0, 24000.0 } };
    for (const auto& c : cases)
    {
        using P = vl::EngineParams;
        SongPlayer player { { &P::phMix, 0.8f }, { &P::phSync, 1.0f }, { &P::phRate, rateFor ("phRate", c.note) } };
        const auto what = std::string (c.note) + " at " + std::to_string ((int) c.bpm) + " BPM";
        expectEvenlySpaced (wraps (player.phaserPhase ((int) (3.5 * c.period), 0.0, steady (c.bpm))), c.period, 0.0, what);
    }
}

} // namespace
