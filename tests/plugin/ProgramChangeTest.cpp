#include "ProcessorFixture.h"
#include "engine/record/EngineParams.h"

#include <functional>
#include <vector>

namespace
{

juce::MemoryBlock save (VorlProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Plain values compared within float rounding: a parameter's value reads back through its
// normalised form.
::testing::AssertionResult sameValues (const std::vector<float>& actual, const std::vector<float>& expected)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " values, not " << expected.size();
    for (size_t i = 0; i < actual.size(); ++i)
        if (! (std::abs (actual[i] - expected[i]) <= 1.0e-6f * std::max (1.0f, std::abs (expected[i]))))
            return ::testing::AssertionFailure() << vl::parameterSpecs[i].id << " is " << actual[i] << ", not " << expected[i];
    return ::testing::AssertionSuccess();
}

class ProgramChange : public ProcessorTest
{
protected:
    static constexpr int output = vl::outputParameterIndex;

    // All 32 plain values the processor should hold with program `program` applied: the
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

} // namespace
