#include "ProcessorFixture.h"
#include "engine/record/EngineParams.h"
#include "state/SavedState.h"

#include <functional>
#include <utility>
#include <vector>

namespace
{

using RawMessage = std::vector<juce::uint8>;

juce::MemoryBlock save (VorlProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Plain values compared within float rounding: a parameter's value reads back through its
// normalised form, the engine's from the program's table directly.
::testing::AssertionResult sameValues (const std::vector<float>& actual, const std::vector<float>& expected)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " values, not " << expected.size();
    for (size_t i = 0; i < actual.size(); ++i)
        if (! (std::abs (actual[i] - expected[i]) <= 1.0e-6f * std::max (1.0f, std::abs (expected[i]))))
            return ::testing::AssertionFailure() << vl::parameterSpecs[i].id << " is " << actual[i] << ", not " << expected[i];
    return ::testing::AssertionSuccess();
}

int savedProgram (VorlProcessor& p)
{
    const auto block = save (p);
    const auto xml = vl::parseStateBlock (block.getData(), (int) block.getSize());
    return xml != nullptr ? xml->getIntAttribute ("program", -1) : -1;
}

class ProgramChange : public ProcessorTest
{
protected:
    static constexpr int output = vl::outputParameterIndex;

    // All the plain values the processor should hold with program `program` applied: the
    // program's values, and the output level it has now (a program leaves that alone).
    std::vector<float> programValues (int program) const
    {
        VorlProcessor reference;
        reference.applyProgram (program);

        std::vector<float> values;
        for (const auto& spec : vl::parameterSpecs)
            values.push_back (reference.parameters.getRawParameterValue (spec.id)->load());
        values[output] = plain ("output");
        return values;
    }

    // What the engine plays: the record's plain values, all but the output level.
    std::vector<float> recordValues() const
    {
        std::vector<float> values;
        for (const auto field : vl::plainFields)
            values.push_back (engine().params.*field);
        return values;
    }

    static std::vector<float> withoutOutput (std::vector<float> values)
    {
        values.erase (values.begin() + output);
        return values;
    }

    // Plays one block of raw messages, each at its sample, exactly as long as given.
    static juce::AudioBuffer<float> play (VorlProcessor& p, std::initializer_list<std::pair<int, RawMessage>> events, int numSamples = blockSize)
    {
        juce::MidiBuffer midi;
        for (const auto& [position, bytes] : events)
            midi.addEvent (bytes.data(), (int) bytes.size(), position);
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        p.processBlock (buffer, midi);
        return buffer;
    }
};

//==============================================================================
// A host selecting a program: the current one again (as Ardour does after restoring a song) or
// another; the player applying one in the editor.
TEST_F (ProgramChange, AHostSelectingTheCurrentProgramKeepsTheSongsEditsWhileAnyOtherChoiceApplies)
{
    // A song on program 9, which leaves bell at its default, with bell and the output level moved.
    processor->setCurrentProgram (9);
    setParameter ("bell", 0.77f);
    setParameter ("output", -3.0f);
    const auto song = save (*processor);
    const auto songValues = allValues();

    struct Case
    {
        const char* what;
        std::function<void (VorlProcessor&)> select;
        int program;
        bool applied;
    };
    const Case cases[] = {
        { "the host selects the song's program", [] (VorlProcessor& p) { p.setCurrentProgram (9); }, 9, false },
        { "the host selects another program", [] (VorlProcessor& p) { p.setCurrentProgram (3); }, 3, true },
        { "the player applies the song's program", [] (VorlProcessor& p) { p.applyProgram (9); }, 9, true },
        { "the player applies another program", [] (VorlProcessor& p) { p.applyProgram (3); }, 3, true },
    };

    for (const auto& c : cases)
    {
        freshProcessor();
        processor->setStateInformation (song.getData(), (int) song.getSize());
        ASSERT_EQ (allValues(), songValues) << c.what;
        ASSERT_EQ (processor->getCurrentProgram(), 9) << c.what;

        c.select (*processor);
        EXPECT_EQ (processor->getCurrentProgram(), c.program) << c.what;
        if (c.applied)
            EXPECT_TRUE (sameValues (allValues(), programValues (c.program))) << c.what;
        else
            EXPECT_EQ (allValues(), songValues) << c.what;
        EXPECT_FLOAT_EQ (plain ("bell"), c.applied ? (c.program == 3 ? 0.5f : 0.45f) : 0.77f) << c.what;
    }
}

//==============================================================================
TEST_F (ProgramChange, AMidiProgramChangePlaysFromItsSampleAndReachesTheParametersOnThePublish)
{
    const auto edit = [] (VorlProcessor& p) {
        for (const auto& [id, value] : { std::pair { "bell", 0.9f }, std::pair { "output", -6.0f } })
        {
            auto* parameter = p.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
    };
    edit (*processor);
    HostListener host;
    processor->addListener (&host);

    // Program 13 ("Barky Rock"), on channel 5, while a note sounds.
    const RawMessage note { 0x90, 60, 100 }, program13 { 0xC4, 13 };
    const auto played = play (*processor, { { 0, note }, { 200, program13 } });
    const auto expected = programValues (13);
    EXPECT_TRUE (sameValues (recordValues(), withoutOutput (expected))) << "the engine plays the program from the message on";

    // The same block cut at sample 200, with the program applied between the two halves.
    VorlProcessor cut;
    cut.prepareToPlay (sampleRate, blockSize);
    edit (cut);
    const auto before = play (cut, { { 0, note } }, 200);
    cut.applyProgram (13);
    const auto after = play (cut, {}, blockSize - 200);

    VorlProcessor unchanged;
    unchanged.prepareToPlay (sampleRate, blockSize);
    edit (unchanged);
    const auto without = play (unchanged, { { 0, note } });

    int differences = 0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
        {
            const float reference = i < 200 ? before.getSample (channel, i) : after.getSample (channel, i - 200);
            ASSERT_EQ (played.getSample (channel, i), reference) << "channel " << channel << ", sample " << i;
            differences += played.getSample (channel, i) != without.getSample (channel, i);
        }
    EXPECT_GT (differences, 0) << "program 13 sounds different from the edited program 0";

    // The message thread hands it on: parameters, host, current program and saved state.
    processor->publishControllerValues();
    EXPECT_TRUE (sameValues (allValues(), expected));
    EXPECT_EQ (processor->getCurrentProgram(), 13);
    EXPECT_EQ (savedProgram (*processor), 13);
    const auto& parameters = processor->getParameters();
    for (int i = 0; i < vl::numParameters; ++i)
    {
        if (i == output)
            continue;
        EXPECT_EQ (host.lastValue.count (i) == 1 ? host.lastValue.at (i) : -1.0f, parameters[i]->getValue()) << vl::parameterSpecs[(size_t) i].id;
    }

    // From then on the parameters themselves hold what the engine plays.
    play (*processor, {});
    EXPECT_TRUE (sameValues (recordValues(), withoutOutput (expected)));
    processor->removeListener (&host);
}

TEST_F (ProgramChange, OnlyProgramChangesNamingAFactoryProgramChooseOne)
{
    struct Case
    {
        const char* what;
        std::vector<RawMessage> messages; // played at samples 100, 101, ...
        int chosen;                       // -1: nothing changes
        bool throughJackPort = false;
    };
    std::vector<RawMessage> beyondTheTable;
    for (int n = 26; n < 128; ++n)
        beyondTheTable.push_back ({ 0xC0, (juce::uint8) n });

    const std::vector<Case> cases = {
        { "program 0 on channel 1", { { 0xC0, 0 } }, 0 },
        { "program 25 on channel 16", { { 0xCF, 25 } }, 25 },
        { "a program change a host pads to three bytes", { { 0xC3, 7, 0 } }, 7 },
        { "the last of two in one block", { { 0xC0, 2 }, { 0xC1, 11 } }, 11 },
        { "from the JACK MIDI port", { { 0xC2, 13 } }, 13, true },
        { "programs 26 to 127", beyondTheTable, -1 },
        { "a status byte alone", { { 0xC0 } }, -1 },
        { "another two-byte message (channel pressure)", { { 0xD0, 13 } }, -1 },
    };

    for (const auto& c : cases)
    {
        freshProcessor();
        processor->applyProgram (5);
        setParameter ("bell", 0.9f);
        const auto before = allValues();

        juce::MidiBuffer midi;
        for (size_t i = 0; i < c.messages.size(); ++i)
        {
            const auto& bytes = c.messages[i];
            if (c.throughJackPort)
            {
                vl::QueuedMidiEvent event;
                event.frame = 100 + (std::uint32_t) i;
                event.size = (std::uint8_t) bytes.size();
                std::copy (bytes.begin(), bytes.end(), event.bytes);
                ASSERT_TRUE (processor->externalMidi.push (event)) << c.what;
            }
            else
            {
                midi.addEvent (bytes.data(), (int) bytes.size(), 100 + (int) i);
            }
        }
        juce::AudioBuffer<float> buffer (2, blockSize);
        processor->processBlock (buffer, midi);
        processor->publishControllerValues();

        const auto expected = c.chosen >= 0 ? programValues (c.chosen) : before;
        EXPECT_EQ (processor->getCurrentProgram(), c.chosen >= 0 ? c.chosen : 5) << c.what;
        EXPECT_TRUE (sameValues (allValues(), expected)) << c.what;
        EXPECT_TRUE (sameValues (recordValues(), withoutOutput (expected))) << c.what;
    }
}

// The LV2 build and the application apply MIDI program changes (here a processor outside any
// wrapper stands for the application, whose own wrapper type would open a JACK MIDI port); a VST3
// host maps them to its program parameter itself, so the VST3 build leaves them alone. An LV2 host
// hears of every value, the unchanged output level too.
TEST_F (ProgramChange, EachBuildTreatsMidiProgramChangesAsItsHostExpects)
{
    using Wrapper = juce::AudioProcessor::WrapperType;
    struct Case
    {
        const char* what;
        Wrapper wrapper;
        bool applied;
        bool everyValueReported;
    };
    const Case cases[] = {
        { "no plug-in wrapper", juce::AudioProcessor::wrapperType_Undefined, true, false },
        { "LV2", juce::AudioProcessor::wrapperType_LV2, true, true },
        { "VST3", juce::AudioProcessor::wrapperType_VST3, false, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.wrapper);
        processor = std::make_unique<VorlProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        ASSERT_EQ (processor->wrapperType, c.wrapper) << c.what;
        processor->prepareToPlay (sampleRate, blockSize);
        setParameter ("output", -6.0f);
        const auto before = allValues();

        HostListener host;
        processor->addListener (&host);
        play (*processor, { { 64, { 0xC0, 13 } } });
        processor->publishControllerValues();
        processor->removeListener (&host);

        const auto expected = c.applied ? programValues (13) : before;
        EXPECT_EQ (processor->getCurrentProgram(), c.applied ? 13 : 0) << c.what;
        EXPECT_TRUE (sameValues (allValues(), expected)) << c.what;
        EXPECT_TRUE (sameValues (recordValues(), withoutOutput (expected))) << c.what;
        EXPECT_EQ (host.lastValue.count (output), c.everyValueReported ? 1u : 0u) << c.what << ": the unchanged output level";
        const int reported = c.everyValueReported ? vl::numParameters : c.applied ? vl::numParameters - 1 : 0;
        EXPECT_EQ ((int) host.lastValue.size(), reported) << c.what;
    }
}

// A program change and a learned controller's move in one block: the later one wins, in the
// engine at once and in the parameters after the publish.
TEST_F (ProgramChange, ALearnedControllerAndAProgramChangeTakeEffectInTheirOrder)
{
    const RawMessage wheelUp { 0xB0, 1, 127 }, program9 { 0xC0, 9 }; // program 9: tremolo depth 0.8
    struct Case
    {
        const char* what;
        RawMessage first, second;
        float tremDepth;
    };
    const Case cases[] = {
        { "the wheel after the program", program9, wheelUp, 1.0f },
        { "the program after the wheel", wheelUp, program9, 0.8f },
    };

    for (const auto& c : cases)
    {
        freshProcessor();
        play (*processor, { { 100, c.first }, { 200, c.second } });
        EXPECT_FLOAT_EQ (engine().params.tremDepth, c.tremDepth) << c.what;
        processor->publishControllerValues();
        EXPECT_FLOAT_EQ (plain ("tremDepth"), c.tremDepth) << c.what;
        EXPECT_EQ (processor->getCurrentProgram(), 9) << c.what;
        play (*processor, {});
        EXPECT_FLOAT_EQ (engine().params.tremDepth, c.tremDepth) << c.what;
    }
}

} // namespace
