// The engine playing in a tuning: every key at the pitch its table gives, keys a mapping leaves
// out silent, and a new tuning taken by the notes struck after it.
#include "engine/FlushToZero.h"
#include "engine/Pitch.h"
#include "engine/VorlEngine.h"
#include "tuning/TuningFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr float rate = 48000.0f;

// Only the voices: every stage that colours or moves the pitch is off.
std::unique_ptr<vl::VorlEngine> dryEngine (const vl::TuningFiles& files)
{
    auto engine = std::make_unique<vl::VorlEngine>();
    auto& p = engine->params;
    p.drift = 0.0f;
    p.tremDepth = 0.0f;
    p.phMix = 0.0f;
    p.chMix = 0.0f;
    p.revMix = 0.0f;
    p.wow = 0.0f;
    p.sampleRate = rate;
    engine->prepareVoices (rate);
    engine->prepareEffects (rate);

    std::string error;
    const auto keys = vl::buildKeyTuning (files, error);
    EXPECT_TRUE (keys.has_value()) << error;
    if (keys)
        engine->setKeyTuning (*keys);
    return engine;
}

// Half a second of the left channel from `key`, struck at once, skipping the first 50 ms of hammer.
std::vector<float> holdKey (vl::VorlEngine& engine, int key)
{
    const FlushToZero flushToZero;
    engine.noteOn (key, 0.7f);
    std::vector<float> left (26400), right (left.size());
    engine.process (left.data(), right.data(), (int) left.size());
    engine.noteOff (key);
    return { left.begin() + 2400, left.end() };
}

std::string nineteenEqualSteps()
{
    std::string text = "! 19 equal steps, in cents\n19-tone equal temperament\n 19\n";
    for (int step = 1; step <= 19; ++step)
        text += std::to_string (1200.0 * step / 19.0) + "\n";
    return text;
}

TEST (TunedPlaying, NineteenEqualStepsSoundAnOctaveNineteenKeysApartWithKey69At440Hz)
{
    const vl::TuningFiles nineteen { nineteenEqualSteps(), {} };
    // Key 60 lies nine steps of 1200/19 cents below key 69: 440 x 2^(-9/19) = 316.95 Hz.
    const std::pair<int, double> expected[] = { { 60, 316.95 }, { 69, 440.0 }, { 79, 633.90 } };
    for (const auto& [key, hz] : expected)
    {
        auto engine = dryEngine (nineteen);
        EXPECT_NEAR (strongestFrequency (holdKey (*engine, key), rate, hz * 0.9, hz * 1.1), hz, hz * 0.0006) << "key " << key;
    }
}

TEST (TunedPlaying, AMappingAloneMovesTheReferencePitchAndSilencesItsXKeys)
{
    // Twelve equal steps with A4 at 432 Hz; of each octave from C, only the white keys sound.
    const std::string whiteKeysAt432 = "! white keys, A = 432 Hz\n12\n0\n127\n60\n69\n432.0\n12\n"
                                       "0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n";
    EXPECT_NEAR (strongestFrequency (holdKey (*dryEngine ({ {}, whiteKeysAt432 }), 69), rate, 400.0, 460.0), 432.0, 0.25);

    for (const int key : { 61, 63, 66 })
    {
        const auto silent = holdKey (*dryEngine ({ {}, whiteKeysAt432 }), key);
        EXPECT_TRUE (std::all_of (silent.begin(), silent.end(), [] (float v) { return v == 0.0f; })) << "key " << key;
    }
}

TEST (TunedPlaying, ANewTuningPlaysFromTheNextNoteWhileRingingNotesKeepTheirPitch)
{
    auto engine = dryEngine ({});
    engine->noteOn (69, 0.7f);
    std::string error;
    engine->setKeyTuning (*vl::buildKeyTuning ({ nineteenEqualSteps(), {} }, error));
    EXPECT_NEAR (strongestFrequency (holdKey (*engine, 69), rate, 400.0, 480.0), 440.0, 0.25);

    engine->releaseAll();
    EXPECT_NEAR (strongestFrequency (holdKey (*engine, 60), rate, 280.0, 350.0), 316.95, 0.25);
}

TEST (TuningFiles, EmptyTextsAreEqualTemperamentAndEveryRefusalSaysWhichFile)
{
    std::string error;
    const auto equal = vl::buildKeyTuning (vl::TuningFiles {}, error);
    ASSERT_TRUE (equal.has_value());
    EXPECT_TRUE (std::all_of (equal->semitoneOffsets.begin(), equal->semitoneOffsets.end(), [] (float o) { return o == 0.0f; }));
    EXPECT_EQ (vl::tuningName ({}), "");
    EXPECT_EQ (vl::tuningName ({ nineteenEqualSteps(), {} }), "19-tone equal temperament");

    const std::pair<vl::TuningFiles, std::string> refused[] = {
        { { "no count here\n", {} }, "not a Scala scale: " },
        { { "three\n 3\n 9/8\n 5/4\n", {} }, "not a Scala scale: " },
        { { "negative\n 2\n -3/2\n 2/1\n", {} }, "not a Scala scale: " },
        { { "\x01\x02 garbage \xff\n", {} }, "not a Scala scale: " },
        { { {}, "not a mapping\n" }, "not a Scala keyboard mapping: " },
    };
    for (const auto& [files, reason] : refused)
    {
        error.clear();
        EXPECT_FALSE (vl::buildKeyTuning (files, error).has_value()) << files.scaleText << files.mappingText;
        EXPECT_EQ (error.rfind (reason, 0), 0u) << error;
    }
}

} // namespace
