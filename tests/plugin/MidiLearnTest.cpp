#include "ProcessorFixture.h"
#include "state/ControllerState.h"
#include "state/SavedState.h"

namespace
{

class MidiLearn : public ProcessorTest
{
protected:
    vl::ControllerMap& map() { return processor->controllers; }
    static int index (const char* id) { return vl::parameterIndex (id); }
    void moveController (int controller, int value) { run ({ { 100, 0xB0, (juce::uint8) controller, (juce::uint8) value } }); }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    void load (const juce::MemoryBlock& block) { processor->setStateInformation (block.getData(), (int) block.getSize()); }

    // A saved state whose document gets `element` just before its closing tag.
    juce::MemoryBlock stateWith (const juce::String& element)
    {
        const auto xml = vl::parseStateBlock (save().getData(), (int) save().getSize());
        auto text = xml->toString (juce::XmlElement::TextFormat().singleLine());
        text = text.replace ("</PARAMS>", element + "</PARAMS>");
        return stateBlockAround (text.toStdString());
    }
};

TEST_F (MidiLearn, TheModWheelMovesTremoloDepthOutOfTheBoxAsAutomation)
{
    HostListener host;
    processor->addListener (&host);
    EXPECT_EQ (map().parameterFor (1), index ("tremDepth"));

    // The engine plays the new depth within the block the message arrives in.
    moveController (1, 127);
    EXPECT_FLOAT_EQ (engine().params.tremDepth, 1.0f);

    // The host and the editor see it once the message thread has handed it on.
    processor->publishControllerValues();
    EXPECT_FLOAT_EQ (plain ("tremDepth"), 1.0f);
    EXPECT_FLOAT_EQ (host.lastValue.at (index ("tremDepth")), 1.0f);
    EXPECT_EQ (host.gesturesBegun, 1);

    // The whole travel: 0 to 127 onto 0 to 1 of the normalised value, on any channel.
    run ({ { 0, 0xB5, 1, 64 } });
    processor->publishControllerValues();
    EXPECT_NEAR (plain ("tremDepth"), 64.0f / 127.0f, 1.0e-6f);
    EXPECT_EQ (host.gesturesBegun, 1) << "one gesture while the wheel moves";

    // Nothing pending: the next block plays what the parameter holds, and a host change wins.
    setParameter ("tremDepth", 0.25f);
    run ({});
    EXPECT_FLOAT_EQ (engine().params.tremDepth, 0.25f);
    processor->removeListener (&host);
}

TEST_F (MidiLearn, AKnobLearnsTheNextLearnableControllerAndForgetsIt)
{
    const int bass = index ("bass"), treble = index ("treble");
    map().startLearning (bass);

    // The pedal and bank select keep their meaning and are not learned; the pedal still holds notes.
    run ({ { 0, 0x90, 60, 100 }, { 10, 0xB0, 64, 127 }, { 20, 0xB0, 0, 5 }, { 30, 0xB0, 32, 5 }, { 40, 0x80, 60, 0 } });
    EXPECT_EQ (map().learningParameter(), bass);
    ASSERT_NE (voiceFor (60), nullptr);
    EXPECT_TRUE (voiceFor (60)->sustained) << "held by the pedal after its note-off";

    moveController (74, 127);
    EXPECT_EQ (map().learningParameter(), vl::ControllerMap::none);
    EXPECT_EQ (map().parameterFor (74), bass);
    EXPECT_FLOAT_EQ (engine().params.bass, 12.0f) << "the learning message already moves it";
    moveController (74, 0);
    EXPECT_FLOAT_EQ (engine().params.bass, -12.0f);

    // Learning the same controller for another knob moves it there; the first knob stays put.
    map().startLearning (treble);
    moveController (74, 127);
    EXPECT_EQ (map().parameterFor (74), treble);
    EXPECT_EQ (map().controllerFor (bass), vl::ControllerMap::none);
    EXPECT_FLOAT_EQ (engine().params.bass, -12.0f);

    // A knob follows one controller: learning another one for it drops the first.
    map().startLearning (treble);
    moveController (75, 0);
    EXPECT_EQ (map().parameterFor (74), vl::ControllerMap::none);
    EXPECT_EQ (map().controllerFor (treble), 75);

    map().forget (treble);
    const float before = engine().params.treble;
    moveController (75, 127);
    EXPECT_FLOAT_EQ (engine().params.treble, before);
}

TEST_F (MidiLearn, OnlyOrdinaryControllersCanBeLearned)
{
    for (int controller : { 0, 32, 64, 120, 121, 123, 127 })
        EXPECT_FALSE (vl::ControllerMap::isLearnable (controller)) << controller;
    for (int controller : { 1, 7, 11, 31, 33, 63, 65, 74, 119 })
        EXPECT_TRUE (vl::ControllerMap::isLearnable (controller)) << controller;

    // All notes off still ends the notes while a knob waits to learn.
    map().startLearning (index ("bell"));
    run ({ { 0, 0x90, 60, 100 }, { 200, 0xB0, 123, 0 } });
    EXPECT_EQ (map().learningParameter(), index ("bell"));
    EXPECT_TRUE (voiceFor (60) == nullptr || ! voiceFor (60)->held);
}

TEST_F (MidiLearn, MappingsTravelWithTheStateAndDefaultWithoutThem)
{
    const auto defaultBlock = save();
    const auto xml = vl::parseStateBlock (defaultBlock.getData(), (int) defaultBlock.getSize());
    EXPECT_EQ (xml->getChildByName (vl::controllersTag), nullptr) << "a default map saves nothing new";

    map().forget (index ("tremDepth"));
    map().assign (74, index ("warmth"));
    map().assign (7, index ("output"));
    const auto custom = save();

    freshProcessor();
    load (custom);
    EXPECT_EQ (map().parameterFor (74), index ("warmth"));
    EXPECT_EQ (map().parameterFor (7), index ("output"));
    EXPECT_EQ (map().parameterFor (1), vl::ControllerMap::none) << "a forgotten default stays forgotten";
    EXPECT_EQ (save(), custom);

    // A block written before mappings existed restores the default map.
    juce::MemoryBlock older;
    ASSERT_TRUE (juce::File (VORL_TEST_DATA_DIR).getChildFile ("fresh-state.bin").loadFileAsData (older));
    load (older);
    EXPECT_TRUE (map().isDefault());
    EXPECT_EQ (save(), older) << "and a state at its defaults saves the same bytes as before";
}

TEST_F (MidiLearn, BadMappingDataIsIgnoredAsAWhole)
{
    setParameter ("bell", 0.8f);
    const std::pair<const char*, const char*> cases[] = {
        { "unknown parameter", "<CONTROLLERS><CC number=\"74\" id=\"nope\"/></CONTROLLERS>" },
        { "the pedal", "<CONTROLLERS><CC number=\"74\" id=\"bell\"/><CC number=\"64\" id=\"bark\"/></CONTROLLERS>" },
        { "out of range", "<CONTROLLERS><CC number=\"300\" id=\"bell\"/></CONTROLLERS>" },
        { "not a number", "<CONTROLLERS><CC number=\"7x\" id=\"bell\"/></CONTROLLERS>" },
        { "controller twice", "<CONTROLLERS><CC number=\"74\" id=\"bell\"/><CC number=\"74\" id=\"bark\"/></CONTROLLERS>" },
        { "parameter twice", "<CONTROLLERS><CC number=\"74\" id=\"bell\"/><CC number=\"75\" id=\"bell\"/></CONTROLLERS>" },
        { "another element", "<CONTROLLERS><NOTE number=\"74\" id=\"bell\"/></CONTROLLERS>" },
        { "two elements", "<CONTROLLERS/><CONTROLLERS><CC number=\"74\" id=\"bell\"/></CONTROLLERS>" },
    };
    for (const auto& [name, element] : cases)
    {
        const auto block = stateWith (element);
        map().assign (20, index ("drive"));
        load (block);
        EXPECT_TRUE (map().isDefault()) << name;
        EXPECT_FLOAT_EQ (plain ("bell"), 0.8f) << name << ": the values still restore";
    }

    // An empty element is a map with nothing in it, not a broken one.
    load (stateWith ("<CONTROLLERS/>"));
    EXPECT_EQ (map().parameterFor (1), vl::ControllerMap::none);
}

} // namespace
