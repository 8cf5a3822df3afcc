// Speed of the instrument and of each stage, in ns per output sample and x real time, at 48 kHz
// in blocks of 512 as a host would run it.
#include "PluginProcessor.h"
#include "ui/VorlView.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>

namespace
{

// Every scenario and stage runs at this sample rate and block size, and report uses them to turn
// iterations into seconds of audio.
constexpr double rate = 48000.0;
constexpr int block = 512;

// kIsRate divides a counter by the measured time and kInvert turns the result over. For example,
// 1000 iterations of 512 samples in 0.1 s are 512000 samples, which gives about 195 ns per sample
// and 10.67 s of audio, about 107 times real time.
void report (benchmark::State& state, int samplesPerIteration)
{
    const auto samples = (double) state.iterations() * samplesPerIteration;
    state.counters["ns_per_sample"] = benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
}

// Adds the events that fall into [start, start + block) to `midi`.
using Score = std::function<void (juce::int64 start, juce::MidiBuffer& midi)>;

// The offset passed to the buffer counts from the block's start, so an event at sample 6000 in the
// block that starts at 5632 goes at 368.
void add (juce::MidiBuffer& midi, juce::int64 at, juce::int64 start, const juce::MidiMessage& m)
{
    if (at >= start && at < start + block)
        midi.addEvent (m, (int) (at - start));
}

Score melody()
{
    return [] (juce::int64 start, juce::MidiBuffer& midi) {
        const juce::int64 step = 6000, hold = 4800; // a note every 125 ms, held 100 ms
        // Walks the notes whose start comes before the block's end, beginning with the one at or
        // before the block's start: for the block at 5632 that is notes 0 and 1, and only note 1's
        // note-on at 6000 falls inside.
        for (juce::int64 n = start / step; n * step < start + block; ++n)
        {
            // Keys step by a fifth and wrap within two octaves: 60, 67, 74, 81, then 64.
            const int key = 60 + (int) (n * 7 % 24);
            add (midi, n * step, start, juce::MidiMessage::noteOn (1, key, (juce::uint8) 100));
            add (midi, n * step + hold, start, juce::MidiMessage::noteOff (1, key));
        }
        for (juce::int64 n = (start - hold) / step; n * step < start; ++n)
            if (n >= 0)
                add (midi, n * step + hold, start, juce::MidiMessage::noteOff (1, 60 + (int) (n * 7 % 24)));
    };
}

// Sixteen-note chords every two seconds with the pedal down: sixteen voices always sound.
Score chords16 (bool bend = false)
{
    return [bend] (juce::int64 start, juce::MidiBuffer& midi) {
        // The sustain pedal goes down once, in the session's first block, and stays down.
        if (start == 0)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
        const juce::int64 every = 96000;
        // k starts at the first chord time at or after the block's start, so each chord lands in
        // exactly one block; 96000 samples are two seconds at 48 kHz. The keys run 36 to 96, a
        // major third apart, with velocities 70 to 85.
        for (juce::int64 k = (start + every - 1) / every; k * every < start + block; ++k)
            for (int i = 0; i < 16; ++i)
                add (midi, k * every, start, juce::MidiMessage::noteOn (1, 36 + 4 * i, (juce::uint8) (70 + i)));
        // The wheel stays between 2192 and 14192, inside MIDI's 0 to 16383, and 64 wheel events
        // land in each block.
        if (bend) // an event every 8 samples
            for (int j = 0; j < block; j += 8)
                midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + (int) (6000.0 * std::sin ((double) (start + j) * 1.0e-4))), j);
    };
}

// Chords of 32 or 64 notes, every two seconds with the pedal down, for as many voices: the cost
// of each voice past sixteen.
Score wideChords (int notes)
{
    return [notes] (juce::int64 start, juce::MidiBuffer& midi) {
        if (start == 0)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
        const juce::int64 every = 96000;
        // 32 notes are 2 apart, keys 24 to 86; 64 notes are 1 apart, keys 24 to 87.
        const int spacing = 64 / notes; // 24 to 87 at most
        for (juce::int64 k = (start + every - 1) / every; k * every < start + block; ++k)
            for (int i = 0; i < notes; ++i)
                add (midi, k * every, start, juce::MidiMessage::noteOn (1, 24 + spacing * i, (juce::uint8) (70 + i % 16)));
    };
}

// The same chords with the mod wheel (tremolo depth) moving at every block, so a glide always runs.
Score chords16Sweep()
{
    return [chords = chords16()] (juce::int64 start, juce::MidiBuffer& midi) {
        chords (start, midi);
        // Counts blocks modulo 256 and folds the count into a triangle: blocks 0 to 127 rise to
        // 127 and blocks 128 to 255 fall back to 0, about 2.7 s per sweep.
        const auto step = (int) (start / block % 256);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, step < 128 ? step : 255 - step), 0);
    };
}

// A processor playing one scenario block by block, as a host would.
struct Session
{
    VorlProcessor processor;
    Score score;
    juce::AudioBuffer<float> buffer { 2, block };
    juce::MidiBuffer midi;
    juce::int64 position = 0;

    // Settings are given in each parameter's own range, converted to 0..1 for
    // setValueNotifyingHost, and applied after the program is set; ids that match no parameter are
    // skipped.
    Session (int program, Score s, std::initializer_list<std::pair<const char*, float>> settings = {}) : score (std::move (s))
    {
        processor.setCurrentProgram (program);
        for (const auto& [id, value] : settings)
            if (auto* p = processor.parameters.getParameter (id))
                p->setValueNotifyingHost (p->convertTo0to1 (value));
        processor.prepareToPlay (rate, block);
        // Reserves room in the MIDI buffer up front, so adding the dense scenario's events does
        // not grow it inside the timed loop.
        midi.ensureSize (8192);
    }

    void playBlock()
    {
        midi.clear();
        // An empty score, as in idle, adds no MIDI, but the block is still processed.
        if (score)
            score (position, midi);
        processor.processBlock (buffer, midi);
        position += block;
    }
};

// Returns an empty pointer for an unknown name; playOnly checks for it, and the timed benchmarks
// pass only names listed here.
std::unique_ptr<Session> makeSession (const std::string& name)
{
    if (name == "idle") return std::make_unique<Session> (0, Score {});
    if (name == "melody") return std::make_unique<Session> (0, melody());
    if (name == "chords16") return std::make_unique<Session> (0, chords16());
    for (const int voices : { 32, 64 })
        if (name == "chords" + std::to_string (voices))
        {
            auto session = std::make_unique<Session> (0, wideChords (voices));
            // Polyphony is set to the chord's size, the number of voices wideChords is meant to
            // measure.
            session->processor.setPolyphony (voices);
            return session;
        }
    if (name == "chords16-dry") return std::make_unique<Session> (25, chords16());
    if (name == "dense") return std::make_unique<Session> (0, chords16 (true));
    if (name == "chords16-sweep") return std::make_unique<Session> (0, chords16Sweep());
    if (name == "all-fx")
        return std::make_unique<Session> (0, chords16(),
                                          std::initializer_list<std::pair<const char*, float>> {
                                              { "phMix", 0.6f }, { "tremDepth", 0.5f }, { "chMix", 0.5f }, { "wow", 0.5f },
                                              { "age", 0.5f }, { "hiss", 0.5f }, { "tapeSat", 0.5f }, { "revMix", 0.4f } });
    return {};
}

void playScenario (benchmark::State& state, const char* name)
{
    auto session = makeSession (name);
    // One iteration plays one block, so report is told block samples per iteration.
    for (auto _ : state)
    {
        session->playBlock();
        benchmark::DoNotOptimize (session->buffer.getReadPointer (0));
    }
    report (state, block);
}

void Idle (benchmark::State& s) { playScenario (s, "idle"); }
void Melody (benchmark::State& s) { playScenario (s, "melody"); }
void Chords16 (benchmark::State& s) { playScenario (s, "chords16"); }
void Chords16Dry (benchmark::State& s) { playScenario (s, "chords16-dry"); }
void Chords32 (benchmark::State& s) { playScenario (s, "chords32"); }
void Chords64 (benchmark::State& s) { playScenario (s, "chords64"); }
void AllFx (benchmark::State& s) { playScenario (s, "all-fx"); }
void Chords16Sweep (benchmark::State& s) { playScenario (s, "chords16-sweep"); }
void Dense (benchmark::State& s) { playScenario (s, "dense"); }

BENCHMARK (Idle);
BENCHMARK (Melody);
BENCHMARK (Chords16);
BENCHMARK (Chords16Dry);
BENCHMARK (Chords32);
BENCHMARK (Chords64);
BENCHMARK (AllFx);
BENCHMARK (Chords16Sweep);
BENCHMARK (Dense);

//==============================================================================
// One stage at a time, on a steady stereo signal.
std::unique_ptr<vl::VorlEngine> stageEngine (std::initializer_list<std::pair<float vl::EngineParams::*, float>> settings)
{
    auto engine = std::make_unique<vl::VorlEngine>();
    engine->params.sampleRate = (float) rate;
    // Each setting pairs a pointer to an EngineParams field with its value, and is written
    // straight into the engine's params before the voices and effects are prepared at the bench
    // rate.
    for (const auto& [field, value] : settings)
        engine->params.*field = value;
    engine->prepareVoices ((float) rate);
    engine->prepareEffects ((float) rate);
    engine->applyParamsNow();
    return engine;
}

// Each stage over whole blocks, as the engine runs it, fed a fresh steady signal every block (a
// room or chorus fed its own output would fall silent and rest).
template <typename Process>
void runStage (benchmark::State& state, std::initializer_list<std::pair<float vl::EngineParams::*, float>> settings, Process process)
{
    auto engine = stageEngine (settings);
    std::vector<float> l (block), r (block);
    float phase = 0.0f;
    for (auto _ : state)
    {
        for (int j = 0; j < block; ++j)
        {
            // 0.0573 radians per sample is about 438 Hz at 48 kHz; the right channel is the same
            // tone a quarter turn on.
            phase += 0.0573f;
            l[(size_t) j] = 0.3f * std::sin (phase);
            r[(size_t) j] = 0.3f * std::cos (phase);
        }
        process (*engine, l.data(), r.data());
        benchmark::DoNotOptimize (l.data());
    }
    report (state, block);
}

using P = vl::EngineParams;
using E = vl::VorlEngine;
void StageAmp (benchmark::State& s)
{
    runStage (s, { { &P::drive, 0.5f } }, [] (E& e, float* l, float* r) { e.amp.process (l, r, block, e.live()); });
}
void StagePhaser (benchmark::State& s)
{
    runStage (s, { { &P::phMix, 0.6f } }, [] (E& e, float* l, float* r) { e.phaser.process (l, r, block, e.live()); });
}
void StageTremolo (benchmark::State& s)
{
    runStage (s, { { &P::tremDepth, 0.6f } }, [] (E& e, float* l, float* r) { e.tremolo.process (l, r, block, e.live()); });
}
void StageChorus (benchmark::State& s)
{
    runStage (s, { { &P::chMix, 0.6f } }, [] (E& e, float* l, float* r) { e.chorus.process (l, r, block, e.live()); });
}
void StageTape (benchmark::State& s)
{
    runStage (s, { { &P::wow, 0.5f }, { &P::age, 0.5f }, { &P::hiss, 0.5f }, { &P::tapeSat, 0.5f } },
              [] (E& e, float* l, float* r) { e.tape.process (l, r, block, e.live()); });
}
void StageReverb (benchmark::State& s)
{
    runStage (s, { { &P::revMix, 0.3f } }, [] (E& e, float* l, float* r) { e.room.process (l, r, block, e.live()); });
}

void StageVoices16 (benchmark::State& state)
{
    auto engine = stageEngine ({});
    std::vector<float> l (block), r (block);
    juce::int64 blocks = 0;
    for (auto _ : state)
    {
        // 187 blocks of 512 are 95744 samples, just under two seconds at 48 kHz; the first
        // restrike happens on the first iteration.
        if (blocks++ % 187 == 0) // restrike all sixteen every two seconds
            for (int i = 0; i < 16; ++i)
                engine->noteOn (36 + 4 * i, 0.8f);
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        engine->renderVoices (l.data(), r.data(), block);
        benchmark::DoNotOptimize (l.data());
    }
    report (state, block);
}

BENCHMARK (StageVoices16);
BENCHMARK (StageAmp);
BENCHMARK (StagePhaser);
BENCHMARK (StageTremolo);
BENCHMARK (StageChorus);
BENCHMARK (StageTape);
BENCHMARK (StageReverb);

//==============================================================================
// The editor's voice view at its size in the window, every key ringing at full level.
struct RingingView
{
    // Every key at level 1 gives each vorl t = 1, so each frame draws all 61 glows and the widest
    // swing.
    RingingView()
    {
        for (auto& level : processor.keyLevels)
            level.store (1.0f);
        // The view's size matches the image it paints into.
        view.setSize (1152, 150);
    }

    void paint()
    {
        juce::Graphics g (image);
        view.paint (g);
    }

    VorlProcessor processor;
    vlui::VorlView view { processor };
    juce::Image image { juce::Image::ARGB, 1152, 150, true };
};

void VoiceViewPaintAllRinging (benchmark::State& state)
{
    RingingView ringing;
    for (auto _ : state)
        ringing.paint();
    // The counter divided by the elapsed time and inverted gives milliseconds per frame: 1000
    // frames in 2 s are 2 ms each.
    state.counters["ms/frame"] = benchmark::Counter ((double) state.iterations() * 1.0e-3,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (VoiceViewPaintAllRinging)->Unit (benchmark::kMicrosecond);

} // namespace

// `vorl_bench --play SCENARIO BLOCKS` plays a scenario without timing it, for instruction counts
// under callgrind (see scripts/bench-instructions).
int playOnly (const std::string& name, int blocks)
{
    // Exit code 2 keeps an unknown scenario apart from the argument error that main returns as 1.
    auto session = makeSession (name);
    if (session == nullptr)
    {
        std::cerr << "unknown scenario " << name << "\n";
        return 2;
    }
    for (int i = 0; i < blocks; ++i)
        session->playBlock();
    return 0;
}

// `vorl_bench --paint-view FRAMES` paints the ringing voice view, for instruction counts.
int paintOnly (int frames)
{
    RingingView ringing;
    for (int i = 0; i < frames; ++i)
        ringing.paint();
    return 0;
}

int main (int argc, char** argv)
{
    // The JUCE GUI initialiser is in place before any processor, view or font is made, and it
    // lives until main returns.
    juce::ScopedJuceInitialiser_GUI juce;
    // std::atoi reads a count that is not a number as 0, which plays nothing and still returns 0.
    if (argc == 4 && std::string (argv[1]) == "--play")
        return playOnly (argv[2], std::atoi (argv[3]));
    if (argc == 3 && std::string (argv[1]) == "--paint-view")
        return paintOnly (std::atoi (argv[2]));

    benchmark::Initialize (&argc, argv);
    // Flags that the benchmark library does not know make main return 1 before anything runs.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
