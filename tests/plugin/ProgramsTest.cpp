/*
 * Checks the processor's factory programs against a table written out by hand in this file. The
 * table is indexed by program number. Each entry lists only the parameters a program moves away
 * from their defaults. The tests cover the names the host sees and the descriptions from
 * vl::presets(). They also cover the state of a fresh processor, and that selecting a program
 * resets every parameter except "output" before applying its own values. Out-of-range program
 * numbers are ignored, and re-applying the current program restores its values.
 */
#include "ProcessorFixture.h"

#include <map>
#include <random>

namespace
{

// One program's name and description, with only the parameters it sets. Any parameter id missing
// from values is expected at its spec default, and "output" is never expected to change.
struct ExpectedProgram
{
    const char* name;
    const char* description;
    // Keyed by parameter id, in the plain units that plain() returns. An empty map, as for "Init",
    // means every parameter stays at its default.
    std::map<std::string, float> values;
};

// The factory programs as published, independent of the code's own table.
const std::vector<ExpectedProgram> expectedPrograms = {
    { "Init", "Straight modelled vorl piano, a little room", {} },
    { "Classic Suitcase", "Stereo autopan suitcase, medium bark",
      { { "tremDepth", 0.45f }, { "tremRate", 4.5f }, { "tremStereo", 1 }, { "bark", 0.45f }, { "revMix", 0.15f } } },
    { "Warm Mark I", "Round, soft-focus stage piano",
      { { "bell", 0.3f }, { "bark", 0.35f }, { "tone", 0.25f }, { "warmth", 0.5f }, { "bass", 3 }, { "treble", -2 }, { "revMix", 0.18f } } },
    { "Dream Chords", "Wide, chorused, slowly shimmering chords",
      { { "bell", 0.5f }, { "warmth", 0.45f }, { "chMix", 0.45f }, { "revMix", 0.4f }, { "revSize", 0.8f }, { "revDecay", 4 },
        { "tremDepth", 0.2f }, { "tremRate", 3 }, { "wow", 0.15f }, { "release", 0.6f } } },
    { "Lo-Fi Sunday", "Warped cassette keys for beats",
      { { "wow", 0.45f }, { "age", 0.55f }, { "hiss", 0.35f }, { "tapeSat", 0.4f }, { "warmth", 0.55f }, { "chMix", 0.25f }, { "revMix", 0.2f } } },
    { "Neo Soul", "Barky vorls, quick tremolo, a touch of drive",
      { { "bark", 0.55f }, { "tone", 0.45f }, { "tremDepth", 0.3f }, { "tremRate", 5.5f }, { "chMix", 0.2f }, { "drive", 0.25f }, { "revMix", 0.15f } } },
    { "Ambient Wash", "Chords melting into a big hall",
      { { "revMix", 0.55f }, { "revSize", 0.95f }, { "revDecay", 8 }, { "chMix", 0.5f }, { "warmth", 0.5f }, { "release", 1.5f },
        { "tremDepth", 0.15f }, { "tremRate", 2 } } },
    { "Tape Keys", "Wobbly, saturated reel-to-reel",
      { { "wow", 0.6f }, { "age", 0.4f }, { "tapeSat", 0.5f }, { "hiss", 0.2f }, { "revMix", 0.15f } } },
    { "Dark Jazz Club", "Mellow, dark, intimate",
      { { "bell", 0.2f }, { "bark", 0.25f }, { "warmth", 0.7f }, { "treble", -5 }, { "bass", 2 }, { "revMix", 0.22f }, { "revSize", 0.45f } } },
    { "Stereo Autopan", "Deep ping-pong suitcase vibrato",
      { { "tremDepth", 0.8f }, { "tremStereo", 1 }, { "tremRate", 3.5f }, { "revMix", 0.15f } } },
    { "Phased 70s", "Slow phaser swirl on barky vorls",
      { { "phMix", 0.8f }, { "phRate", 0.3f }, { "phFb", 0.6f }, { "bark", 0.5f }, { "revMix", 0.15f } } },
    { "Chorus Heaven", "Lush ensemble chorus, airy room", { { "chMix", 0.8f }, { "chDepth", 0.7f }, { "chRate", 0.5f }, { "revMix", 0.3f } } },
    { "Soft Felt Keys", "Gentle, velvety, no bite",
      { { "hammer", 0.1f }, { "bark", 0.15f }, { "bell", 0.15f }, { "velCurve", 0.2f }, { "warmth", 0.6f }, { "revMix", 0.25f } } },
    { "Barky Rock", "Driven, growling vorls",
      { { "bark", 1 }, { "drive", 0.6f }, { "tone", 0.6f }, { "hammer", 0.8f }, { "treble", 3 }, { "revMix", 0.1f } } },
    { "Bell Vorls", "Glassy DX-ish bell on top",
      { { "bell", 1 }, { "bark", 0.3f }, { "tone", 0.5f }, { "treble", 4 }, { "warmth", 0.1f }, { "chMix", 0.3f }, { "revMix", 0.3f } } },
    { "Late Night", "Warm, slow tremolo, low lights",
      { { "warmth", 0.6f }, { "bell", 0.3f }, { "tremDepth", 0.25f }, { "tremRate", 4 }, { "revMix", 0.3f }, { "revDecay", 3 }, { "age", 0.25f } } },
    { "Vintage Cassette", "Worn tape, hiss and all",
      { { "wow", 0.5f }, { "age", 0.7f }, { "hiss", 0.5f }, { "tapeSat", 0.6f }, { "warmth", 0.4f }, { "revMix", 0.15f } } },
    { "Morning Light", "Bright, open, sparkling",
      { { "bell", 0.6f }, { "treble", 2 }, { "chMix", 0.35f }, { "revMix", 0.35f }, { "revSize", 0.7f }, { "warmth", 0.2f } } },
    { "Cloud Keys", "Endless reverb, chords turn into pads",
      { { "revMix", 0.65f }, { "revDecay", 10 }, { "revSize", 1 }, { "chMix", 0.6f }, { "warmth", 0.45f }, { "release", 2.5f },
        { "tremDepth", 0.2f }, { "tremRate", 1.5f } } },
    { "Lullaby", "Soft hammers, slow tremolo, bells",
      { { "hammer", 0.15f }, { "bark", 0.2f }, { "bell", 0.45f }, { "warmth", 0.5f }, { "tremDepth", 0.35f }, { "tremRate", 2.5f }, { "revMix", 0.35f } } },
    { "Gospel Stage", "Punchy, driven, fast shimmer",
      { { "bark", 0.6f }, { "drive", 0.35f }, { "bass", 3 }, { "treble", 2 }, { "revMix", 0.25f }, { "revSize", 0.7f }, { "tremDepth", 0.2f },
        { "tremRate", 6 } } },
    { "Nostalgia", "Drifting, chorused memory",
      { { "wow", 0.35f }, { "age", 0.45f }, { "chMix", 0.3f }, { "revMix", 0.3f }, { "warmth", 0.5f }, { "drift", 0.6f } } },
    { "Rainy Window", "Dark wash with slow phase and hiss",
      { { "warmth", 0.65f }, { "revMix", 0.45f }, { "revDecay", 5 }, { "phMix", 0.25f }, { "phRate", 0.15f }, { "age", 0.3f }, { "hiss", 0.25f } } },
    { "Deep House Chords", "Short, punchy stabs",
      { { "decay", 0.6f }, { "release", 0.15f }, { "bark", 0.5f }, { "chMix", 0.3f }, { "revMix", 0.2f }, { "revSize", 0.4f }, { "bass", 3 } } },
    { "Warm Pad Keys", "Long release, soft motion - keys that bloom",
      { { "release", 3 }, { "decay", 1.8f }, { "warmth", 0.55f }, { "chMix", 0.5f }, { "revMix", 0.45f }, { "tremDepth", 0.2f }, { "tremRate", 1.2f } } },
    { "Pure Vorl", "Completely dry model - bring your own FX",
      { { "revMix", 0 }, { "drive", 0 }, { "bass", 0 }, { "treble", 0 }, { "warmth", 0 }, { "drift", 0 } } },
};

// An empty fixture, so that these tests are grouped under the name "Programs" and share
// ProcessorTest's setup.
class Programs : public ProcessorTest
{
};

TEST_F (Programs, HostSeesTheTwentySixNamedPrograms)
{
    // The program count must match expectedPrograms, so the loop below can index the table
    // directly by program number.
    ASSERT_EQ (processor->getNumPrograms(), 26);
    for (int i = 0; i < 26; ++i)
    {
        EXPECT_EQ (processor->getProgramName (i), expectedPrograms[(size_t) i].name) << i;
        // The host interface carries only names, so descriptions are compared through
        // vl::presets(). EXPECT_STREQ compares the C strings' contents rather than their pointers.
        EXPECT_STREQ (vl::presets()[(size_t) i].description, expectedPrograms[(size_t) i].description) << i;
    }
    // Indices just past each end of 0..25 must give an empty name rather than fail.
    EXPECT_EQ (processor->getProgramName (26), "");
    EXPECT_EQ (processor->getProgramName (-1), "");
    // Renaming is refused: program 3 still reports the name from the table afterwards.
    processor->changeProgramName (3, "Renamed");
    EXPECT_EQ (processor->getProgramName (3), "Dream Chords");
}

TEST_F (Programs, FreshProcessorIsOnProgramZeroWithDefaults)
{
    // "Init" lists no values, so being on program 0 and having every parameter at its default must
    // agree.
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    for (const auto& spec : vl::parameterSpecs)
        EXPECT_NEAR (plain (spec.id), spec.defaultValue, 1.0e-6f * std::max (1.0f, std::abs (spec.defaultValue))) << spec.id;
}

TEST_F (Programs, EveryProgramResetsAllButOutputAndAppliesItsValues)
{
    // Counting down, each selection is another program than the current one, program 0 included.
    for (size_t k = expectedPrograms.size(); k-- > 0;)
    {
        // Seeding with k gives each program a different random starting point. Any parameter the
        // program change failed to reset would then differ from its expected value.
        randomiseParameters ((unsigned) k);
        // "output" is expected to survive the program change unchanged at -6.
        setParameter ("output", -6.0f);
        setParameter ("tremSync", 1.0f); // no program is synced to the song
        // No program lists phSync either, so forcing both sync switches on makes sure their reset
        // to default is actually tested.
        setParameter ("phSync", 1.0f);
        processor->setCurrentProgram ((int) k);
        EXPECT_EQ (processor->getCurrentProgram(), (int) k);

        for (const auto& spec : vl::parameterSpecs)
        {
            const auto& listed = expectedPrograms[k].values;
            const auto it = listed.find (spec.id);
            // For example, with k = 5 ("Neo Soul"), bark is expected at 0.55 from the table,
            // output at -6, and bell at its spec default.
            const float expected = std::string (spec.id) == "output" ? -6.0f
                                   : it != listed.end()              ? it->second
                                                                     : spec.defaultValue;
            // The relative tolerance scales with the value. Ambient Wash's revDecay of 8 allows
            // 8e-5.
            EXPECT_NEAR (plain (spec.id), expected, 1.0e-5f * std::max (1.0f, std::abs (expected)))
                << expectedPrograms[k].name << ": " << spec.id;
        }
    }
}

TEST_F (Programs, OutOfRangeProgramChangesAreIgnored)
{
    // Program 5 followed by a manual bell of 0.9 gives a state that any accidental re-application
    // of a program would visibly change.
    processor->setCurrentProgram (5);
    setParameter ("bell", 0.9f);
    // The indices are one past the end, minus one, far beyond the end, and the most negative int.
    for (int index : { 26, -1, 1000, std::numeric_limits<int>::min() })
    {
        processor->setCurrentProgram (index);
        // Both routes, the host's setCurrentProgram and applyProgram, must reject the index.
        processor->applyProgram (index);
        EXPECT_EQ (processor->getCurrentProgram(), 5) << index;
        EXPECT_FLOAT_EQ (plain ("bell"), 0.9f) << index;
    }
}

TEST_F (Programs, ApplyingTheCurrentProgramAgainBringsBackItsValues)
{
    processor->setCurrentProgram (5);
    setParameter ("bark", 0.1f);
    // Re-applying program 5 overwrites the manual 0.1 with Neo Soul's listed bark of 0.55, even
    // though program 5 is already current.
    processor->applyProgram (5);
    EXPECT_FLOAT_EQ (plain ("bark"), 0.55f);
}

} // namespace
