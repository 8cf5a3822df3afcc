/*
 * Tests the offline renderer in vr. Its text readers turn timed MIDI events, automation points and
 * command-line options into structures. applySettings and loadAutomation prepare a VorlProcessor
 * from those options, and renderEvents drives it block by block, passing each block's audio to a
 * callback. runRenderer ties these together and writes a WAV or AIFF file. The output tests check
 * that devices, symbolic links and named pipes keep their kind, and that a regular file is either
 * replaced whole or left untouched. The helpers TempDir, readWhole and renderToMemory keep each
 * test's files and output separate.
 */
#include "PluginProcessor.h"
#include "Render.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

namespace
{

// A scratch folder under a fresh temporary name. It is created on construction and deleted with
// everything in it on destruction, so each test's files are isolated.
struct TempDir
{
    juce::File dir = juce::File::createTempFile ("vorl-render-test");
    TempDir() { dir.createDirectory(); }
    ~TempDir() { dir.deleteRecursively(); }
    // Builds the full path of a child inside the folder, whether or not that child exists yet.
    std::string path (const char* name) const { return dir.getChildFile (name).getFullPathName().toStdString(); }
};

// Reads a file's bytes into a string. A file that cannot be opened yields an empty string.
std::string readWhole (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

TEST (EventList, ReadsPositionsAndBytesInDecimalOrHex)
{
    // The text mixes full-line and indented comments, blank lines, a negative position, trailing
    // spaces and hex bytes in either case.
    const std::string text = "# a comment\n"
                             "\n"
                             "   480 0x90 60 100\n"
                             "-12 144 64 0x7f\n"
                             "480 0xB0 64 127  \n"
                             "  # indented comment\n"
                             "0 0xe0 0x00 0x40\n";
    std::vector<vr::TimedEvent> events;
    std::string error;
    // The result comes back sorted by position: -12 first, then 0, then the two events at 480.
    ASSERT_TRUE (vr::parseEventList (text, events, error)) << error;
    ASSERT_EQ (events.size(), 4u);

    EXPECT_EQ (events[0].sample, -12);
    EXPECT_EQ (events[0].bytes, (std::array<uint8_t, 3> { 144, 64, 127 }));
    EXPECT_EQ (events[1].sample, 0);
    EXPECT_EQ (events[2].sample, 480);
    // The sort is stable, so of the two events at 480, the 0x90 written first stays ahead of the
    // 0xB0.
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
    // The arguments cover every option. "--mpe" takes no value, so "in.txt" after it is read as
    // the input file.
    ASSERT_TRUE (vr::parseOptions ({ "-o", "x.wav", "--program", "Neo Soul", "--set", "bell=0.2", "--set", "output=-6",
                                     "--automate", "output=fade.txt", "--automate", "bell=dir/bell=x.txt", "--rate", "44100", "--block", "64", "--channels", "1", "--length", "2.5", "--tail",
                                     "0", "--bits", "32f", "--voices", "48", "--tempo", "96.5", "--scl", "a.scl", "--kbm", "b.kbm", "--mpe", "in.txt" },
                                   options, error))
        << error;
    EXPECT_EQ (options.output, "x.wav");
    EXPECT_EQ (options.program, "Neo Soul");
    // Repeated --set and --automate arguments accumulate in command-line order as id/value pairs.
    ASSERT_EQ (options.settings.size(), 2u);
    EXPECT_EQ (options.settings[1], (std::pair<std::string, std::string> { "output", "-6" }));
    ASSERT_EQ (options.automation.size(), 2u);
    EXPECT_EQ (options.automation[0], (std::pair<std::string, std::string> { "output", "fade.txt" }));
    // Only the first '=' splits id from path, so a path may itself contain '='.
    EXPECT_EQ (options.automation[1], (std::pair<std::string, std::string> { "bell", "dir/bell=x.txt" }));
    EXPECT_EQ (options.sampleRate, 44100.0);
    EXPECT_EQ (options.blockSize, 64);
    EXPECT_EQ (options.channels, 1);
    // lengthSeconds is optional and is set here, so it can be dereferenced.
    EXPECT_EQ (*options.lengthSeconds, 2.5);
    EXPECT_EQ (options.tailSeconds, 0.0);
    // "32f" selects 32-bit float output and is reported as 32 bits.
    EXPECT_EQ (options.bits, 32);
    EXPECT_EQ (options.voices, 48);
    EXPECT_EQ (options.tempo, 96.5);
    EXPECT_EQ (options.scaleFile, "a.scl");
    EXPECT_EQ (options.mappingFile, "b.kbm");
    EXPECT_TRUE (options.mpe);
    EXPECT_EQ (options.input, "in.txt");

    // Each argument list must be refused on its own. The cases include missing values, values out
    // of range, an unknown option and two inputs. They also include 20 voices, which is refused
    // although 48 is accepted.
    const std::vector<std::vector<std::string>> bad = {
        { "--rate", "fast" }, { "--rate", "0" }, { "--block", "0" },    { "--block", "1.5" }, { "--channels", "3" },
        { "--bits", "8" },    { "--length", "-1" }, { "--tail", "nan" }, { "--set", "bell" }, { "--set", "=3" },
        { "-o" },             { "--frobnicate" }, { "a.mid", "b.mid" }, { "-o", "" },
        { "--automate", "output" }, { "--automate", "=fade.txt" }, { "--automate", "output=" }, { "--automate" },
        { "--voices", "20" }, { "--voices", "0" }, { "--voices", "sixteen" }, { "--voices" },
        { "--tempo", "0" },   { "--tempo", "fast" }, { "--tempo", "1001" }, { "--tempo" },
        { "--scl" },          { "--scl", "" },     { "--kbm" },
    };
    for (const auto& args : bad)
    {
        vr::Options o;
        EXPECT_FALSE (vr::parseOptions (args, o, error)) << args[0];
    }
}

// Renders into memory and keeps only channel 0. The callback gets the channel pointers and the
// frame count of each block, and appends them. Every render made through this helper must also
// report all samples finite.
std::vector<float> renderToMemory (VorlProcessor& processor, const std::vector<vr::TimedEvent>& events, vr::RenderPlan plan,
                                   const vr::Automation& automation = {})
{
    std::vector<float> left;
    vr::RenderStats stats;
    vr::renderEvents (
        processor, events, plan,
        [&left] (const float* const* channels, int, int n) {
            left.insert (left.end(), channels[0], channels[0] + n);
            return true;
        },
        {}, stats, automation);
    EXPECT_TRUE (stats.allFinite);
    return left;
}

TEST (Renderer, EveryEventSoundsFromItsOwnSampleWhateverTheBlockSize)
{
    // A note-on at sample 1000 and a note-off at 1800, with the trailing 3 matching the three
    // status and data bytes.
    const std::vector<vr::TimedEvent> events = { { 1000, { 0x90, 60, 100 }, 3 }, { 1800, { 0x80, 60, 0 }, 3 } };
    // The block sizes split sample 1000 differently. With 64 it lands 40 samples into block 15.
    // With 1000 it starts the second block. With 4096 the whole render is a single block.
    for (int block : { 1, 64, 512, 1000, 4096 })
    {
        VorlProcessor processor;
        vr::RenderPlan plan;
        plan.blockSize = block;
        plan.lengthSamples = 2000;
        const auto out = renderToMemory (processor, events, plan);

        // The plan sets no tail, so the 200 samples of release after the note-off are cut at
        // exactly lengthSamples.
        ASSERT_EQ (out.size(), 2000u) << "length exactly, no tail";
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (out[(size_t) i], 0.0f) << "block " << block << " sample " << i;
        // Silence through sample 999 and sound at sample 1000 show that the note starts on its own
        // sample, not at a block boundary.
        EXPECT_NE (out[1000], 0.0f) << "block " << block;
    }
}

TEST (Renderer, NegativePositionsPlayAtTheStartAndLateEventsAreDropped)
{
    // The note at -50 must be moved to the start, and the note at 3000 lies beyond the 2000-sample
    // length.
    const std::vector<vr::TimedEvent> events = { { -50, { 0x90, 60, 100 }, 3 },
                                                 { 1000, { 0x80, 60, 0 }, 3 },
                                                 { 3000, { 0x90, 72, 100 }, 3 } };
    VorlProcessor processor;
    vr::RenderPlan plan;
    plan.lengthSamples = 2000;
    // The tail may run up to eight seconds at 48 kHz. The render is expected to stop well before
    // that cap.
    plan.maxTailSamples = 48000 * 8;
    const auto out = renderToMemory (processor, events, plan);

    EXPECT_NE (out[0], 0.0f);
    // voices[1] still having note -1 shows that no second voice was started, so the event at 3000
    // was never delivered.
    EXPECT_EQ (processor.engine.voices[1].note, -1) << "the event after the length never played";
    EXPECT_LT (out.size(), (size_t) (2000 + 48000 * 8)) << "the tail stops after half a second of silence";
    float lastHalfSecond = 0.0f;
    // 24000 samples are half a second at 48 kHz. The render's last half second must be below 1e-5,
    // the silence that ends the tail.
    for (size_t i = out.size() - 24000; i < out.size(); ++i)
        lastHalfSecond = std::max (lastHalfSecond, std::abs (out[i]));
    EXPECT_LT (lastHalfSecond, 1.0e-5f);
}


// An eighth note at 90 BPM lasts a third of a second, 16000 samples. Played from bar 1, a synced
// tremolo is deepest a quarter of the way into each eighth and strongest three quarters in; its
// gain is read from the render against one without it (no stage after it works on a quiet chord).
TEST (Renderer, ATempoPlaysTheSongFromBarOneWhichASyncedTremoloFollows)
{
    const std::vector<vr::TimedEvent> chord = { { 0, { 0x90, 60, 50 }, 3 }, { 0, { 0x90, 64, 50 }, 3 } };
    // Each render builds a fresh processor, so the two renders differ only in tremolo depth.
    const auto render = [&chord] (float depth) {
        VorlProcessor processor;
        const auto set = [&processor] (const char* id, float plain) {
            auto* p = processor.parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
        };
        // Reverb is turned off so that its smearing does not blur the tremolo's gain curve.
        set ("revMix", 0.0f);
        set ("tremDepth", depth);
        set ("tremSync", 1.0f);
        auto* rate = processor.parameters.getParameter ("tremRate");
        // With sync on, tremRate takes a note value, so "1/8" is converted through the parameter's
        // own text parser.
        rate->setValueNotifyingHost (rate->getValueForText ("1/8"));

        vr::RenderPlan plan;
        plan.lengthSamples = 48000;
        plan.tempo = 90.0;
        const auto out = renderToMemory (processor, chord, plan);
        // Once renderEvents returns, the processor has no play head left attached.
        EXPECT_EQ (processor.getPlayHead(), nullptr) << "the song's transport goes with the render";
        return out;
    };
    const auto synced = render (1.0f), plain = render (0.0f);

    // Returns the RMS ratio of the tremolo render to the plain render over the 257 samples around
    // centre. For eighth 1 the windows are centred on samples 20000 and 28000.
    const auto gainAround = [&] (int centre) {
        double tremolo = 0.0, without = 0.0;
        for (int i = centre - 128; i <= centre + 128; ++i)
        {
            tremolo += (double) synced[(size_t) i] * synced[(size_t) i];
            without += (double) plain[(size_t) i] * plain[(size_t) i];
        }
        return std::sqrt (tremolo / without);
    };
    for (int eighth = 0; eighth < 3; ++eighth)
    {
        EXPECT_LT (gainAround (4000 + 16000 * eighth), 0.05) << "eighth " << eighth;
        EXPECT_GT (gainAround (12000 + 16000 * eighth), 1.9) << "eighth " << eighth;
    }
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
    // Three events remain: the note-on, the note-off and the controller. The two tempo meta events
    // only change the timing.
    ASSERT_EQ (events.size(), 3u) << "tempo events are not played";
    // Tick 480 at 120 BPM is half a second, which is 24000 samples at 48 kHz.
    EXPECT_EQ (events[0].sample, 24000);
    EXPECT_EQ (events[0].bytes[0], 0x90);
    // Tick 960 falls at 48000 samples. The 480 ticks after it take a full second at 60 BPM, giving
    // 96000 samples.
    EXPECT_EQ (events[1].sample, 96000) << "the second half runs at half the speed";
    EXPECT_EQ (events[2].sample, 96000);
    // MIDI channel 2 appears as 0xB1, because the status byte's channel nibble counts from zero.
    EXPECT_EQ (events[2].bytes, (std::array<uint8_t, 3> { 0xB1, 64, 127 }));
}

TEST (Renderer, WritesTheDemoPhraseAsAFiniteWav)
{
    TempDir tmp;
    const auto out = tmp.path ("demo.wav");
    // With no input file given, the renderer plays a built-in demo phrase.
    ASSERT_EQ (vr::runRenderer ({ "-o", out, "--rate", "44100", "--bits", "16" }), 0);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (juce::File (out)), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    // The phrase plus its tail runs past eight seconds at 44.1 kHz.
    EXPECT_GT (reader->lengthInSamples, 44100 * 8);

    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    // Both channels must carry sound with an RMS level above 0.01, not just one of them.
    EXPECT_GT (audio.getRMSLevel (0, 0, audio.getNumSamples()), 0.01f);
    EXPECT_GT (audio.getRMSLevel (1, 0, audio.getNumSamples()), 0.01f);
    // Only demo.wav is left in the folder, so any working file used while writing is gone after a
    // success.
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
    const auto automation = tmp.path ("automation.txt");
    juce::File (automation).replaceWithText ("0 -6dB\n");
    const auto backwards = tmp.path ("backwards.txt");
    juce::File (backwards).replaceWithText ("4800 -6dB\n2400 -12dB\n");
    const auto out = tmp.path ("out.wav");

    // The failures cover unknown parameters and program names, unreadable or malformed inputs, and
    // automation files that are missing, broken, backwards or given twice. They also cover an
    // output folder that does not exist and an output path that is a folder.
    const std::vector<std::vector<std::string>> cases = {
        { "-o", out, "--set", "nonsense=1", events },
        { "-o", out, "--automate", "nonsense=" + automation, events },
        { "-o", out, "--automate", "output=" + tmp.path ("missing-automation.txt"), events },
        { "-o", out, "--automate", "output=" + broken, events },
        { "-o", out, "--automate", "output=" + backwards, events },
        { "-o", out, "--automate", "output=" + automation, "--automate", "output=" + automation, events },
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
        // args[2] is usually the option that distinguishes the case, and args.back() its input.
        EXPECT_NE (vr::runRenderer (args), 0) << args[2] << " " << args.back();
        // No case, whether it fails early or late, may leave out.wav behind.
        EXPECT_FALSE (juce::File (out).exists()) << args[2] << " " << args.back();
    }
    // The five files left are events.txt, broken.txt, song.mid, automation.txt and backwards.txt.
    EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFiles), 5) << "only the inputs are there";
}

TEST (Renderer, SettingsTakeUnits)
{
    VorlProcessor processor;
    vr::Options options;
    // The units are converted to plain values: 300ms to 0.3, 45% to 0.45, +2dB to 2, and a unit
    // after a space, as in "4.5 Hz", is also read.
    options.settings = { { "release", "300ms" }, { "bell", "45%" }, { "bass", "+2dB" }, { "tremRate", "4.5 Hz" }, { "revDecay", "3s" } };
    std::string error;
    ASSERT_TRUE (vr::applySettings (processor, options, [] (const std::string&) {}, error)) << error;
    const std::pair<const char*, float> expected[] = { { "release", 0.3f }, { "bell", 0.45f }, { "bass", 2.0f }, { "tremRate", 4.5f }, { "revDecay", 3.0f } };
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (processor.parameters.getRawParameterValue (id)->load(), value, 1.0e-5f) << id;

    // An unknown unit, a unit with no number, a word, nan and an empty string are each refused.
    for (const char* bad : { "5kg", "%", "fast", "nan", "" })
    {
        vr::Options o;
        o.settings = { { "bell", bad } };
        EXPECT_FALSE (vr::applySettings (processor, o, [] (const std::string&) {}, error)) << bad;
    }

    // A rate a sync switch can make a note value takes one by name; other parameters do not.
    vr::Options synced;
    // tremSync comes before tremRate in the same list, so the note value "1/4." is accepted.
    // phRate takes "1/8T" while phSync is still at its default of off.
    synced.settings = { { "phRate", "1/8T" }, { "tremSync", "1" }, { "tremRate", "1/4." } };
    ASSERT_TRUE (vr::applySettings (processor, synced, [] (const std::string&) {}, error)) << error;
    EXPECT_EQ (processor.parameters.getParameter ("tremRate")->getCurrentValueAsText(), "1/4.");
    processor.parameters.getParameter ("phSync")->setValueNotifyingHost (1.0f);
    // "1/8T" reads back once phSync is switched on, so the note value was stored even while the
    // rate was unsynced.
    EXPECT_EQ (processor.parameters.getParameter ("phRate")->getCurrentValueAsText(), "1/8T");
    vr::Options notARate;
    notARate.settings = { { "chRate", "1/8" } };
    // chRate has no sync switch, so a note value is refused for it.
    EXPECT_FALSE (vr::applySettings (processor, notARate, [] (const std::string&) {}, error));
}

TEST (Renderer, WritesAiffWhenTheNameSaysSo)
{
    TempDir tmp;
    const auto out = tmp.path ("take.aiff");
    ASSERT_EQ (vr::runRenderer ({ "-o", out, "--length", "0.5", "--tail", "0", "--bits", "16" }), 0);
    juce::AiffAudioFormat aiff;
    std::unique_ptr<juce::AudioFormatReader> reader (aiff.createReaderFor (new juce::FileInputStream (juce::File (out)), true));
    ASSERT_NE (reader, nullptr);
    // Half a second with no tail at the default rate gives exactly 24000 frames.
    EXPECT_EQ (reader->lengthInSamples, 24000);
    // AIFF output cannot hold 32-bit floats, so this request must fail.
    EXPECT_NE (vr::runRenderer ({ "-o", tmp.path ("float.aif"), "--bits", "32f" }), 0) << "AIFF holds no floats here";
}

TEST (Renderer, SavedStateRoundTripsThroughFiles)
{
    TempDir tmp;
    const auto state = tmp.path ("neo.vorlstate");
    const auto first = tmp.path ("first.wav");
    // The saved state is taken after the program and the setting have been applied.
    ASSERT_EQ (vr::runRenderer ({ "--program", "Neo Soul", "--set", "bell=0.8", "--save-state", state, "--length", "1", "-o", first }), 0);

    VorlProcessor restored;
    vr::Options options;
    options.stateFile = state;
    std::string error;
    ASSERT_TRUE (vr::applySettings (restored, options, [] (const std::string&) {}, error)) << error;
    // Restoring brings back the program number (Neo Soul is 5), the explicit bell of 0.8 and the
    // program's bark of 0.55.
    EXPECT_EQ (restored.getCurrentProgram(), 5);
    EXPECT_NEAR (restored.parameters.getRawParameterValue ("bell")->load(), 0.8f, 1.0e-6f);
    EXPECT_NEAR (restored.parameters.getRawParameterValue ("bark")->load(), 0.55f, 1.0e-6f);

    const auto second = tmp.path ("second.wav");
    ASSERT_EQ (vr::runRenderer ({ "--state", state, "--length", "1", "-o", second }), 0);
    // Rendering from the state produces a byte-identical WAV to the render that saved it.
    EXPECT_TRUE (juce::File (first).hasIdenticalContentTo (juce::File (second))) << "the restored state plays the same";

    // --voices outranks the state's count, and is saved with it.
    ASSERT_EQ (vr::runRenderer ({ "--state", state, "--voices", "64", "--save-state", state, "--length", "0.1", "-o", second }), 0);
    ASSERT_TRUE (vr::applySettings (restored, options, [] (const std::string&) {}, error)) << error;
    EXPECT_EQ (restored.polyphony(), 64);

    options.stateFile = first; // a WAV file is no state block
    EXPECT_FALSE (vr::applySettings (restored, options, [] (const std::string&) {}, error));
}

TEST (Renderer, ScalaFilesAndMpeApplyAfterTheStateAndBadFilesAreRefusedSayingWhy)
{
    TempDir tmp;
    const auto scale = tmp.path ("just.scl"), mapping = tmp.path ("a432.kbm"), broken = tmp.path ("broken.scl");
    // A seven-note just-intonation scale in Scala format.
    const std::string justMajor = "! just.scl\nJust major\n 7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n";
    // A keyboard mapping whose reference is A at 432 Hz.
    const std::string at432 = "0\n0\n127\n60\n69\n432.0\n0\n";
    std::ofstream (scale) << justMajor;
    std::ofstream (mapping) << at432;
    std::ofstream (broken) << "Just major\n 7\n9/8\n";

    // The state's scale stays under a mapping given alone; --mpe is saved with it.
    const auto state = tmp.path ("tuned.vorlstate");
    // The state is saved with this scale and with MPE on.
    ASSERT_EQ (vr::runRenderer ({ "--scl", scale, "--mpe", "--save-state", state, "--length", "0.1", "-o", tmp.path ("a.wav") }), 0);
    VorlProcessor processor;
    vr::Options options;
    options.stateFile = state;
    options.mappingFile = mapping;
    std::string error;
    ASSERT_TRUE (vr::applySettings (processor, options, [] (const std::string&) {}, error)) << error;
    // A mapping given alone keeps the scale from the state and adds the new mapping.
    EXPECT_TRUE (processor.tuning() == (vl::TuningFiles { justMajor, at432 }));
    EXPECT_TRUE (processor.mpe() == vl::MpeZones::standard());

    // The broken scale ends after one of its seven steps, and the second file does not exist. Each
    // must be refused with its path in the error.
    for (const auto& file : { broken, tmp.path ("missing.scl") })
    {
        options.scaleFile = file;
        EXPECT_FALSE (vr::applySettings (processor, options, [] (const std::string&) {}, error));
        EXPECT_NE (error.find (file), std::string::npos) << error;
    }
    // After the loop, error holds the message for the missing file, which gives the reason as well
    // as the path.
    EXPECT_NE (error.find ("there is no such file"), std::string::npos) << error;
}

TEST (Renderer, ListsProgramsAndParametersForScripts)
{
    VorlProcessor processor;
    const auto programs = vr::programListing (processor);
    // The listing has a header line plus one line per program, each of the form index, name and
    // description separated by tabs.
    EXPECT_EQ (std::count (programs.begin(), programs.end(), '\n'), 27) << "a header and 26 programs";
    EXPECT_NE (programs.find ("24\tWarm Pad Keys\tLong release, soft motion - keys that bloom\n"), std::string::npos);

    const auto parameters = vr::parameterListing();
    EXPECT_EQ (std::count (parameters.begin(), parameters.end(), '\n'), 35) << "a header and 34 parameters";
    // Parameter lines give id, name, minimum, maximum, default and unit, separated by tabs. A
    // switch has the unit "switch".
    EXPECT_NE (parameters.find ("revDecay\tRoom Decay\t0.3\t12\t2.4\tseconds\n"), std::string::npos);
    EXPECT_NE (parameters.find ("output\tOutput\t-24\t12\t0\tdB\n"), std::string::npos);
    EXPECT_NE (parameters.find ("phSync\tPhase Sync\t0\t1\t0\tswitch\n"), std::string::npos);
}

TEST (Renderer, ClampsOutOfRangeValuesWithAWarning)
{
    VorlProcessor processor;
    vr::Options options;
    // The program name is matched regardless of case.
    options.program = "neo soul";
    options.settings = { { "revDecay", "50" }, { "bendRange", "2.6" } };
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE (vr::applySettings (processor, options, [&] (const std::string& w) { warnings.push_back (w); }, error)) << error;

    EXPECT_EQ (processor.getCurrentProgram(), 5);
    // 50 is held at revDecay's maximum of 12.
    EXPECT_EQ (processor.parameters.getRawParameterValue ("revDecay")->load(), 12.0f);
    // bendRange's 2.6 comes back as 3 without a warning. Only the value outside its range produces
    // a warning.
    EXPECT_EQ (processor.parameters.getRawParameterValue ("bendRange")->load(), 3.0f);
    ASSERT_EQ (warnings.size(), 1u);
    EXPECT_NE (warnings[0].find ("revDecay"), std::string::npos);
}

TEST (AutomationList, ReadsPointsWithUnitsInFileOrder)
{
    const std::string text = "# sample  value\n"
                             "\n"
                             "0 -6dB\n"
                             "  480   0.25\n"
                             "480 300ms\n"
                             "  # indented comment\n"
                             "96000 4.5 Hz\r\n";
    std::vector<vr::AutomationPoint> points;
    std::string error;
    ASSERT_TRUE (vr::parseAutomationList (text, points, error)) << error;
    // Both points at sample 480 are kept, in file order.
    ASSERT_EQ (points.size(), 4u);

    const struct { int64_t sample; double value; int line; } expected[] = {
        { 0, -6.0, 3 }, { 480, 0.25, 4 }, { 480, 0.3, 5 }, { 96000, 4.5, 7 },
    };
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_EQ (points[i].sample, expected[i].sample) << "point " << i;
        EXPECT_NEAR (points[i].value, expected[i].value, 1.0e-12) << "point " << i;
        EXPECT_EQ (points[i].line, expected[i].line) << "point " << i;
    }
}

TEST (AutomationList, RejectsMalformedLinesAndBackwardSamplesNamingTheLine)
{
    const std::pair<const char*, const char*> cases[] = {
        { "200", "expected" },             // no value
        { "200 loud", "expected" },        // not a number
        { "200 5kg", "expected" },         // unknown unit
        { "200 0.5 0.6", "expected" },     // two values
        { "-5 0.5", "expected" },          // before the start
        { "0x100 0.5", "expected" },       // positions are decimal
        { "1.5 0.5", "expected" },         // fractional position
        { "200 nan", "expected" },
        { "99 0.5", "comes before" },      // behind the first line's 100
    };
    for (const auto& [line, complaint] : cases)
    {
        std::vector<vr::AutomationPoint> points;
        std::string error;
        // Each bad line follows a valid "100 0.1". Unlike event positions, a negative sample is
        // refused here, and a position before the previous one gets "comes before".
        EXPECT_FALSE (vr::parseAutomationList (std::string ("100 0.1\n") + line + "\n", points, error)) << line;
        EXPECT_NE (error.find ("line 2"), std::string::npos) << line << ": " << error;
        EXPECT_NE (error.find (complaint), std::string::npos) << line << ": " << error;
    }
}

// Reads a parameter's current plain value through its atomic.
float rawValue (VorlProcessor& processor, const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

TEST (Automation, SetsEachParameterBeforeTheBlockHoldingItsPointAndTheLastPointOfABlockWins)
{
    TempDir tmp;
    const auto outputFile = tmp.path ("output.txt");
    // With 100-sample blocks, block b covers samples 100b to 100b+99. The points fall in blocks 0,
    // 2, 2, 3 and 9.
    juce::File (outputFile).replaceWithText ("0 -6dB\n"
                                             "250 -12\n"
                                             "299 -18 dB\n" // the same block as 250: this one holds
                                             "300 -20\n"    // the first sample of the next block
                                             "999 +3dB\n"); // the render's last sample
    const auto bellFile = tmp.path ("bell.txt");
    // Point 450 falls in block 4, and 80% becomes 0.8.
    juce::File (bellFile).replaceWithText ("# the bell comes up in the fifth block\n450 80%\n");

    VorlProcessor processor;
    vr::Options options;
    options.settings = { { "output", "-3" }, { "bell", "0.1" } };
    options.automation = { { "output", outputFile }, { "bell", bellFile } };
    std::string error;
    ASSERT_TRUE (vr::applySettings (processor, options, [] (const std::string&) {}, error)) << error;
    vr::Automation automation;
    ASSERT_TRUE (vr::loadAutomation (processor, options, [] (const std::string&) {}, automation, error)) << error;
    // loadAutomation only reads the files. The value set by --set stays in place until the render
    // applies the first point.
    EXPECT_NEAR (rawValue (processor, "output"), -3.0f, 1.0e-4f) << "nothing moves before the render";

    vr::RenderPlan plan;
    plan.blockSize = 100;
    plan.lengthSamples = 1000;
    std::vector<std::pair<float, float>> duringBlock; // output, bell
    vr::RenderStats stats;
    vr::renderEvents (
        processor, {}, plan,
        [&] (const float* const*, int, int) {
            duringBlock.emplace_back (rawValue (processor, "output"), rawValue (processor, "bell"));
            return true;
        },
        {}, stats, automation);

    // Block 1 holds -6 from sample 0. Block 2 takes -18, because of 250 and 299 the later point
    // wins. Bell stays at 0.1 until block 4.
    const std::pair<float, float> expected[] = { { -6.0f, 0.1f },  { -6.0f, 0.1f },  { -18.0f, 0.1f }, { -20.0f, 0.1f },
                                                 { -20.0f, 0.8f }, { -20.0f, 0.8f }, { -20.0f, 0.8f }, { -20.0f, 0.8f },
                                                 { -20.0f, 0.8f }, { 3.0f, 0.8f } };
    ASSERT_EQ (duringBlock.size(), std::size (expected));
    for (size_t b = 0; b < duringBlock.size(); ++b)
    {
        EXPECT_NEAR (duringBlock[b].first, expected[b].first, 1.0e-4f) << "output in block " << b;
        EXPECT_NEAR (duringBlock[b].second, expected[b].second, 1.0e-5f) << "bell in block " << b;
    }
}

TEST (Automation, IsHeardFromItsBlockOnAsIfSetThere)
{
    std::vector<vr::TimedEvent> chord;
    for (int key : { 48, 60, 64, 67 })
        chord.push_back ({ 0, { 0x90, (uint8_t) key, 100 }, 3 });
    vr::RenderPlan plan;
    plan.lengthSamples = 48000;
    // Block 9 starts at sample 4608 when blocks are 512 samples long.
    constexpr int64_t boundary = 9 * 512; // a block boundary at the default block size

    auto render = [&] (const std::vector<std::pair<std::string, std::string>>& settings, const std::string& automationText) {
        TempDir tmp;
        VorlProcessor processor;
        vr::Options options;
        options.settings = settings;
        if (! automationText.empty())
        {
            juce::File (tmp.path ("output.txt")).replaceWithText (automationText);
            options.automation = { { "output", tmp.path ("output.txt") } };
        }
        std::string error;
        vr::Automation automation;
        EXPECT_TRUE (vr::applySettings (processor, options, [] (const std::string&) {}, error)) << error;
        EXPECT_TRUE (vr::loadAutomation (processor, options, [] (const std::string&) {}, automation, error)) << error;
        return renderToMemory (processor, chord, plan, automation);
    };
    const auto plain = render ({}, "");
    const auto setQuiet = render ({ { "output", "-24" } }, "");
    // The same chord is rendered three ways: untouched, set to -24 dB from the start, and
    // automated to -24 dB at the boundary.
    const auto automated = render ({}, std::to_string (boundary) + " -24dB\n");
    ASSERT_EQ (automated.size(), plain.size());

    for (int64_t i = 0; i < boundary; ++i)
        ASSERT_EQ (automated[(size_t) i], plain[(size_t) i]) << "sample " << i << ", before the point's block";
    bool changedInItsBlock = false;
    for (int64_t i = boundary; i < boundary + plan.blockSize; ++i)
        changedInItsBlock = changedInItsBlock || automated[(size_t) i] != plain[(size_t) i];
    EXPECT_TRUE (changedInItsBlock) << "the point's own block already plays at the new level";

    // A tenth of a second after the point, whatever smoothing the output has is over.
    float quietPeak = 0.0f, plainPeak = 0.0f, largestDifference = 0.0f;
    // 4800 samples is a tenth of a second at 48 kHz.
    for (size_t i = (size_t) boundary + 4800; i < automated.size(); ++i)
    {
        quietPeak = std::max (quietPeak, std::abs (setQuiet[i]));
        plainPeak = std::max (plainPeak, std::abs (plain[i]));
        largestDifference = std::max (largestDifference, std::abs (automated[i] - setQuiet[i]));
    }
    // -24 dB is a gain of about 0.063. A plain peak more than four times the quiet one shows the
    // two levels really differ.
    ASSERT_GT (plainPeak, 4.0f * quietPeak) << "-24 dB must be told apart from 0 dB";
    // Within 1% of the quiet peak, the render automated to -24 dB matches the one set to -24 dB
    // from the start.
    EXPECT_LE (largestDifference, 0.01f * quietPeak) << "after the point the render sounds as if set to -24 dB";
}

TEST (Automation, RefusesBadFilesNamingTheFileAndLine)
{
    TempDir tmp;
    const auto good = tmp.path ("good.txt");
    juce::File (good).replaceWithText ("0 -6dB\n");
    const auto malformed = tmp.path ("malformed.txt");
    juce::File (malformed).replaceWithText ("0 -6dB\n# fine so far\n4800 loud\n");
    const auto backwards = tmp.path ("backwards.txt");
    juce::File (backwards).replaceWithText ("0 -6dB\n4800 -12dB\n\n2400 -18dB\n");
    const auto missing = tmp.path ("missing.txt");

    // Each case lists the words its error must contain. For example, a malformed file's error must
    // give its name, the line number and the offending text.
    const struct
    {
        std::vector<std::pair<std::string, std::string>> automation;
        std::vector<std::string> mentions;
    } cases[] = {
        { { { "nonsense", good } }, { "nonsense", "good.txt" } },
        { { { "output", missing } }, { "missing.txt" } },
        { { { "output", malformed } }, { "malformed.txt", "line 3", "4800 loud" } },
        { { { "output", backwards } }, { "backwards.txt", "line 4", "2400" } },
        { { { "bell", good }, { "output", good }, { "bell", backwards } }, { "bell", "backwards.txt", "good.txt" } },
    };
    for (const auto& c : cases)
    {
        VorlProcessor processor;
        vr::Options options;
        options.automation = c.automation;
        vr::Automation automation;
        std::string error;
        EXPECT_FALSE (vr::loadAutomation (processor, options, [] (const std::string&) {}, automation, error))
            << c.mentions[0];
        for (const auto& word : c.mentions)
            EXPECT_NE (error.find (word), std::string::npos) << "'" << error << "' should mention " << word;
    }
}

TEST (Automation, ClampsOutOfRangeValuesWithAWarningNamingTheLine)
{
    TempDir tmp;
    const auto file = tmp.path ("decay.txt");
    // 2 s is in range. 50 s is above revDecay's top of 12, and 100 ms is below its bottom of 0.3.
    juce::File (file).replaceWithText ("0 2s\n4800 50s\n9600 100ms\n");
    VorlProcessor processor;
    vr::Options options;
    options.automation = { { "revDecay", file } };
    std::vector<std::string> warnings;
    vr::Automation automation;
    std::string error;
    ASSERT_TRUE (vr::loadAutomation (processor, options, [&] (const std::string& w) { warnings.push_back (w); }, automation, error))
        << error;

    ASSERT_EQ (warnings.size(), 2u);
    // Each warning names the file and the line of the clamped point.
    EXPECT_NE (warnings[0].find ("decay.txt: line 2"), std::string::npos) << warnings[0];
    EXPECT_NE (warnings[1].find ("decay.txt: line 3"), std::string::npos) << warnings[1];
    // All three points remain for the one automated parameter.
    ASSERT_EQ (automation.size(), 1u);
    ASSERT_EQ (automation[0].points.size(), 3u);
    EXPECT_EQ (automation[0].points[1].second, 1.0f) << "50 s is held at the top of the range";
    EXPECT_EQ (automation[0].points[2].second, 0.0f) << "100 ms at the bottom";
}

// A short render's arguments with its output going to `target`.
std::vector<std::string> shortRender (const std::string& target)
{
    // 0.05 s at 48 kHz is 2400 frames of 16-bit audio with no tail.
    return { "--length", "0.05", "--tail", "0", "--bits", "16", "-o", target };
}

TEST (RendererOutput, DevicesStayDevicesAndLinksToThemStayLinks)
{
    TempDir tmp;
    const auto linkToNull = tmp.path ("null-link.wav");
    // A symbolic link that points at the null device.
    ASSERT_EQ (::symlink ("/dev/null", linkToNull.c_str()), 0);

    const struct
    {
        std::string target;
        const char* device;
        bool succeeds;
    } cases[] = {
        { "/dev/null", "/dev/null", true },
        { linkToNull, "/dev/null", true },
        { "/dev/full", "/dev/full", false }, // every write fails: no space left
    };
    for (const auto& c : cases)
    {
        struct stat before {}, after {};
        // The device's identity is recorded before the render. A device replaced by a regular file
        // would change its mode, device number or inode.
        ASSERT_EQ (::stat (c.device, &before), 0) << c.device;
        ASSERT_TRUE (S_ISCHR (before.st_mode)) << c.device;

        // /dev/null accepts every write, so rendering to it succeeds. /dev/full refuses every
        // write, so rendering to it fails.
        EXPECT_EQ (vr::runRenderer (shortRender (c.target)) == 0, c.succeeds) << c.target;

        ASSERT_EQ (::stat (c.device, &after), 0) << c.device;
        EXPECT_TRUE (S_ISCHR (after.st_mode)) << c.device << " is no longer a character device";
        EXPECT_EQ (after.st_rdev, before.st_rdev) << c.device;
        EXPECT_EQ (after.st_ino, before.st_ino) << c.device << " was replaced";
    }

    struct stat link {};
    ASSERT_EQ (::lstat (linkToNull.c_str(), &link), 0);
    // lstat looks at the link itself: it must still be a link and not a file written in its place.
    EXPECT_TRUE (S_ISLNK (link.st_mode)) << "the link itself was replaced";
    // Only the link is left in the folder, so no working file remains after either outcome.
    EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFiles), 1) << "nothing but the link in its folder";
}

TEST (RendererOutput, ANamedPipeReceivesTheWholeFile)
{
    TempDir tmp;
    const auto reference = tmp.path ("reference.wav");
    // The same short render is first written to a regular file, to compare against what comes
    // through the pipe.
    ASSERT_EQ (vr::runRenderer (shortRender (reference)), 0);

    const auto pipe = tmp.path ("pipe.wav");
    // A named pipe that the renderer must write into rather than replace.
    ASSERT_EQ (::mkfifo (pipe.c_str(), 0600), 0);
    // The read end is open before the render, without blocking, so that a renderer that never
    // opens the pipe (or replaces it) leaves the reader with nothing rather than waiting forever.
    const int readEnd = ::open (pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE (readEnd, 0);
    std::atomic<bool> rendered { false };
    std::string received;
    std::thread reader ([&] {
        char chunk[4096];
        for (;;)
        {
            const bool renderReturned = rendered; // before the read, so that the read sees all it wrote
            // The loop exits only when the pipe is empty and the render has already returned.
            // While no writer has the pipe open, read returns 0 and the loop sleeps.
            const auto n = ::read (readEnd, chunk, sizeof chunk);
            if (n > 0)
                received.append (chunk, (size_t) n);
            else if (n == 0 && renderReturned) // drained, and no writer to come
                break;
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
    const int exitCode = vr::runRenderer (shortRender (pipe));
    rendered = true;
    reader.join();
    ::close (readEnd);

    EXPECT_EQ (exitCode, 0);
    struct stat info {};
    ASSERT_EQ (::lstat (pipe.c_str(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode)) << "the pipe was replaced";
    const auto expected = readWhole (reference);
    // 2400 stereo 16-bit frames are 9600 bytes, so anything under 4000 would mean the reference
    // itself is incomplete.
    EXPECT_GT (expected.size(), 4000u);
    // The bytes through the pipe must equal the regular-file render exactly, header included.
    EXPECT_TRUE (received == expected) << "got " << received.size() << " bytes, the file has " << expected.size();
}

TEST (RendererOutput, ARegularFileIsReplacedWholeOrNotAtAll)
{
    TempDir tmp;
    const auto reference = tmp.path ("reference.wav");
    ASSERT_EQ (vr::runRenderer (shortRender (reference)), 0);
    const auto fresh = readWhole (reference);
    const auto broken = tmp.path ("broken.txt");
    juce::File (broken).replaceWithText ("0 -6dB\n100 loud\n");

    const std::string oldContent = "an earlier take";
    const auto take = tmp.path ("take.wav");
    const auto takeAiff = tmp.path ("take.aiff");
    juce::File (take).replaceWithText (oldContent);
    juce::File (takeAiff).replaceWithText (oldContent);

    // Failures before and after the output is opened leave the old file as it was.
    auto failing = shortRender (take);
    // Adding the broken automation makes the run fail while reading its inputs.
    failing.insert (failing.begin(), { "--automate", "output=" + broken });
    EXPECT_NE (vr::runRenderer (failing), 0);
    EXPECT_NE (vr::runRenderer ({ "--length", "0.05", "--bits", "32f", "-o", takeAiff }), 0) << "AIFF holds no floats";
    EXPECT_EQ (readWhole (take), oldContent);
    EXPECT_EQ (readWhole (takeAiff), oldContent);

    // A success swaps in a new file: a reader that opened the old one still reads all of it.
    std::ifstream heldOpen (take, std::ios::binary);
    ASSERT_EQ (vr::runRenderer (shortRender (take)), 0);
    const std::string seenThroughOldHandle { std::istreambuf_iterator<char> (heldOpen), std::istreambuf_iterator<char>() };
    // The old handle still reads the old text, so the success made a new file and moved it to the
    // name rather than rewriting the old one.
    EXPECT_TRUE (seenThroughOldHandle == oldContent) << "the old file was overwritten in place";
    EXPECT_TRUE (readWhole (take) == fresh);

    // Through a link to a regular file the file it names is replaced, and the link stays a link.
    const auto kept = tmp.path ("kept.wav");
    juce::File (kept).replaceWithText (oldContent);
    const auto link = tmp.path ("link.wav");
    // A relative link in the same folder, naming kept.wav.
    ASSERT_EQ (::symlink ("kept.wav", link.c_str()), 0);
    ASSERT_EQ (vr::runRenderer (shortRender (link)), 0);
    struct stat info {};
    ASSERT_EQ (::lstat (link.c_str(), &info), 0);
    EXPECT_TRUE (S_ISLNK (info.st_mode)) << "the link was replaced";
    // The render reaches the file the link names, while the link keeps its place.
    EXPECT_TRUE (readWhole (kept) == fresh) << "the linked file holds the new render";

    // The six files are reference.wav, broken.txt, take.wav, take.aiff, kept.wav and link.wav.
    EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFiles), 6) << "no temporary file left behind";
}

} // namespace
