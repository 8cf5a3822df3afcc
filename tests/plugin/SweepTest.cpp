// Every program at every common rate and block size, played hard: the output stays finite and
// within +-1, every voice ends once its notes are gone, a re-prepare mid-stream works, and no
// state sinks into subnormal numbers.
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{

#if VORL_SANITIZED
// Sanitizers make every sample several times dearer: a thinner sweep.
const std::vector<double> rates { 22050.0, 96000.0 };
// With 26 programs this visits programs 0, 5, 10, 15, 20 and 25.
constexpr int programStep = 5;
#else
// The full sweep is 26 programs x 6 rates x 5 block sizes, which is 780 fresh processors.
const std::vector<double> rates { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
constexpr int programStep = 1;
#endif

// A dense performance on an absolute timeline: chords, more than sixteen notes, retriggers,
// pedal, bend sweeps and both all-off controllers.
void scoreFor (juce::int64 start, int length, double rate, double playSeconds, juce::MidiBuffer& midi)
{
    // This is an absolute sample index, for example 0.6 s at 48000 Hz gives 28800; grid points
    // from here on carry no notes.
    const auto end = (juce::int64) (playSeconds * rate);
    // The step is truncated to whole samples: 528 at 48000 Hz and 242 at 22050 Hz.
    const auto step = (juce::int64) (0.011 * rate); // an event every 11 ms
    // The start is rounded up to the next multiple of step, so events fall on one absolute grid
    // whatever the block size. For example, start 1000 with step 528 gives (1527 / 528) x 528 =
    // 1056. A score played in blocks of 1 therefore matches the same score played in blocks of
    // 4096.
    for (auto t = (start + step - 1) / step * step; t < start + length; t += step)
    {
        // This is the offset inside the current block, always in [0, length).
        const int pos = (int) (t - start);
        const auto n = t / step;
        if (t >= end)
        {
            // Only the first grid point at or after the end sends the pedal-up and all-notes-off,
            // and it sends them once; later points add nothing, so the tail only decays.
            if (t - end < step)
            {
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), pos);
                midi.addEvent (juce::MidiMessage::allNotesOff (1), pos);
            }
            continue;
        }
        // Case 0 is a six-note chord and case 1 is pedal; cases 2 to 5 are a bend, a retrigger, an
        // off and an all-off controller; cases 6 to 8 fall to the default.
        switch (n % 9)
        {
            case 0:
                for (int k = 0; k < 6; ++k)
                    midi.addEvent (juce::MidiMessage::noteOn (1 + k, 30 + (int) ((n * 7 + k * 5) % 70), (juce::uint8) (20 + (n * 13 + k) % 107)), pos);
                break;
            // Here n is 1, 10, 19, 28 and so on, so its parity alternates and the pedal goes up
            // and down on successive visits.
            case 1: midi.addEvent (juce::MidiMessage::controllerEvent (3, 64, n % 2 ? 127 : 0), pos); break;
            // Multiplying by 977 and taking the result mod 16384 scatters the bend over the
            // wheel's whole 14-bit range.
            case 2: midi.addEvent (juce::MidiMessage::pitchWheel (1, (int) ((n * 977) % 16384)), pos); break;
            case 3: midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), pos); break; // retrigger
            case 4: midi.addEvent (juce::MidiMessage::noteOff (1, 30 + (int) ((n * 7) % 70)), pos); break;
            // This sends controller 123 (all notes off) three times in four and controller 120
            // (all sound off) on the fourth.
            case 5: midi.addEvent (juce::MidiMessage::controllerEvent (1, n % 4 ? 123 : 120, 0), pos); break;
            default:
                midi.addEvent (juce::MidiMessage::noteOn (2, 100 + (int) (n % 27), (juce::uint8) 90), pos);
                // The note-off uses a key 13 places away in the same 27-key range, so it often
                // misses a sounding note and leaves voices held.
                midi.addEvent (juce::MidiMessage::noteOff (2, 100 + (int) ((n + 13) % 27)), pos);
                break;
        }
    }
}

bool subnormal (float v) { return std::fpclassify (v) == FP_SUBNORMAL; }

template <typename Container>
bool anySubnormal (const Container& values)
{
    for (float v : values)
        if (subnormal (v))
            return true;
    return false;
}

// Scans the engine's long-lived filter, envelope and delay states for subnormal floats, which
// would show a decay left running below the normal float range.
bool engineHasSubnormals (const vl::VorlEngine& e)
{
    for (const auto& v : e.voices)
        if (subnormal (v.envFund) || subnormal (v.envBar) || subnormal (v.envBell) || subnormal (v.hammerLp1)
            || subnormal (v.hammerLp2) || subnormal (v.thumpAmp) || subnormal (v.releaseNoiseAmp))
            return true;
    // These are the two state words of each of the four shelf sections.
    for (const auto* f : { &e.amp.bassL, &e.amp.bassR, &e.amp.trebleL, &e.amp.trebleR })
        if (subnormal (f->z1) || subnormal (f->z2))
            return true;
    const auto& r = e.room.reverb;
    const auto& c = e.coupling;
    return anySubnormal (std::initializer_list<float> { c.inLeft, c.outLeft, c.inRight, c.outRight, e.amp.warmthL, e.amp.warmthR,
                                                        e.phaser.feedbackL, e.phaser.feedbackR, e.tape.ageL, e.tape.ageR,
                                                        e.tape.hissLp, r.lowCutL, r.lowCutR, r.highCutL, r.highCutR })
           || anySubnormal (e.phaser.statesL) || anySubnormal (e.phaser.statesR) || anySubnormal (e.chorus.lineL)
           || anySubnormal (e.tape.lineL) || anySubnormal (r.dampState) || anySubnormal (r.lowState) || anySubnormal (r.memory);
}

// The result of one run: the largest absolute sample seen and whether every sample was finite.
struct Outcome
{
    float loudest = 0.0f;
    bool finite = true;
};

// Plays `seconds` of the score, blocks of `block`, into `processor`; returns what came out.
Outcome play (VorlProcessor& processor, double rate, int block, juce::int64& position, double seconds, double playSeconds)
{
    Outcome out;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // The position moves in whole blocks, so a run can overshoot `seconds` by up to block - 1
    // samples.
    const auto end = position + (juce::int64) (seconds * rate);
    // The position is passed by reference, so a second call carries on the same absolute timeline
    // and the score continues.
    for (; position < end; position += block)
    {
        midi.clear();
        scoreFor (position, block, rate, playSeconds, midi);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
            {
                const float v = buffer.getSample (c, i);
                // Once any sample is NaN or infinite, this stays false for the rest of the run.
                out.finite = out.finite && std::isfinite (v);
                out.loudest = std::max (out.loudest, std::abs (v));
            }
    }
    return out;
}

int activeVoices (const VorlProcessor& p)
{
    int n = 0;
    // The bool `active` counts as 0 or 1.
    for (const auto& v : p.engine.voices)
        n += v.active;
    return n;
}

TEST (Sweep, EveryProgramRateAndBlockSizeStaysSane)
{
    for (int program = 0; program < 26; program += programStep)
        for (double rate : rates)
            for (int block : { 1, 7, 64, 512, 4096 })
            {
                // Every failure message then names the program, rate and block size.
                SCOPED_TRACE (testing::Message() << "program " << program << ", " << rate << " Hz, block " << block);
                // A new processor for each combination keeps one run's state from leaking into the
                // next.
                VorlProcessor processor;
                processor.setCurrentProgram (program);
                processor.prepareToPlay (rate, block);
                juce::int64 position = 0;

                // Tiny blocks cost a whole coefficient refresh each: a shorter run for them.
                const bool small = block < 64;
                const double playSeconds = small ? 0.15 : 0.6;
                // Passing playSeconds as both the length and the score end keeps notes arriving to
                // the last block. With block 1 the loop stops exactly at the end, so the all-off
                // is never sent, and short runs check only the level.
                auto out = play (processor, rate, block, position, playSeconds, playSeconds);
                if (small)
                {
                    ASSERT_TRUE (out.finite);
                    ASSERT_LE (out.loudest, 1.0f);
                    // Short runs skip the tail, so their voices and subnormal states go unchecked.
                    continue;
                }

                // Let every note go, then wait out the longest release.
                auto tail = play (processor, rate, block, position, 5.0, playSeconds);
                ASSERT_TRUE (out.finite && tail.finite);
                ASSERT_LE (std::max (out.loudest, tail.loudest), 1.0f);
                // An ASSERT leaves the test at the first failing combination, so later
                // combinations are not run.
                ASSERT_EQ (activeVoices (processor), 0) << "voices still sounding five seconds after all notes ended";
                ASSERT_FALSE (engineHasSubnormals (processor.engine));
            }
}

TEST (Sweep, RePreparingAtAnotherRateMidStreamWorks)
{
    VorlProcessor processor;
    processor.setCurrentProgram (6);
    processor.prepareToPlay (44100.0, 512);
    juce::int64 position = 0;
    // A score end of 10 s means no all-off is sent in these 0.4 s, so voices are still sounding
    // when the prepare comes.
    const auto before = play (processor, 44100.0, 512, position, 0.4, 10.0);

    // This changes both the rate and the block size on a processor that is still playing.
    processor.prepareToPlay (96000.0, 256);
    EXPECT_EQ (activeVoices (processor), 0) << "a prepare silences every voice";
    // Resetting the position replays the score from its first chord at the new rate.
    position = 0;
    const auto after = play (processor, 96000.0, 256, position, 0.4, 10.0);

    EXPECT_TRUE (before.finite && after.finite);
    // Requiring some output shows the engine renders at the new rate instead of staying silent.
    EXPECT_GT (after.loudest, 0.01f) << "it plays at the new rate";
    EXPECT_LE (after.loudest, 1.0f);
}

} // namespace
