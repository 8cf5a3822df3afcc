// The built VST3 bundle in the framework's own VST3 host, in this process, as a DAW loads it: a
// song restored and its program selected again, through the program parameter the VST3 build
// offers its host, and the parameters that came after the first release.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{

class HostedVorl : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    // A fresh instance of the bundle, prepared to play.
    static std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, VORL_VST3_BUNDLE);
        if (types.size() != 1)
        {
            ADD_FAILURE() << types.size() << " plug-ins in " << VORL_VST3_BUNDLE;
            return nullptr;
        }

        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        if (instance == nullptr)
        {
            ADD_FAILURE() << "cannot load " << VORL_VST3_BUNDLE << ": " << error;
            return nullptr;
        }
        instance->prepareToPlay (sampleRate, blockSize);
        return instance;
    }

    // What a host does between a user's actions: plays a few blocks and lets its message loop run,
    // so every change has reached the plug-in's processor and controller.
    static void settle (juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < 4; ++block)
        {
            buffer.clear();
            instance.processBlock (buffer, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
    }

    static juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (64) == name)
                return parameter;
        ADD_FAILURE() << "no parameter " << name;
        return nullptr;
    }

    struct SavedPlugin
    {
        int program = -1;
        float bell = -1.0f;
    };

    // The plug-in's own state inside the host's: its program and its bell.
    static SavedPlugin pluginState (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock hostBlock;
        instance.getStateInformation (hostBlock);
        const auto host = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize());
        const auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock pluginBlock;
        if (component == nullptr || ! pluginBlock.fromBase64Encoding (component->getAllSubText()))
        {
            ADD_FAILURE() << "the host's state holds no component state";
            return {};
        }

        const auto plugin = juce::AudioProcessor::getXmlFromBinary (pluginBlock.getData(), (int) pluginBlock.getSize());
        if (plugin == nullptr)
        {
            ADD_FAILURE() << "the component state is not a Vorl state block";
            return {};
        }

        SavedPlugin saved;
        saved.program = plugin->getIntAttribute ("program", -1);
        for (const auto* child : plugin->getChildIterator())
            if (child->getStringAttribute ("id") == "bell")
                saved.bell = (float) child->getDoubleAttribute ("value", -1.0);
        return saved;
    }
};

TEST_F (HostedVorl, SelectingTheRestoredProgramKeepsTheSongsEditsAndAnotherProgramApplies)
{
    // A song: program 9 ("Stereo Autopan", which leaves bell at 0.45) with bell moved to 0.77.
    juce::MemoryBlock song;
    {
        const auto first = load();
        ASSERT_NE (first, nullptr);
        ASSERT_EQ (first->getNumPrograms(), 26);
        first->setCurrentProgram (9);
        settle (*first);
        auto* bell = parameterNamed (*first, "Bell");
        ASSERT_NE (bell, nullptr);
        bell->setValueNotifyingHost (0.77f); // its range is 0 to 1
        settle (*first);
        const auto saved = pluginState (*first);
        ASSERT_EQ (saved.program, 9);
        ASSERT_FLOAT_EQ (saved.bell, 0.77f);
        first->getStateInformation (song);
    }

    // The song reopened: the host restores it, then selects its program again.
    const auto reopened = load();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (song.getData(), (int) song.getSize());
    settle (*reopened);
    EXPECT_EQ (reopened->getCurrentProgram(), 9);

    reopened->setCurrentProgram (9);
    settle (*reopened);
    auto saved = pluginState (*reopened);
    EXPECT_EQ (saved.program, 9);
    EXPECT_FLOAT_EQ (saved.bell, 0.77f) << "the program selected again dropped the song's edit";
    EXPECT_NEAR (parameterNamed (*reopened, "Bell")->getValue(), 0.77f, 1.0e-6f) << "as the host's parameter shows it";

    // Another program is applied: program 3 ("Dream Chords") sets bell to 0.5.
    reopened->setCurrentProgram (3);
    settle (*reopened);
    saved = pluginState (*reopened);
    EXPECT_EQ (saved.program, 3);
    EXPECT_FLOAT_EQ (saved.bell, 0.5f);
    EXPECT_NEAR (parameterNamed (*reopened, "Bell")->getValue(), 0.5f, 1.0e-6f);
}

TEST_F (HostedVorl, OffersTheSyncSwitchesAfterTheFirstReleasesParametersAndSavesThemWithTheSong)
{
    juce::MemoryBlock song;
    {
        const auto first = load();
        ASSERT_NE (first, nullptr);
        auto* output = parameterNamed (*first, "Output");
        auto* tremSync = parameterNamed (*first, "Trem Sync");
        auto* phaseSync = parameterNamed (*first, "Phase Sync");
        ASSERT_TRUE (output != nullptr && tremSync != nullptr && phaseSync != nullptr);
        EXPECT_LT (output->getParameterIndex(), tremSync->getParameterIndex()) << "automation of older songs keeps its meaning";
        EXPECT_LT (tremSync->getParameterIndex(), phaseSync->getParameterIndex());
        EXPECT_EQ (tremSync->getCurrentValueAsText(), "Off");

        tremSync->setValueNotifyingHost (1.0f);
        settle (*first);
        EXPECT_EQ (tremSync->getCurrentValueAsText(), "On");
        first->getStateInformation (song);
    }

    const auto reopened = load();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (song.getData(), (int) song.getSize());
    settle (*reopened);
    EXPECT_EQ (parameterNamed (*reopened, "Trem Sync")->getValue(), 1.0f);
    EXPECT_EQ (parameterNamed (*reopened, "Phase Sync")->getValue(), 0.0f);
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
