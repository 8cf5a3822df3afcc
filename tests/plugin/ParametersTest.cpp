/*
 * Tests the processor's parameter set as a host and the engine see it. The expectedParameters
 * table lists every parameter in host order with its range, default and default text. One test
 * checks what the host reads against the table, and another types each default's text back in. The
 * other tests cover text formatting and parsing, including note values while a rate's sync is on,
 * bend snapping, the copy of plain values into the engine's record by pushParams, and the
 * replacement of non-finite raw values before a block runs.
 */
#include "ProcessorFixture.h"

#include <cmath>
#include <limits>

namespace
{

// One row per parameter in plain units. A step of 0 means continuous, and a skew of 1 means linear
// travel. textAtDefault is the exact string the parameter shows at its default.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float min, max, step, skew, defaultValue;
    const char* textAtDefault;
};

// What a host must see, in host order.
const ExpectedParameter expectedParameters[] = {
    { "bell", "Bell", 0, 1, 0, 1, 0.45f, "45%" },
    { "bark", "Bark", 0, 1, 0, 1, 0.45f, "45%" },
    { "tone", "Pickup", 0, 1, 0, 1, 0.35f, "35%" },
    { "hammer", "Hammer", 0, 1, 0, 1, 0.4f, "40%" },
    { "tonebar", "Tonebar", 0, 1, 0, 1, 0.35f, "35%" },
    { "decay", "Decay", 0.3f, 2, 0, 1, 1, "x1.00" },
    { "release", "Release", 0.02f, 3, 0, 0.29309925f, 0.25f, "250 ms" },
    { "velCurve", "Velocity", 0, 1, 0, 1, 0.5f, "50%" },
    { "drift", "Drift", 0, 1, 0, 1, 0.25f, "25%" },
    { "spread", "Spread", 0, 1, 0, 1, 0.3f, "30%" },
    { "bendRange", "Bend", 0, 12, 1, 1, 2, "2 st" },
    { "drive", "Drive", 0, 1, 0, 1, 0.2f, "20%" },
    { "bass", "Bass", -12, 12, 0, 1, 2, "+2.0 dB" },
    { "treble", "Treble", -12, 12, 0, 1, -1, "-1.0 dB" },
    { "warmth", "Warmth", 0, 1, 0, 1, 0.35f, "35%" },
    { "tremRate", "Trem Rate", 0.2f, 10, 0, 0.55329472f, 4.5f, "4.50 Hz" },
    { "tremDepth", "Trem Depth", 0, 1, 0, 1, 0, "0%" },
    { "tremStereo", "Autopan", 0, 1, 0, 1, 1, "100%" },
    { "phMix", "Phaser", 0, 1, 0, 1, 0, "0%" },
    { "phRate", "Phase Rate", 0.05f, 4, 0, 0.31909573f, 0.35f, "0.35 Hz" },
    { "phFb", "Phase Fdbk", 0, 1, 0, 1, 0.4f, "40%" },
    { "chMix", "Chorus", 0, 1, 0, 1, 0, "0%" },
    { "chRate", "Chorus Rate", 0.1f, 3, 0, 0.43994358f, 0.6f, "0.60 Hz" },
    { "chDepth", "Chorus Depth", 0, 1, 0, 1, 0.5f, "50%" },
    { "wow", "Wow", 0, 1, 0, 1, 0, "0%" },
    { "age", "Age", 0, 1, 0, 1, 0, "0%" },
    { "hiss", "Hiss", 0, 1, 0, 1, 0, "0%" },
    { "tapeSat", "Tape Sat", 0, 1, 0, 1, 0, "0%" },
    { "revMix", "Reverb", 0, 1, 0, 1, 0.2f, "20%" },
    { "revSize", "Room Size", 0, 1, 0, 1, 0.55f, "55%" },
    { "revDecay", "Room Decay", 0.3f, 12, 0, 0.41477716f, 2.4f, "2.40 s" },
    { "output", "Output", -24, 12, 0, 1, 0, "0.0 dB" },
    { "tremSync", "Trem Sync", 0, 1, 1, 1, 0, "Off" },
    { "phSync", "Phase Sync", 0, 1, 1, 1, 0, "Off" },
};


using Parameters = ProcessorTest;

// Looks the parameter up by id in the processor's tree and dereferences the result unchecked, so
// the id must be one the tree holds.
juce::RangedAudioParameter& parameter (VorlProcessor& p, const char* id)
{
    return *p.parameters.getParameter (id);
}

// Every entry, the two on/off syncs included, must be an AudioParameterFloat. The syncs are 0 to 1
// with a step of 1, and their text reads Off or On.
TEST_F (Parameters, HostSeesTheParametersInOrderWithTheirRangesAndDefaults)
{
    const auto& params = processor->getParameters();
    ASSERT_EQ (params.size(), 34);

    for (int i = 0; i < 34; ++i)
    {
        const auto& e = expectedParameters[i];
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (params[i]);
        ASSERT_NE (p, nullptr) << e.id;
        EXPECT_EQ (p->getParameterID(), e.id);
        // Indexes 0 to 31 run through "output" and carry hint 1; tremSync and phSync at 32 and 33
        // carry hint 2.
        EXPECT_EQ (p->getVersionHint(), i < 32 ? 1 : 2) << e.id << ": the release it came with";
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), "") << e.id;
        EXPECT_TRUE (p->isAutomatable()) << e.id;
        EXPECT_FALSE (p->isMetaParameter()) << e.id;

        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, e.min) << e.id;
        EXPECT_EQ (range.end, e.max) << e.id;
        EXPECT_EQ (range.interval, e.step) << e.id;
        EXPECT_FLOAT_EQ (range.skew, e.skew) << e.id;
        EXPECT_FALSE (range.symmetricSkew) << e.id;

        EXPECT_FLOAT_EQ (p->get(), e.defaultValue) << e.id;
        // getDefaultValue, reached through the base-class interface, is normalised. Mapping it
        // back through the range must land on the plain default the table gives.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue()), e.defaultValue) << e.id;
        EXPECT_EQ (p->getCurrentValueAsText(), e.textAtDefault) << e.id;
    }
}

TEST_F (Parameters, TextFormatsHandleTheirBoundaries)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { "bass", 0.05f, "0.1 dB" },    // 0.05 or lower: no plus sign
        { "bass", 0.06f, "+0.1 dB" },
        { "bass", 0.0f, "0.0 dB" },
        { "treble", -12.0f, "-12.0 dB" },
        { "output", 12.0f, "+12.0 dB" },
        { "release", 0.9996f, "1000 ms" }, // just under a second still reads in ms
        { "release", 1.0f, "1.00 s" },
        { "release", 0.02f, "20 ms" },
        { "revDecay", 12.0f, "12.00 s" },
        { "decay", 0.3f, "x0.30" },
        { "decay", 2.0f, "x2.00" },
        { "tremRate", 0.2f, "0.20 Hz" },
        { "phRate", 0.05f, "0.05 Hz" },
        { "bell", 0.005f, "0%" },   // 0.5 rounds to the even neighbour
        { "bell", 0.015f, "2%" },   // 1.5 rounds to 2
        { "bell", 0.125f, "12%" },  // 12.5 rounds to 12
        { "bell", 1.0f, "100%" },
        { "bendRange", 12.0f, "12 st" },
        { "bendRange", 0.0f, "0 st" },
        { "tremSync", 1.0f, "On" },
        { "phSync", 0.0f, "Off" },
    };

    for (const auto& c : cases)
    {
        // Calls the formatter straight from the spec table by index, so the text rules are tested
        // apart from any parameter object or host length limit.
        const auto format = vl::parameterSpecs[(size_t) vl::parameterIndex (c.id)].text;
        EXPECT_EQ (vl::formatValue (format, c.value), c.text) << c.id << " = " << c.value;
    }

    auto& release = parameter (*processor, "release");
    // A maximum length of 2 still yields the full six characters, so the length argument is not
    // used to cut the text.
    EXPECT_EQ (release.getText (release.getValue(), 2), "250 ms") << "never shortened to the host's maximum length";
}

// Each skew puts the normalised midpoint on a round plain value. For release, 0.5 raised to
// 1/0.29309925 gives about 0.0939, and 0.02 + 2.98 × 0.0939 ≈ 0.300 s shows as "300 ms". For
// tremRate, 0.5 raised to 1/0.55329472 gives about 0.2857, and 0.2 + 9.8 × 0.2857 ≈ 3.00 Hz.
TEST_F (Parameters, MiddleOfTravelShowsTheCentreOfSkewedControls)
{
    const std::pair<const char*, const char*> cases[] = {
        { "release", "300 ms" }, { "tremRate", "3.00 Hz" }, { "phRate", "0.50 Hz" }, { "chRate", "0.70 Hz" }, { "revDecay", "2.50 s" },
    };
    for (const auto& [id, text] : cases)
        EXPECT_EQ (parameter (*processor, id).getText (0.5f, 0), text) << id;
}

TEST_F (Parameters, ShownTextReadsBackToTheSameValue)
{
    // Every parameter at its default: the text it shows, typed back in, gives the default.
    for (const auto& e : expectedParameters)
    {
        auto& p = parameter (*processor, e.id);
        const float typedBack = p.convertFrom0to1 (p.getValueForText (e.textAtDefault));
        // The tolerance scales with size, so 2.4 s may be off by 2.4e-5 while values under 1 keep
        // 1e-5.
        EXPECT_NEAR (typedBack, e.defaultValue, 1.0e-5f * std::max (1.0f, std::abs (e.defaultValue))) << e.id << " '" << e.textAtDefault << "'";
    }
}

// A typed string is read in the parameter's own unit format or as a bare plain number. A bare
// number is not a percentage, so "45" on bell is 45 and clamps to 1. Text that yields no number
// reads as 0 and then clamps to the range start, so decay's "abc" becomes 0.3.
TEST_F (Parameters, TypedTextIsReadInTheParametersOwnFormatOrAsAPlainNumber)
{
    struct Case
    {
        const char* id;
        const char* typed;
        float plain;
    };
    const Case cases[] = {
        { "bell", "45%", 0.45f },     { "bell", " 7 % ", 0.07f },   { "bell", "45", 1.0f }, // a bare 45 clamps
        { "release", "250 ms", 0.25f }, { "release", "1000 ms", 1.0f }, { "release", "2.50 s", 2.5f },
        { "release", "0.3", 0.3f },   { "revDecay", "2.5", 2.5f },   { "revDecay", "2.40 s", 2.4f },
        { "decay", "x1.00", 1.0f },   { "decay", "X0.30", 0.3f },    { "decay", "1.5", 1.5f },
        { "bass", "+2.0 dB", 2.0f },  { "bass", "-3 dB", -3.0f },    { "bass", "0.0 dB", 0.0f },
        { "tremRate", "4.50 Hz", 4.5f }, { "bendRange", "2 st", 2.0f }, { "bendRange", "7.4", 7.0f },
        { "output", "-inf", -24.0f }, { "output", "99", 12.0f },
        { "tremSync", "On", 1.0f },   { "tremSync", " off ", 0.0f }, { "phSync", "1", 1.0f }, { "phSync", "ON", 1.0f },
        // Not a number, NaN included: 0, then the range applies.
        { "bell", "loud", 0.0f },     { "bell", "nan", 0.0f },       { "bass", "NaN dB", 0.0f },
        { "decay", "abc", 0.3f },     { "revDecay", "nan", 0.3f },
    };
    for (const auto& c : cases)
    {
        auto& p = parameter (*processor, c.id);
        const float normalised = p.getValueForText (c.typed);
        // The parser must never return NaN. A NaN here would pass through convertFrom0to1 and fail
        // the comparison only by accident.
        ASSERT_FALSE (std::isnan (normalised)) << c.id << " '" << c.typed << "'";
        // Compared in plain units after range mapping and clamping, the same values the engine
        // receives.
        EXPECT_NEAR (p.convertFrom0to1 (normalised), c.plain, 1.0e-5f) << c.id << " '" << c.typed << "'";
    }
}

// A rate's text depends on another parameter, its sync switch. With sync on, the normalised travel
// shows note values from "4/1" at 0 through "1/2T" at the middle to "1/32" at 1. A typed number is
// still read as Hz.
TEST_F (Parameters, ASyncedRateShowsAndReadsNoteValues)
{
    for (const auto& [rateId, syncId] : { std::pair { "tremRate", "tremSync" }, std::pair { "phRate", "phSync" } })
    {
        auto& rate = parameter (*processor, rateId);
        EXPECT_TRUE (rate.getText (0.5f, 0).endsWith (" Hz")) << rateId << " while its sync is off";

        setParameter (syncId, 1.0f);
        const std::pair<float, const char*> shown[] = { { 0.0f, "4/1" }, { 0.5f, "1/2T" }, { 1.0f, "1/32" } };
        for (const auto& [position, text] : shown)
            EXPECT_EQ (rate.getText (position, 0), text) << rateId << " at " << position;
        for (const char* typed : { "1/8", "1/4.", "1/8T", "2/1." })
            EXPECT_EQ (rate.getText (rate.getValueForText (typed), 0), typed) << rateId;
        EXPECT_NEAR (rate.convertFrom0to1 (rate.getValueForText ("0.35 Hz")), 0.35f, 1.0e-6f) << rateId << ": a number is still Hz";

        // Turning sync off again must restore Hz text, so the sync state is read each time text is
        // made, not fixed when the switch first turns.
        setParameter (syncId, 0.0f);
        EXPECT_TRUE (rate.getText (0.5f, 0).endsWith (" Hz")) << rateId << " once its sync is off again";
    }
}

TEST_F (Parameters, BendRangeSnapsToWholeSemitones)
{
    auto& bend = parameter (*processor, "bendRange");
    // With a step of 1 over 0 to 12, 0.5/12 is half a semitone and rounds up to 1, 0.49/12 rounds
    // down to 0, and 6.7/12 becomes 7.
    const std::pair<float, float> cases[] = { { 0.5f / 12.0f, 1.0f }, { 0.49f / 12.0f, 0.0f }, { 6.7f / 12.0f, 7.0f }, { 1.0f, 12.0f } };
    for (const auto& [normalised, plain] : cases)
    {
        bend.setValueNotifyingHost (normalised);
        // The raw atomic holds the snapped plain value, not the normalised input.
        EXPECT_EQ (processor->parameters.getRawParameterValue ("bendRange")->load(), plain) << normalised;
    }
}

TEST_F (Parameters, PushCopiesEveryParameterIntoItsFieldOfTheRecord)
{
    // Each parameter set to a value of its own, then read back from the field of the same name.
    const std::pair<const char*, float vl::EngineParams::*> fields[] = {
        { "bell", &vl::EngineParams::bell },           { "bark", &vl::EngineParams::bark },
        { "tone", &vl::EngineParams::tone },           { "hammer", &vl::EngineParams::hammer },
        { "tonebar", &vl::EngineParams::tonebar },     { "decay", &vl::EngineParams::decay },
        { "release", &vl::EngineParams::release },     { "velCurve", &vl::EngineParams::velCurve },
        { "drift", &vl::EngineParams::drift },         { "spread", &vl::EngineParams::spread },
        { "bendRange", &vl::EngineParams::bendRange }, { "drive", &vl::EngineParams::drive },
        { "bass", &vl::EngineParams::bass },           { "treble", &vl::EngineParams::treble },
        { "warmth", &vl::EngineParams::warmth },       { "tremRate", &vl::EngineParams::tremRate },
        { "tremDepth", &vl::EngineParams::tremDepth }, { "tremStereo", &vl::EngineParams::tremStereo },
        { "phMix", &vl::EngineParams::phMix },         { "phRate", &vl::EngineParams::phRate },
        { "phFb", &vl::EngineParams::phFb },           { "chMix", &vl::EngineParams::chMix },
        { "chRate", &vl::EngineParams::chRate },       { "chDepth", &vl::EngineParams::chDepth },
        { "wow", &vl::EngineParams::wow },             { "age", &vl::EngineParams::age },
        { "hiss", &vl::EngineParams::hiss },           { "tapeSat", &vl::EngineParams::tapeSat },
        { "revMix", &vl::EngineParams::revMix },       { "revSize", &vl::EngineParams::revSize },
        { "revDecay", &vl::EngineParams::revDecay },   { "tremSync", &vl::EngineParams::tremSync },
        { "phSync", &vl::EngineParams::phSync },
    };

    // 0.63 turns the switches on, away from their defaults.
    for (const auto& [id, field] : fields)
        parameter (*processor, id).setValueNotifyingHost (0.63f);
    // output has no matching field. It is set in dB and reaches the engine as a linear gain: −6 dB
    // gives 10^(−6/20) ≈ 0.5011872.
    setParameter ("output", -6.0f);

    // Clearing the flag first means the check at the end proves pushParams set it.
    engine().params.dirty = false;
    processor->pushParams();

    for (const auto& [id, field] : fields)
    {
        auto& p = parameter (*processor, id);
        // Expected values come from each parameter's own mapping, so snapping is included.
        // bendRange at 0.63 is 7.56 semitones and lands on 8.
        EXPECT_FLOAT_EQ (engine().params.*field, p.convertFrom0to1 (p.getValue())) << id;
    }
    EXPECT_NEAR (engine().params.outputGain, 0.5011872f, 1.0e-6f);
    EXPECT_TRUE (engine().params.dirty);
}

TEST_F (Parameters, NonFiniteValuesNeverReachTheEngine)
{
    const std::pair<const char*, float> cases[] = {
        { "bell", std::numeric_limits<float>::quiet_NaN() },
        { "revDecay", std::numeric_limits<float>::infinity() },
        { "output", -std::numeric_limits<float>::infinity() },
    };
    // Writing the raw atomics directly skips the range and clamping that setValueNotifyingHost
    // would apply.
    for (const auto& [id, bad] : cases)
        processor->parameters.getRawParameterValue (id)->store (bad);

    // One block makes the processor read the raw values into the engine's record.
    run ({});
    // Each non-finite value arrives as that parameter's default. Output's default is 0 dB, so
    // −infinity gives a gain of 1, not silence.
    EXPECT_EQ (engine().params.bell, 0.45f);
    EXPECT_EQ (engine().params.revDecay, 2.4f);
    EXPECT_EQ (engine().params.outputGain, 1.0f);
}

} // namespace
