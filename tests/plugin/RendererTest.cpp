#include "PluginProcessor.h"
#include "Render.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

struct TempDir
{
    juce::File dir = juce::File::createTempFile ("vorl-render-test");
    TempDir() { dir.createDirectory(); }
    ~TempDir() { dir.deleteRecursively(); }
    std::string path (const char* name) const { return dir.getChildFile (name).getFullPathName().toStdString(); }
};

TEST (EventList, ReadsPositionsAndBytesInDecimalOrHex)
{
    const std::string text = "# a comment\n"
                             "\n"
                             "   480 0x90 60 100\n"
                             "-12 144 64 0x7f\n"
                             "480 0xB0 64 127  \n"
                             "  # indented comment\n"
                             "0 0xe0 0x00 0x40\n";
    std::vector<vr::TimedEvent> events;
    std::string error;
    ASSERT_TRUE (vr::parseEventList (text, events, error)) << error;
    ASSERT_EQ (events.size(), 4u);

    EXPECT_EQ (events[0].sample, -12);
    EXPECT_EQ (events[0].bytes, (std::array<uint8_t, 3> { 144, 64, 127 }));
    EXPECT_EQ (events[1].sample, 0);
    EXPECT_EQ (events[2].sample, 480);
    EXPECT_EQ (events[2].bytes[0], 0x90) << "equal positions keep file order";
    EXPECT_EQ (events[3].bytes[0], 0xB0);
}

TEST (EventList, RejectsMalformedLinesNamingTheLine)
{
    const char* const cases[] = {
        "0 0x90 60",           // too few bytes
        "0 0x90 60 100 5",     // too many
        "0 0x90 60 256",       // byte out of range
        "0 0x90 -1 100",       // negative byte
        "zero 0x90 60 100",    // not a number
        "1.5 0x90 60 100",     // fractional position
        "0 0x9G 60 100",       // bad hex
        "0x10 0x90 60 100",    // positions are decimal
        "99999999999999999999 0x90 60 100", // overflow
    };
    for (const auto* line : cases)
    {
        std::vector<vr::TimedEvent> events;
        std::string error;
        EXPECT_FALSE (vr::parseEventList (std::string ("0 0x80 60 0\n") + line + "\n", events, error)) << line;
        EXPECT_NE (error.find ("line 2"), std::string::npos) << error;
    }
}

TEST (RenderOptions, ParsesEveryOptionAndRejectsBadUsage)
{
    vr::Options options;
    std::string error;
    ASSERT_TRUE (vr::parseOptions ({ "-o", "x.wav", "--program", "Neo Soul", "--set", "bell=0.2", "--set", "output=-6",
                                     "--rate", "44100", "--block", "64", "--channels", "1", "--length", "2.5", "--tail",
                                     "0", "--bits", "32f", "in.txt" },
                                   options, error))
        << error;
    EXPECT_EQ (options.output, "x.wav");
    EXPECT_EQ (options.program, "Neo Soul");
    ASSERT_EQ (options.settings.size(), 2u);
    EXPECT_EQ (options.settings[1], (std::pair<std::string, std::string> { "output", "-6" }));
    EXPECT_EQ (options.sampleRate, 44100.0);
    EXPECT_EQ (options.blockSize, 64);
    EXPECT_EQ (options.channels, 1);
    EXPECT_EQ (*options.lengthSeconds, 2.5);
    EXPECT_EQ (options.tailSeconds, 0.0);
    EXPECT_EQ (options.bits, 32);
    EXPECT_EQ (options.input, "in.txt");

    const std::vector<std::vector<std::string>> bad = {
        { "--rate", "fast" }, { "--rate", "0" }, { "--block", "0" },    { "--block", "1.5" }, { "--channels", "3" },
        { "--bits", "8" },    { "--length", "-1" }, { "--tail", "nan" }, { "--set", "bell" }, { "--set", "=3" },
        { "-o" },             { "--frobnicate" }, { "a.mid", "b.mid" }, { "-o", "" },
    };
    for (const auto& args : bad)
    {
        vr::Options o;
        EXPECT_FALSE (vr::parseOptions (args, o, error)) << args[0];
    }
}

std::vector<float> renderToMemory (VorlProcessor& processor, const std::vector<vr::TimedEvent>& events, vr::RenderPlan plan)
{
    std::vector<float> left;
    vr::RenderStats stats;
    vr::renderEvents (
        processor, events, plan,
        [&left] (const float* const* channels, int, int n) {
            left.insert (left.end(), channels[0], channels[0] + n);
            return true;
        },
        {}, stats);
    EXPECT_TRUE (stats.allFinite);
    return left;
}

TEST (Renderer, EveryEventSoundsFromItsOwnSampleWhateverTheBlockSize)
{
    const std::vector<vr::TimedEvent> events = { { 1000, { 0x90, 60, 100 }, 3 }, { 1800, { 0x80, 60, 0 }, 3 } };
    for (int block : { 1, 64, 512, 1000, 4096 })
    {
        VorlProcessor processor;
        vr::RenderPlan plan;
        plan.blockSize = block;
        plan.lengthSamples = 2000;
        const auto out = renderToMemory (processor, events, plan);

        ASSERT_EQ (out.size(), 2000u) << "length exactly, no tail";
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (out[(size_t) i], 0.0f) << "block " << block << " sample " << i;
        EXPECT_NE (out[1000], 0.0f) << "block " << block;
    }
}

TEST (Renderer, NegativePositionsPlayAtTheStartAndLateEventsAreDropped)
{
    const std::vector<vr::TimedEvent> events = { { -50, { 0x90, 60, 100 }, 3 },
                                                 { 1000, { 0x80, 60, 0 }, 3 },
                                                 { 3000, { 0x90, 72, 100 }, 3 } };
    VorlProcessor processor;
    vr::RenderPlan plan;
    plan.lengthSamples = 2000;
    plan.maxTailSamples = 48000 * 8;
    const auto out = renderToMemory (processor, events, plan);

    EXPECT_NE (out[0], 0.0f);
    EXPECT_EQ (processor.engine.voices[1].note, -1) << "the event after the length never played";
    EXPECT_LT (out.size(), (size_t) (2000 + 48000 * 8)) << "the tail stops after half a second of silence";
    float lastHalfSecond = 0.0f;
    for (size_t i = out.size() - 24000; i < out.size(); ++i)
        lastHalfSecond = std::max (lastHalfSecond, std::abs (out[i]));
    EXPECT_LT (lastHalfSecond, 1.0e-5f);
}



TEST (MidiFileInput, HonoursTempoChanges)
{
    // 480 ticks a quarter: 120 bpm up to tick 960 (one second), then 60 bpm.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 480);
    track.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 960);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 1440);
    track.addEvent (juce::MidiMessage::controllerEvent (2, 64, 127), 1440);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);

    TempDir tmp;
    const auto path = tmp.path ("tempo.mid");
    {
        juce::FileOutputStream out ((juce::File (path)));
        ASSERT_TRUE (file.writeTo (out));
    }

    std::vector<vr::TimedEvent> events;
    std::string error;
    ASSERT_TRUE (vr::readMidiFile (path, 48000.0, events, error)) << error;
    ASSERT_EQ (events.size(), 3u) << "tempo events are not played";
    EXPECT_EQ (events[0].sample, 24000);
    EXPECT_EQ (events[0].bytes[0], 0x90);
    EXPECT_EQ (events[1].sample, 96000) << "the second half runs at half the speed";
    EXPECT_EQ (events[2].sample, 96000);
    EXPECT_EQ (events[2].bytes, (std::array<uint8_t, 3> { 0xB1, 64, 127 }));
}

TEST (Renderer, WritesTheDemoPhraseAsAFiniteWav)
{
    TempDir tmp;
    const auto out = tmp.path ("demo.wav");
    ASSERT_EQ (vr::runRenderer ({ "-o", out, "--rate", "44100", "--bits", "16" }), 0);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (juce::File (out)), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_GT (reader->lengthInSamples, 44100 * 8);

    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    EXPECT_GT (audio.getRMSLevel (0, 0, audio.getNumSamples()), 0.01f);
    EXPECT_GT (audio.getRMSLevel (1, 0, audio.getNumSamples()), 0.01f);
    EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file left behind";
}

TEST (Renderer, BadInputFailsCleanlyWithoutLeavingAFile)
{
    TempDir tmp;
    const auto events = tmp.path ("events.txt");
    juce::File (events).replaceWithText ("0 0x90 60 100\n4800 0x80 60 0\n");
    const auto broken = tmp.path ("broken.txt");
    juce::File (broken).replaceWithText ("0 0x90 sixty 100\n");
    const auto notMidi = tmp.path ("song.mid");
    juce::File (notMidi).replaceWithText ("this is not a MIDI file");
    const auto out = tmp.path ("out.wav");

    const std::vector<std::vector<std::string>> cases = {
        { "-o", out, "--set", "nonsense=1", events },
        { "-o", out, "--set", "bell=lots", events },
        { "-o", out, "--program", "No Such Program", events },
        { "-o", out, "--program", "26", events },
        { "-o", out, tmp.path ("missing.txt") },
        { "-o", out, broken },
        { "-o", out, notMidi },
        { "-o", tmp.path ("no/such/dir/out.wav"), events },
        { "-o", tmp.dir.getFullPathName().toStdString(), events },
    };
    for (const auto& args : cases)
    {
        EXPECT_NE (vr::runRenderer (args), 0) << args[2] << " " << args.back();
        EXPECT_FALSE (juce::File (out).exists()) << args[2] << " " << args.back();
    }
    EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFiles), 3) << "only the inputs are there";
}

TEST (Renderer, SettingsTakeUnits)
{
    VorlProcessor processor;
    vr::Options options;
    options.settings = { { "release", "300ms" }, { "bell", "45%" }, { "bass", "+2dB" }, { "tremRate", "4.5 Hz" }, { "revDecay", "3s" } };
    std::string error;
    ASSERT_TRUE (vr::applySettings (processor, options, [] (const std::string&) {}, error)) << error;
    const std::pair<const char*, float> expected[] = { { "release", 0.3f }, { "bell", 0.45f }, { "bass", 2.0f }, { "tremRate", 4.5f }, { "revDecay", 3.0f } };
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (processor.parameters.getRawParameterValue (id)->load(), value, 1.0e-5f) << id;

    for (const char* bad : { "5kg", "%", "fast", "nan", "" })
    {
        vr::Options o;
        o.settings = { { "bell", bad } };
        EXPECT_FALSE (vr::applySettings (processor, o, [] (const std::string&) {}, error)) << bad;
    }
}

TEST (Renderer, WritesAiffWhenTheNameSaysSo)
{
    TempDir tmp;
    const auto out = tmp.path ("take.aiff");
    ASSERT_EQ (vr::runRenderer ({ "-o", out, "--length", "0.5", "--tail", "0", "--bits", "16" }), 0);
    juce::AiffAudioFormat aiff;
    std::unique_ptr<juce::AudioFormatReader> reader (aiff.createReaderFor (new juce::FileInputStream (juce::File (out)), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 24000);
    EXPECT_NE (vr::runRenderer ({ "-o", tmp.path ("float.aif"), "--bits", "32f" }), 0) << "AIFF holds no floats here";
}

TEST (Renderer, SavedStateRoundTripsThroughFiles)
{
    TempDir tmp;
    const auto state = tmp.path ("neo.vorlstate");
    const auto first = tmp.path ("first.wav");
    ASSERT_EQ (vr::runRenderer ({ "--program", "Neo Soul", "--set", "bell=0.8", "--save-state", state, "--length", "1", "-o", first }), 0);

    VorlProcessor restored;
    vr::Options options;
    options.stateFile = state;
    std::string error;
    ASSERT_TRUE (vr::applySettings (restored, options, [] (const std::string&) {}, error)) << error;
    EXPECT_EQ (restored.getCurrentProgram(), 5);
    EXPECT_NEAR (restored.parameters.getRawParameterValue ("bell")->load(), 0.8f, 1.0e-6f);
    EXPECT_NEAR (restored.parameters.getRawParameterValue ("bark")->load(), 0.55f, 1.0e-6f);

    const auto second = tmp.path ("second.wav");
    ASSERT_EQ (vr::runRenderer ({ "--state", state, "--length", "1", "-o", second }), 0);
    EXPECT_TRUE (juce::File (first).hasIdenticalContentTo (juce::File (second))) << "the restored state plays the same";

    options.stateFile = first; // a WAV file is no state block
    EXPECT_FALSE (vr::applySettings (restored, options, [] (const std::string&) {}, error));
}

TEST (Renderer, ListsProgramsAndParametersForScripts)
{
    VorlProcessor processor;
    const auto programs = vr::programListing (processor);
    EXPECT_EQ (std::count (programs.begin(), programs.end(), '\n'), 27) << "a header and 26 programs";
    EXPECT_NE (programs.find ("24\tWarm Pad Keys\tLong release, soft motion - keys that bloom\n"), std::string::npos);

    const auto parameters = vr::parameterListing();
    EXPECT_EQ (std::count (parameters.begin(), parameters.end(), '\n'), 33) << "a header and 32 parameters";
    EXPECT_NE (parameters.find ("revDecay\tRoom Decay\t0.3\t12\t2.4\tseconds\n"), std::string::npos);
    EXPECT_NE (parameters.find ("output\tOutput\t-24\t12\t0\tdB\n"), std::string::npos);
}

TEST (Renderer, ClampsOutOfRangeValuesWithAWarning)
{
    VorlProcessor processor;
    vr::Options options;
    options.program = "neo soul";
    options.settings = { { "revDecay", "50" }, { "bendRange", "2.6" } };
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE (vr::applySettings (processor, options, [&] (const std::string& w) { warnings.push_back (w); }, error)) << error;

    EXPECT_EQ (processor.getCurrentProgram(), 5);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("revDecay")->load(), 12.0f);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("bendRange")->load(), 3.0f);
    ASSERT_EQ (warnings.size(), 1u);
    EXPECT_NE (warnings[0].find ("revDecay"), std::string::npos);
}

} // namespace
